// The automation variant: the value that travels through dispatch calls. It holds one of the
// types the control's interfaces use, or refers to a caller's variable (by-reference
// arguments of events, which the handler may change).
#pragma once

#include <cstdint>
#include <string>

#include "kolvane/types.h"

namespace kolvane {

// The variant types, numbered as automation numbers them.
enum class VarType : uint16_t {
  Empty = 0,
  Null = 1,
  Long = 3,
  Double = 5,
  Date = 7,
  Text = 8,
  Boolean = 11,
  Variant = 12,  // only as the declared type of a parameter: any of the above
  Bytes = 0x2011,  // an array of bytes (VT_ARRAY | VT_UI1) from a host; converts to nothing
};

// Automation booleans: true is -1, false 0; any non-zero value counts as true.
inline constexpr int16_t VariantTrue = -1;
inline constexpr int16_t VariantFalse = 0;

// Text from a host's possibly null string: a null string counts as empty.
inline Text TextFromHost(const char16_t* text) { return text ? Text(text) : Text(); }

class Variant {
 public:
  Variant() = default;  // empty
  Variant(int32_t value) : type_(VarType::Long), long_(value) {}
  Variant(bool value) : type_(VarType::Boolean), long_(value ? VariantTrue : VariantFalse) {}
  Variant(double value) : type_(VarType::Double), double_(value) {}
  Variant(Text value) : type_(VarType::Text), text_(std::move(value)) {}
  Variant(const char16_t* value) : type_(VarType::Text), text_(TextFromHost(value)) {}

  static Variant Null() {
    Variant v;
    v.type_ = VarType::Null;
    return v;
  }
  static Variant FromBytes(std::string bytes) {
    Variant v;
    v.type_ = VarType::Bytes;
    v.bytes_ = std::move(bytes);
    return v;
  }
  static Variant FromDate(Date value) {
    Variant v(value);
    v.type_ = VarType::Date;
    return v;
  }
  // A by-reference variant naming the caller's variable `target`, which must outlive it.
  // Assign() through a typed reference converts to the variable's present type (as a long
  // passed by reference stays a long); through an untyped one it stores any value.
  static Variant Reference(Variant* target, bool typed = true) {
    Variant v;
    v.reference_ = target;
    v.typedReference_ = typed;
    return v;
  }

  bool isReference() const { return reference_ != nullptr; }
  // The value itself, looking through a reference.
  const Variant& value() const { return reference_ ? *reference_ : *this; }
  VarType type() const { return value().type_; }
  bool isEmpty() const { return type() == VarType::Empty; }

  // Raw access; each requires the matching type().
  int32_t longValue() const { return value().long_; }
  bool booleanValue() const { return value().long_ != 0; }
  double doubleValue() const { return value().double_; }
  Date dateValue() const { return value().double_; }
  const Text& textValue() const { return value().text_; }
  const std::string& bytesValue() const { return value().bytes_; }

  // Stores `newValue`: through the reference for a by-reference variant (converted for a
  // typed one; fails with the conversion's code), else in this variant. Returns 0 or an
  // SCODE.
  Scode Assign(const Variant& newValue);

  bool operator==(const Variant& other) const;

 private:
  VarType type_ = VarType::Empty;
  int32_t long_ = 0;  // Long, and Boolean as -1/0
  double double_ = 0;  // Double and Date
  Text text_;
  std::string bytes_;
  Variant* reference_ = nullptr;
  bool typedReference_ = true;
};

// Converts `in` (looking through a reference) to `type`, as automation hosts expect:
// empty gives 0, false or empty text; null converts to nothing but null; numbers and dates
// convert to each other (doubles and dates round half to even into a long); any non-zero
// number is true, and true is -1; text parses as a number, a boolean ("True"/"False") or a
// date ("2001-06-15 14:30:20", "6/15/2001 2:30:20 PM"), and numbers, booleans and dates
// format as text. VarType::Variant copies the value as it is. Returns 0, DispTypeMismatch or
// DispOverflow.
Scode ChangeType(const Variant& in, VarType type, Variant* out);

// The text form of a value for messages and formats ("5", "True", "2001-06-15 14:30:20").
// Null and empty give empty text.
Text ToText(const Variant& value);

}  // namespace kolvane
