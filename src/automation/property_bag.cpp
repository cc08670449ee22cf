/*
 * Holds named values in a list and converts them to and from lines of the form `name = value`.
 * Lookups scan the list for an exact, case-sensitive name; a new name goes to the end and an
 * overwritten one keeps its place, which sets the order of the text. FromText builds its bag
 * through Write and gives up at the first line it cannot read.
 */
#include "kolvane/property_bag.h"

#include "automation/text.h"

namespace kolvane {

namespace {

// Names are what a key can hold in the text form: printable ASCII without blanks or '='.
bool IsValidName(std::string_view name) {
  // A leading '#' would make FromText skip the line as a comment.
  if (name.empty() || name.front() == '#') return false;
  for (char c : name) {
    if (c <= ' ' || c > '~' || c == '=') return false;
  }
  return true;
}

}  // namespace

const Variant* PropertyBag::Read(std::string_view name) const {
  for (const auto& [key, value] : properties_) {
    // Points into the list, so a later Write or Remove can leave it dangling.
    if (key == name) return &value;
  }
  return nullptr;
}

void PropertyBag::Write(std::string_view name, Variant value) {
  for (auto& [key, stored] : properties_) {
    if (key == name) {
      stored = std::move(value);
      return;
    }
  }
  properties_.emplace_back(std::string(name), std::move(value));
}

bool PropertyBag::Remove(std::string_view name) {
  for (auto it = properties_.begin(); it != properties_.end(); ++it) {
    if (it->first == name) {
      properties_.erase(it);
      return true;
    }
  }
  return false;
}

std::string PropertyBag::ToText() const {
  std::string text;
  for (const auto& [key, value] : properties_) {
    // A name the text form cannot hold is left out rather than written unreadable.
    if (!IsValidName(key)) continue;
    text += key + " = " + FormatValue(value) + "\n";
  }
  return text;
}

std::optional<PropertyBag> PropertyBag::FromText(std::string_view text, size_t* errorLine) {
  PropertyBag bag;
  size_t lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    const size_t end = text.find('\n');
    std::string_view line = TrimBlanks(text.substr(0, end));
    // A last line without a newline takes the rest of the text and ends the loop.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    // The first '=' splits the line, so the value part may itself contain one.
    const size_t equals = line.find('=');
    std::optional<Variant> value;
    const std::string_view name = TrimBlanks(line.substr(0, equals));
    if (equals != std::string_view::npos && IsValidName(name))
      value = ParseValue(TrimBlanks(line.substr(equals + 1)));
    if (!value) {
      if (errorLine) *errorLine = lineNumber;
      return std::nullopt;
    }
    // A repeated name replaces the earlier value.
    bag.Write(name, std::move(*value));
  }
  return bag;
}

}  // namespace kolvane
