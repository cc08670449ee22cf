// Stored data: the compressed bytes are the entry's bytes.
#pragma once

#include <memory>

#include "archive/codec/method_registry.h"

namespace kolvane::codec {

std::unique_ptr<EntryDecoder> MakeStoredDecoder(const DecoderSetup& setup);

}  // namespace kolvane::codec
