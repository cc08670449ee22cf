// The rule that turns the BasePath a host sets into the control's base folder. The result is
// empty, or an absolute folder that ends with the platform's separator, so that a name can be
// appended to it directly. A relative value names a folder below the current folder at the
// time it is set: taken as the root instead, it would send the files where nobody asked.
#pragma once

#include <string>
#include <string_view>

namespace kolvane::platform {

// Whether `path` begins with a drive ("c:", a colon as its second character): on Windows such
// a path is absolute (or drive-relative) and never joined to a base folder; on Linux "c:" is
// an ordinary name, so this is always false there.
bool BeginsWithDrive(std::string_view path);

// The rule of the platform the component runs on, against its current folder
// (NormaliseRootedBasePath on Linux).
std::string NormaliseBasePath(std::string_view value);

// Linux form. Empty stays empty; a value that begins with '/' gets a trailing '/' when it
// lacks one; any other value is taken below `currentFolder` (absolute), or replaced by "/"
// when the current folder is not known.
std::string NormaliseRootedBasePath(std::string_view value, std::string_view currentFolder);

// Windows form. Empty stays empty; a value that begins with two backslashes (a UNC path) or
// has a colon as its second character (a drive) is kept; one that begins with a single
// backslash or slash is taken on the drive (or UNC share) of `currentFolder`; any other value
// below `currentFolder`. Without a current folder of either kind, "c:\" stands in for it.
// Then a backslash is appended when the value does not end with one.
std::string NormaliseDriveBasePath(std::string_view value, std::string_view currentFolder);

}  // namespace kolvane::platform
