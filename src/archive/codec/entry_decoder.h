// One decoder per compression method behind one interface: the entry reader feeds a decoder
// the entry's compressed bytes and takes the decoded bytes, whatever the method.
#pragma once

#include <cstdint>

#include "archive/codec/codec_buffers.h"

namespace kolvane::codec {

enum class DecodeStatus {
  Progress,        // input consumed or output produced (or both); call again
  StreamEnd,       // the stream has ended; the decoder gives no more bytes
  DataError,       // the compressed data is damaged or cut short
  OutOfMemory,     // the decoder could not get its working memory
  NeedsReference,  // a fast decoder met damage: decode again from the start with the reference
  Truncated,       // the input ended before the stream did, where the decoder tells this apart
};

class EntryDecoder {
 public:
  virtual ~EntryDecoder() = default;
  // Decodes from io->in into io->out, advancing both. `inputEnds` is true once io->in holds
  // the last of the entry's compressed bytes, so that a decoder whose stream has no end mark
  // knows where it stops; a stream that needs more input after that is DataError.
  virtual DecodeStatus Decode(CodecBuffers* io, bool inputEnds) = 0;
};

}  // namespace kolvane::codec
