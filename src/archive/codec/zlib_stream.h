// Whole buffers as zlib streams (header, deflate data, Adler-32), for formats outside the
// archive that are built on them, such as PNG's image data.
#pragma once

#include <cstddef>
#include <string>

namespace kolvane::codec {

// Compresses `length` bytes at the highest level into *out; false on a failure.
bool CompressZlibStream(const void* bytes, size_t length, std::string* out);

}  // namespace kolvane::codec
