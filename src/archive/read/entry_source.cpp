#include "archive/read/entry_source.h"

#include "archive/read/reader_internal.h"

namespace kolvane {

ArchiveResult FileSection::Read(unsigned char* buffer, uint32_t capacity, uint32_t* count) {
  const uint64_t left = Left();
  const uint32_t take = left < capacity ? static_cast<uint32_t>(left) : capacity;
  *count = 0;
  if (readerdetail::ReadExactAt(file_, start_ + done_, buffer, take) != Ok) return IoError;
  done_ += take;
  *count = take;
  return Ok;
}

ArchiveResult TraditionalDecryption::Read(unsigned char* buffer, uint32_t capacity,
                                          uint32_t* count) {
  const ArchiveResult result = encrypted_->Read(buffer, capacity, count);
  if (result != Ok) return result;
  for (uint32_t i = 0; i < *count; ++i) buffer[i] = keys_.DecodeByte(buffer[i]);
  return Ok;
}

void TraditionalDecryption::Rewind() {
  encrypted_->Rewind();
  keys_ = keysAtStart_;
}

}  // namespace kolvane
