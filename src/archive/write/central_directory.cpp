/*
 * Stores appended bytes in a linked chain of fixed-size blocks and streams them out in the same
 * order. Appending starts in the free tail of the last block and continues in blocks allocated
 * beforehand, while writing walks the chain from its head. Clearing frees the chain and resets the
 * fields, so the directory can be filled again; the destructor takes the same path.
 */
#include "archive/write/central_directory.h"

#include <cstring>
#include <new>

#include "platform/platform.h"

namespace kolvane {

namespace {
constexpr uint32_t BlockDataSize = 4080;
}

struct DirectoryBlock {
  DirectoryBlock* next = nullptr;
  uint32_t filled = 0;
  unsigned char data[BlockDataSize];
};

namespace {

// Frees a chain of blocks, `first` and every one it leads to.
void DeleteBlocks(DirectoryBlock* first) {
  while (first != nullptr) {
    // The link is read before the delete, because the block holding it is gone afterwards.
    DirectoryBlock* next = first->next;
    delete first;
    first = next;
  }
}

}  // namespace

CentralDirectory::~CentralDirectory() { ClearDirectory(this); }

ArchiveResult AppendToDirectory(CentralDirectory* directory, const unsigned char* bytes,
                                uint32_t length) {
  // Allocate every block the record needs first, so that a failure leaves no partial record.
  uint32_t room = directory->last ? BlockDataSize - directory->last->filled : 0;
  DirectoryBlock* added = nullptr;
  DirectoryBlock* addedLast = nullptr;
  // With 4000 bytes filled and a 5000-byte record, room is 80 and two blocks are added, which take
  // 4080 and 840 bytes. The 64-bit counter cannot wrap for a length near the 32-bit limit.
  for (uint64_t covered = room; covered < length; covered += BlockDataSize) {
    DirectoryBlock* block = new (std::nothrow) DirectoryBlock;
    if (block == nullptr) {
      // The new blocks are not linked to the directory yet, so freeing them leaves it as it was.
      DeleteBlocks(added);
      return InternalError;
    }
    if (addedLast) addedLast->next = block; else added = block;
    addedLast = block;
  }
  if (added != nullptr) {
    if (directory->last) directory->last->next = added; else directory->first = added;
  }

  DirectoryBlock* block = directory->last ? directory->last : directory->first;
  while (length > 0) {
    if (block->filled == BlockDataSize) block = block->next;
    uint32_t count = BlockDataSize - block->filled;
    if (count > length) count = length;
    memcpy(block->data + block->filled, bytes, count);
    block->filled += count;
    bytes += count;
    length -= count;
    directory->size += count;
  }
  // Moved only now, since the copy had to start in the old last block.
  if (addedLast != nullptr) directory->last = addedLast;
  return Ok;
}

bool WriteDirectory(const CentralDirectory& directory, FILE* stream) {
  for (const DirectoryBlock* block = directory.first; block != nullptr; block = block->next) {
    if (!platform::WriteStream(stream, block->data, block->filled)) return false;
  }
  return true;
}

void ClearDirectory(CentralDirectory* directory) {
  DeleteBlocks(directory->first);
  directory->first = directory->last = nullptr;
  directory->size = 0;
}

}  // namespace kolvane
