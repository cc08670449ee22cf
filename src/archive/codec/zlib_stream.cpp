/*
 * Sizes the output for zlib's worst case before compressing, then cuts it to the length zlib
 * reports; after a failure *out keeps the larger size.
 */
#include "archive/codec/zlib_stream.h"

#include <zlib.h>

namespace kolvane::codec {

bool CompressZlibStream(const void* bytes, size_t length, std::string* out) {
  uLongf size = compressBound(static_cast<uLong>(length));
  out->assign(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out->data()), &size, static_cast<const Bytef*>(bytes),
                static_cast<uLong>(length), Z_BEST_COMPRESSION) != Z_OK)
    return false;
  out->resize(size);
  return true;
}

}  // namespace kolvane::codec
