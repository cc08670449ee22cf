// Deflate (method 8) behind the decoder and encoder interfaces: RawInflater and RawDeflater,
// with the fast decoder's handover to the reference decoder passed on as NeedsReference.
#pragma once

#include <memory>

#include "archive/codec/method_registry.h"

namespace kolvane::codec {

std::unique_ptr<EntryDecoder> MakeDeflateDecoder(const DecoderSetup& setup);
std::unique_ptr<EntryEncoder> MakeDeflateEncoder();

}  // namespace kolvane::codec
