/*
 * Runs one property list for loading, saving or resetting. Saving writes into the bag; otherwise
 * Take supplies the stored value, and its refusal means the default is used. Resetting needs no
 * branch of its own, since Take refuses whenever the mode is not Load.
 */
#include "automation/property_exchange.h"

#include "kolvane/scodes.h"

namespace kolvane {

bool PropertyExchange::Take(std::string_view name, VarType type, Variant* value) const {
  // Must come before the read: `source_` is null when resetting.
  if (mode_ != Mode::Load) return false;
  const Variant* stored = source_->Read(name);
  return stored != nullptr && Succeeded(ChangeType(*stored, type, value));
}

int32_t PropertyExchange::Version(std::string_view name, int32_t current) {
  if (mode_ == Mode::Save) target_->Write(name, Variant(current));
  Variant loaded;
  // Take refuses after a save, so `current` is returned; loading without a usable stored version
  // also returns `current`.
  return Take(name, VarType::Long, &loaded) ? loaded.longValue() : current;
}

void PropertyExchange::Long(std::string_view name, int32_t* value, int32_t defaultValue) {
  if (mode_ == Mode::Save) {
    target_->Write(name, Variant(*value));
    return;
  }
  Variant loaded;
  *value = Take(name, VarType::Long, &loaded) ? loaded.longValue() : defaultValue;
}

void PropertyExchange::Boolean(std::string_view name, bool* value, bool defaultValue) {
  if (mode_ == Mode::Save) {
    target_->Write(name, Variant(*value));
    return;
  }
  Variant loaded;
  *value = Take(name, VarType::Boolean, &loaded) ? loaded.booleanValue() : defaultValue;
}

void PropertyExchange::String(std::string_view name, Text* value, const Text& defaultValue) {
  if (mode_ == Mode::Save) {
    target_->Write(name, Variant(*value));
    return;
  }
  Variant loaded;
  *value = Take(name, VarType::Text, &loaded) ? loaded.textValue() : defaultValue;
}

}  // namespace kolvane
