// The compression methods this build knows, by their number in the entry's headers: each
// one's name, its decoder and encoder (where the build has them) and the version a reader
// needs to extract it.
#pragma once

#include <cstdint>
#include <memory>

#include "archive/codec/entry_decoder.h"
#include "archive/codec/entry_encoder.h"

namespace kolvane::codec {

// What a decoder is made for: the entry as the directory describes it.
struct DecoderSetup {
  uint64_t uncompressedSize = 0;
  uint32_t flags = 0;      // the general purpose flags (LZMA: bit 1, an end marker follows)
  bool reference = false;  // the reference decoder, after a fast one met damage
};

// nullptr when the decoder's memory cannot be had.
using DecoderFactory = std::unique_ptr<EntryDecoder> (*)(const DecoderSetup& setup);
using EncoderFactory = std::unique_ptr<EntryEncoder> (*)();

struct MethodCodecs {
  uint32_t number;
  const char* name;
  DecoderFactory decoder;  // nullptr: not read by this build
  EncoderFactory encoder;  // nullptr: not written by this build
  uint32_t versionNeeded;  // of an entry written with it, as the application note gives
  bool ours;               // some build of this project reads it (absent here: not built in)
};

// The method's entry, or nullptr for a number that this project knows nothing of.
const MethodCodecs* FindMethod(uint32_t number);

// A new decoder for `number`, or nullptr (no decoder in this build, or no memory).
std::unique_ptr<EntryDecoder> MakeDecoder(uint32_t number, const DecoderSetup& setup);

}  // namespace kolvane::codec
