// Joining deflate streams made on their own (by an encoder that can only finish a stream)
// into one stream: every part but the last must end with its stream still open and on a
// byte boundary, as a sync flush leaves it, so that the next part's first block follows.
#pragma once

#include <cstddef>

namespace kolvane::codec {

// The bytes EndOpenOnByte appends at most.
inline constexpr size_t OpenEndGrowth = 5;

// `stream` holds `*length` bytes of a complete raw deflate stream, with room for
// OpenEndGrowth more, said to encode exactly `input`. Decodes it to check that; then clears
// the final flag of its last block and appends an empty stored block, so that the stream
// ends open, on a byte boundary. true with `*length` updated; false when the stream does
// not decode to exactly `input` and nothing else (`stream` may then be changed).
bool EndOpenOnByte(const unsigned char* input, size_t inputLength, unsigned char* stream,
                   size_t* length);

}  // namespace kolvane::codec
