// The list syntax of AddFile: items separated by semicolons, spaces next to them dropped.
#include "operations/add_rules.h"

namespace kolvane {

namespace {

// Replaces every `from` by `to`, scanning left to right once (replacements are not rescanned).
std::string ReplaceEach(std::string_view text, std::string_view from, std::string_view to) {
  std::string result;
  result.reserve(text.size());
  size_t start = 0;
  for (size_t found; (found = text.find(from, start)) != std::string_view::npos;
       start = found + from.size()) {
    result.append(text.substr(start, found - start));
    result.append(to);
  }
  result.append(text.substr(start));
  return result;
}

bool IsWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

}  // namespace

std::vector<std::string> SplitAddList(std::string_view list) {
  std::string joined = ReplaceEach(ReplaceEach(list, " ;", ";"), "; ", ";");
  std::vector<std::string> items;
  size_t start = 0;
  for (;;) {
    size_t end = joined.find(';', start);
    std::string item = joined.substr(start, end == std::string::npos ? end : end - start);
    if (item.empty()) break;
    items.push_back(std::move(item));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return items;
}

std::string TrimWhiteSpace(std::string_view text) {
  size_t first = 0;
  size_t last = text.size();
  while (first < last && IsWhiteSpace(text[first])) ++first;
  while (last > first && IsWhiteSpace(text[last - 1])) --last;
  return std::string(text.substr(first, last - first));
}

}  // namespace kolvane
