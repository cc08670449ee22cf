// The rule that turns the BasePath a host sets into the control's base folder. The result is
// empty, or an absolute folder that ends with the platform's separator, so that a name can be
// appended to it directly.
#pragma once

#include <string>
#include <string_view>

namespace kolvane::platform {

// Whether `path` begins with a drive ("c:", a colon as its second character): on Windows such
// a path is absolute (or drive-relative) and never joined to a base folder; on Linux "c:" is
// an ordinary name, so this is always false there.
bool BeginsWithDrive(std::string_view path);

// The rule of the platform the component runs on (NormaliseRootedBasePath on Linux).
std::string NormaliseBasePath(std::string_view value);

// Linux form. Empty stays empty; a value that begins with '/' gets a trailing '/' when it
// lacks one; any other value is replaced as a whole by "/", the root that stands in for the
// Windows drive root.
std::string NormaliseRootedBasePath(std::string_view value);

// Windows form. Empty stays empty; a value that neither begins with two backslashes (a UNC
// path) nor has a colon as its second character (a drive) is replaced as a whole by "c:\";
// then a backslash is appended when the value does not end with one. A slash counts as an
// ordinary character, so "/data/" becomes "c:\".
std::string NormaliseDriveBasePath(std::string_view value);

}  // namespace kolvane::platform
