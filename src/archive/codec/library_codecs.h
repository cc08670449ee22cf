// The methods whose decoders and encoders are Debian's libraries: BZip2 (libbz2), LZMA and
// XZ (liblzma), Zstandard (libzstd). Each is compiled where the build found its library.
#pragma once

#include <memory>

#include "archive/codec/method_registry.h"

namespace kolvane::codec {

#if defined(KOLVANE_HAVE_BZIP2)
std::unique_ptr<EntryDecoder> MakeBzip2Decoder(const DecoderSetup& setup);
std::unique_ptr<EntryEncoder> MakeBzip2Encoder();
#endif
#if defined(KOLVANE_HAVE_LZMA)
std::unique_ptr<EntryDecoder> MakeLzmaDecoder(const DecoderSetup& setup);
std::unique_ptr<EntryEncoder> MakeLzmaEncoder();
std::unique_ptr<EntryDecoder> MakeXzDecoder(const DecoderSetup& setup);
std::unique_ptr<EntryEncoder> MakeXzEncoder();
#endif
#if defined(KOLVANE_HAVE_ZSTD)
std::unique_ptr<EntryDecoder> MakeZstdDecoder(const DecoderSetup& setup);
std::unique_ptr<EntryEncoder> MakeZstdEncoder();
#endif

// The threads an encoder of independent blocks uses: the pool's, at least one.
unsigned EncoderThreads(const EncoderSetup& setup);

}  // namespace kolvane::codec
