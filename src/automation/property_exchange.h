// One pass over an object's persistent properties that loads them from a property bag,
// saves them into one, or resets them to their defaults: the object lists each property
// once, with its name, its variable and its default, and the pass does the rest.
#pragma once

#include <string_view>

#include "kolvane/property_bag.h"

namespace kolvane {

class PropertyExchange {
 public:
  enum class Mode { Load, Save, Reset };

  static PropertyExchange Loading(const PropertyBag& bag) { return {Mode::Load, &bag, nullptr}; }
  static PropertyExchange Saving(PropertyBag& bag) { return {Mode::Save, &bag, &bag}; }
  static PropertyExchange Resetting() { return {Mode::Reset, nullptr, nullptr}; }

  Mode mode() const { return mode_; }
  bool isLoading() const { return mode_ == Mode::Load; }

  // Saving writes `current`; loading reads any version and returns it; resetting returns
  // `current`.
  int32_t Version(std::string_view name, int32_t current);

  // Saving writes *value; loading takes the stored value converted to the property's type,
  // or the default when the bag has none or it does not convert; resetting takes the
  // default.
  void Long(std::string_view name, int32_t* value, int32_t defaultValue);
  void Boolean(std::string_view name, bool* value, bool defaultValue);
  void String(std::string_view name, Text* value, const Text& defaultValue);

 private:
  PropertyExchange(Mode mode, const PropertyBag* source, PropertyBag* target)
      : mode_(mode), source_(source), target_(target) {}
  // The value to take on load or reset converted to `type`, or false to take the default.
  bool Take(std::string_view name, VarType type, Variant* value) const;

  Mode mode_;
  const PropertyBag* source_;
  PropertyBag* target_;
};

}  // namespace kolvane
