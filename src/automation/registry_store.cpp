/*
 * Keeps a tree of keys and named values in memory and moves it to and from a line-based text file.
 * The tree is a flat sorted map from folded path to key, so lookup, parent creation and subtree
 * removal all work on path strings. Load rebuilds the map through CreateKey and SetValue and
 * records the path that Save writes to, so it has to run first. The other methods touch only
 * memory, and their changes reach the file with the next Save.
 */
#include "automation/registry_store.h"

#include <cstdio>

#include "automation/text.h"
#include "kolvane/property_bag.h"
#include "platform/platform.h"

namespace kolvane {

namespace {

// A missing file reads as empty.
bool ReadWholeFile(const std::string& path, std::string* content) {
  FILE* stream = platform::OpenRead(path);
  if (stream == nullptr) return platform::LastErrorWasNotFound();
  char buffer[4096];
  size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, stream)) > 0) content->append(buffer, count);
  // fread returns 0 both at the end and on an error, so ferror tells them apart, and it must be
  // asked before the stream is closed.
  const bool ok = std::ferror(stream) == 0;
  std::fclose(stream);
  return ok;
}

}  // namespace

std::string RegistryStore::Folded(std::string_view key) {
  std::string folded(key);
  for (char& c : folded) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  return folded;
}

bool RegistryStore::Load(const std::string& path) {
  keys_.clear();
  // Set before reading, so a store whose file does not exist yet still has a destination for Save.
  path_ = path;
  std::string content;
  if (!ReadWholeFile(path, &content)) return false;
  std::string_view text = content;
  std::string currentKey;
  bool inKey = false;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = TrimBlanks(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      if (line.size() < 3 || line.back() != ']') return false;
      currentKey = std::string(line.substr(1, line.size() - 2));
      // Created at once, so a key without values survives a load and save.
      CreateKey(currentKey);
      inKey = true;
      continue;
    }
    // The first " = " splits the line, so a quoted value may contain the same characters.
    const size_t equals = line.find(" = ");
    if (!inKey || equals == std::string_view::npos) return false;
    const std::string_view name = line.substr(0, equals);
    auto value = ParseValue(TrimBlanks(line.substr(equals + 3)));
    if (!value) return false;
    SetValue(currentKey, name == "@" ? std::string_view() : name, std::move(*value));
  }
  return true;
}

bool RegistryStore::Save() const {
  std::string content = "# Registered component classes\n";
  // Keys go out in the order of their folded paths but with their first-written spelling; values
  // keep the order in which they were added.
  for (const auto& [folded, key] : keys_) {
    content += "\n[" + key.path + "]\n";
    for (const auto& [name, value] : key.values)
      content += (name.empty() ? std::string("@") : name) + " = " + FormatValue(value) + "\n";
  }
  platform::TempFile temp = platform::CreateTempSibling(path_);
  if (temp.stream == nullptr) return false;
  if (std::fwrite(content.data(), 1, content.size(), temp.stream) != content.size()) {
    platform::DiscardTemp(temp);
    return false;
  }
  return platform::ReplaceWithTemp(temp, path_);
}

void RegistryStore::CreateKey(std::string_view key) {
  // Each backslash ends one parent: "A\B\C" creates "A", then "A\B", and the full path after the
  // loop. try_emplace leaves an existing key's spelling and values alone.
  for (size_t slash = key.find('\\'); slash != std::string_view::npos; slash = key.find('\\', slash + 1)) {
    const std::string_view parent = key.substr(0, slash);
    keys_.try_emplace(Folded(parent), Key{std::string(parent), {}});
  }
  keys_.try_emplace(Folded(key), Key{std::string(key), {}});
}

void RegistryStore::SetValue(std::string_view key, std::string_view name, Variant value) {
  CreateKey(key);
  Key& entry = keys_.at(Folded(key));
  for (auto& [existing, stored] : entry.values) {
    if (EqualsIgnoringAsciiCase(existing, name)) {
      // A duplicate name replaces the value in place and keeps the name's first spelling and
      // position.
      stored = std::move(value);
      return;
    }
  }
  entry.values.emplace_back(std::string(name), std::move(value));
}

const Variant* RegistryStore::GetValue(std::string_view key, std::string_view name) const {
  auto found = keys_.find(Folded(key));
  if (found == keys_.end()) return nullptr;
  for (const auto& [existing, stored] : found->second.values) {
    // The pointer refers into the store: adding a value to the same key, deleting the key or
    // calling Load can invalidate it.
    if (EqualsIgnoringAsciiCase(existing, name)) return &stored;
  }
  return nullptr;
}

bool RegistryStore::KeyExists(std::string_view key) const { return keys_.contains(Folded(key)); }

bool RegistryStore::DeleteTree(std::string_view key) {
  const std::string folded = Folded(key);
  // The trailing backslash keeps siblings out: deleting "CLSID\AB" must not remove "CLSID\ABC".
  const std::string prefix = folded + "\\";
  bool removed = keys_.erase(folded) > 0;
  // Subkeys are adjacent in the sorted map, so the loop stops at the first other path. The key
  // itself is erased separately because a sibling such as "a.1" sorts between "a" and "a\".
  for (auto it = keys_.lower_bound(prefix); it != keys_.end() && it->first.starts_with(prefix);) {
    it = keys_.erase(it);
    removed = true;
  }
  return removed;
}

}  // namespace kolvane
