// Stored names and comments as text: UTF-8 as it is; bytes that are not UTF-8 and carry no
// UTF-8 flag decoded as code page 437 (what DOS and Windows tools wrote, as APPNOTE says).
#pragma once

#include <string>
#include <string_view>

namespace kolvane::cli {

bool IsValidUtf8(std::string_view bytes);
std::string DecodeCodePage437(std::string_view bytes);

// Valid UTF-8 for stored bytes: unchanged when they are UTF-8; decoded as code page 437 when
// they are not and the entry's UTF-8 flag is clear; otherwise with U+FFFD for each byte
// that starts no valid sequence.
std::string StoredTextAsUtf8(std::string_view bytes, bool utf8Flag);

// "c3a9": two lower-case hex digits per byte.
std::string HexBytes(std::string_view bytes);

}  // namespace kolvane::cli
