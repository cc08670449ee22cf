/*
 * Assigns and compares variants, reading operands through value(); an assignment lands in
 * reference_ when one is set.
 */
#include "kolvane/variant.h"

#include "kolvane/scodes.h"

namespace kolvane {

Scode Variant::Assign(const Variant& newValue) {
  const Variant& source = newValue.value();
  if (reference_ == nullptr) {
    *this = source;
    return SOk;
  }
  // An untyped reference or an Empty target takes the source's type; otherwise the value is
  // converted.
  if (!typedReference_ || reference_->type_ == VarType::Empty) {
    *reference_ = source;
    return SOk;
  }
  // A local, so that a failed ChangeType leaves the target unchanged.
  Variant converted;
  Scode result = ChangeType(source, reference_->type_, &converted);
  if (Succeeded(result)) *reference_ = std::move(converted);
  return result;
}

bool Variant::operator==(const Variant& other) const {
  const Variant& a = value();
  const Variant& b = other.value();
  // Long 1 and Double 1.0 differ.
  if (a.type_ != b.type_) return false;
  switch (a.type_) {
    case VarType::Long:
    case VarType::Boolean:
      return a.long_ == b.long_;
    case VarType::Double:
    case VarType::Date:
      return a.double_ == b.double_;
    case VarType::Text:
      return a.text_ == b.text_;
    case VarType::Bytes:
      return a.bytes_ == b.bytes_;
    default:
      return true;
  }
}

}  // namespace kolvane
