/*
 * Finds members by a linear scan in which the first match wins; the pointer returned refers to the
 * element in `members`, so it lasts no longer than that element.
 */
#include "automation/text.h"
#include "kolvane/dispatch.h"

namespace kolvane {

const MemberDescription* InterfaceDescription::FindById(DispId id) const {
  for (const MemberDescription& member : members) {
    if (member.id == id) return &member;
  }
  return nullptr;
}

const MemberDescription* InterfaceDescription::FindByName(std::u16string_view name) const {
  for (const MemberDescription& member : members) {
    if (EqualsIgnoringAsciiCase(name, member.name)) return &member;
  }
  return nullptr;
}

}  // namespace kolvane
