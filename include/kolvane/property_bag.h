// A property bag: named values that a host stores with its document, with a stable text
// form. The text form is one property a line, in the order written:
//
//   # comment lines and blank lines are ignored
//   _Version = long 65536
//   BasePath = text "/data/"
//   PreservePaths = boolean true
//
// Value kinds: empty, null, long, boolean, double, date ("2001-06-15 14:30:20"), text (in
// double quotes, UTF-8, with \" \\ \n \r \t and \uXXXX escapes).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kolvane/variant.h"

namespace kolvane {

class PropertyBag {
 public:
  // The value stored under `name` (compared exactly), or nullptr.
  const Variant* Read(std::string_view name) const;
  // Stores or replaces the value; a replaced value keeps its place.
  void Write(std::string_view name, Variant value);
  bool Remove(std::string_view name);
  const std::vector<std::pair<std::string, Variant>>& properties() const { return properties_; }

  std::string ToText() const;
  // The bag a text form describes; nullopt (with the 1-based line in *errorLine) when a line
  // is malformed. Keys it does not know are kept, whatever they are.
  static std::optional<PropertyBag> FromText(std::string_view text, size_t* errorLine = nullptr);

 private:
  std::vector<std::pair<std::string, Variant>> properties_;
};

// One value in the text form ("long 5", "text \"a\""), and back. Shared by the property bag
// and the registry store.
std::string FormatValue(const Variant& value);
std::optional<Variant> ParseValue(std::string_view text);

}  // namespace kolvane
