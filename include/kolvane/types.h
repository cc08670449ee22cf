// The automation types that cross the control's boundary.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace kolvane {

// An automation string (UTF-16). A null string from a host counts as empty.
using Text = std::u16string;
// An OLE Automation date: days since 30 December 1899, time of day as the fraction.
using Date = double;
// A 32-bit status code (SCODE / HRESULT).
using Scode = int32_t;

// What the control's methods raise: an SCODE in the control facility with an exact English
// description, the component's name as source and help context 0.
class AutomationError : public std::exception {
 public:
  AutomationError(Scode code, Text description, Text source, int systemError = 0)
      : code_(code),
        description_(std::move(description)),
        source_(std::move(source)),
        systemError_(systemError) {
    for (char16_t c : description_) what_ += c < 0x80 ? static_cast<char>(c) : '?';
  }
  Scode code() const { return code_; }
  // The number a host sees within the control facility (32000, 53, ...).
  int32_t number() const { return code_ & 0xffff; }
  const Text& description() const { return description_; }
  const Text& source() const { return source_; }
  uint32_t helpContext() const { return 0; }
  // The cause beside the code where a system call failed (a write error on a full disk): the
  // system's error number (errno, or the Windows error code); 0 otherwise. The description
  // stays the exact text without it.
  int systemError() const { return systemError_; }
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  Scode code_;
  Text description_;
  Text source_;
  int systemError_;
  std::string what_;
};

}  // namespace kolvane
