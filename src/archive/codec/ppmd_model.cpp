/*
 * Decodes PPMd symbols one at a time from a tree of contexts kept in a single byte block. Allocate
 * has to succeed first, then Start builds the order-0 context, and each DecodeSymbol call decodes
 * a symbol, adjusts the counts and moves on to the next context. References are 32-bit offsets
 * into the block, with 0 for none; raw text grows up from the bottom and units are handed out
 * above it. When no room is left, RestoreModel restarts or prunes the tree. An access outside the
 * block sets broken_, which stops the loops and makes the next DecodeSymbol call return kDamaged
 * at the latest.
 */
#include "archive/codec/ppmd_model.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace kolvane::codec {

namespace {

// A unit holds one context, two states of 6 bytes, or the three 32-bit fields of a free block's
// node.
constexpr uint32_t kUnitSize = 12;
constexpr unsigned kIndexes = 38;
// A count above this is halved by Rescale. Counts grow by 4 at most before that check, so they
// reach 128 and still fit their byte.
constexpr unsigned kMaxFreq = 124;
constexpr unsigned kIntBits = 7;
constexpr unsigned kPeriodBits = 7;
constexpr unsigned kBinScaleBits = kIntBits + kPeriodBits;
constexpr uint32_t kBinScale = 1u << kBinScaleBits;
constexpr uint32_t kEmptyNode = 0xFFFFFFFF;
constexpr uint32_t kStateSize = 6;
constexpr uint32_t kGuardBytes = 64;

constexpr uint16_t kInitBinEsc[8] = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3,
                                     0x64A1, 0x5ABC, 0x6632, 0x6051};
constexpr uint8_t kExpEscape[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};

constexpr uint32_t UnitBytes(uint32_t units) { return units * kUnitSize; }

// The mean of a binary context's probability, and its moves after a hit and a miss.
constexpr uint32_t BinMean(uint32_t prob) { return (prob + (1u << (kPeriodBits - 2))) >> kPeriodBits; }

}  // namespace

// Builds the lookup tables, which stay the same for every stream. The size classes hold 1 to 4
// units in steps of 1, then 6 to 12 in steps of 2, 15 to 24 in steps of 3 and 28 to 128 in steps
// of 4. A request for 5 units therefore maps to class 4, which holds 6.
PpmdModel::PpmdModel() {
  unsigned k = 0;
  for (unsigned i = 0; i < kIndexes; ++i) {
    unsigned step = i >= 12 ? 4 : (i >> 2) + 1;
    do {
      unitsToIndex_[k++] = static_cast<uint8_t>(i);
    } while (--step);
    indexToUnits_[i] = static_cast<uint8_t>(k);
  }
  // The values are even because DecodeSymbol adds prevSuccess_, 0 or 1, to them when it picks a
  // column.
  ns2BinIndex_[0] = 0;
  ns2BinIndex_[1] = 2;
  std::fill(ns2BinIndex_ + 2, ns2BinIndex_ + 11, 4);
  std::fill(ns2BinIndex_ + 11, ns2BinIndex_ + 256, 6);
  unsigned i = 0;
  for (; i < 5; ++i) ns2Index_[i] = static_cast<uint8_t>(i);
  // From 5 on, each value covers a run one longer than the last: 5 stands for 5 alone, 6 for 6 and
  // 7, and 7 for 8 to 10.
  for (unsigned m = i, step = 1; i < 260; ++i) {
    ns2Index_[i] = static_cast<uint8_t>(m);
    if (--step == 0) step = ++m - 4;
  }
  std::memset(freeList_, 0, sizeof freeList_);
  std::memset(stamps_, 0, sizeof stamps_);
  std::memset(see_, 0, sizeof see_);
  std::memset(binSumm_, 0, sizeof binSumm_);
  dummySee_ = See{0, kPeriodBits, 64};
}

PpmdModel::~PpmdModel() = default;

bool PpmdModel::Allocate(uint32_t size) {
  // The offset is 1 to 4, never 0, so no valid reference equals the null reference. It also makes
  // the top of the units a multiple of 4: a size of 1048576 gives offset 4 and a top of 1048580.
  alignOffset_ = 4 - (size & 3);
  const uint64_t bytes = uint64_t{alignOffset_} + size + kGuardBytes;
  // References are 32 bits wide, so a larger block could not be addressed.
  if (bytes > UINT32_MAX) return false;
  block_.reset(new (std::nothrow) uint8_t[bytes]);
  if (!block_) return false;
  // Only the guard is cleared: the model writes every byte before it reads it, and the rest
  // of a large block stays untouched until it is used.
  std::memset(block_.get() + alignOffset_ + size, 0, kGuardBytes);
  blockBytes_ = static_cast<uint32_t>(bytes);
  size_ = size;
  return true;
}

// ---- bounds-checked access ----

uint8_t PpmdModel::U8(uint32_t at) const {
  // Reads outside the block give 0 and mark the model broken instead of failing on the spot;
  // callers test broken_ at their loops and before they return.
  if (at >= blockBytes_) {
    broken_ = true;
    return 0;
  }
  return block_[at];
}
void PpmdModel::SetU8(uint32_t at, uint32_t value) {
  if (at >= blockBytes_) {
    broken_ = true;
    return;
  }
  block_[at] = static_cast<uint8_t>(value);
}
uint16_t PpmdModel::U16(uint32_t at) const {
  // Subtracting from the block's size, rather than adding to `at`, keeps the test right for
  // references near the top of the 32-bit range, where the sum would wrap.
  if (at >= blockBytes_ || blockBytes_ - at < 2) {
    broken_ = true;
    return 0;
  }
  uint16_t value;
  std::memcpy(&value, block_.get() + at, 2);
  return value;
}
void PpmdModel::SetU16(uint32_t at, uint32_t value) {
  if (at >= blockBytes_ || blockBytes_ - at < 2) {
    broken_ = true;
    return;
  }
  const uint16_t v = static_cast<uint16_t>(value);
  std::memcpy(block_.get() + at, &v, 2);
}
uint32_t PpmdModel::U32(uint32_t at) const {
  if (at >= blockBytes_ || blockBytes_ - at < 4) {
    broken_ = true;
    return 0;
  }
  uint32_t value;
  std::memcpy(&value, block_.get() + at, 4);
  return value;
}
void PpmdModel::SetU32(uint32_t at, uint32_t value) {
  if (at >= blockBytes_ || blockBytes_ - at < 4) {
    broken_ = true;
    return;
  }
  std::memcpy(block_.get() + at, &value, 4);
}
void PpmdModel::Copy(uint32_t to, uint32_t from, uint32_t count) {
  if (to >= blockBytes_ || from >= blockBytes_ || blockBytes_ - to < count ||
      blockBytes_ - from < count) {
    broken_ = true;
    return;
  }
  std::memmove(block_.get() + to, block_.get() + from, count);
}

void PpmdModel::SwapStates(uint32_t a, uint32_t b) {
  if (std::max(a, b) >= blockBytes_ || blockBytes_ - std::max(a, b) < kStateSize) {
    broken_ = true;
    return;
  }
  // The two states have to be the same one or lie apart; a partial overlap would mix their bytes.
  uint8_t temp[kStateSize];
  std::memcpy(temp, block_.get() + a, kStateSize);
  std::memmove(block_.get() + a, block_.get() + b, kStateSize);
  std::memcpy(block_.get() + b, temp, kStateSize);
}

// ---- the sub-allocator ----
// A free block starts with a node: the stamp kEmptyNode, the next free block of its size
// class, and its size in units.

void PpmdModel::InsertNode(uint32_t node, unsigned index) {
  // The size recorded is that of the whole class, not what the block's last user asked for.
  // stamps_ counts the free blocks per class, which UsedMemory relies on.
  SetU32(node, kEmptyNode);
  SetU32(node + 4, freeList_[index]);
  SetU32(node + 8, indexToUnits_[index]);
  freeList_[index] = node;
  ++stamps_[index];
}

uint32_t PpmdModel::RemoveNode(unsigned index) {
  // The class must have a free block: with an empty list this would follow reference 0 and wrap
  // the count below zero. Callers test freeList_ first.
  const uint32_t node = freeList_[index];
  freeList_[index] = U32(node + 4);
  --stamps_[index];
  return node;
}

// Keeps the front of the block as class newIndex and frees the rest, in two pieces where no class
// fits it exactly. Cutting 15 units down to 4 leaves 11: the class found holds 12, so the one
// below takes 10 and the last unit goes to class 0.
void PpmdModel::SplitBlock(uint32_t block, unsigned oldIndex, unsigned newIndex) {
  const unsigned units = indexToUnits_[oldIndex] - indexToUnits_[newIndex];
  block += UnitBytes(indexToUnits_[newIndex]);
  unsigned index = unitsToIndex_[units - 1];
  if (indexToUnits_[index] != units) {
    const unsigned k = indexToUnits_[--index];
    // A remainder of 1 to 3 units can use its size less one as its class number, since the first
    // four classes hold 1, 2, 3 and 4 units.
    InsertNode(block + UnitBytes(k), units - k - 1);
  }
  InsertNode(block, index);
}

void PpmdModel::GlueFreeBlocks() {
  // Merging walks every free block, so it is not repeated until AllocUnitsRare has run this
  // counter back down to 0.
  glueCount_ = 1u << 13;
  // All lists are emptied below and refilled through InsertNode, which counts the blocks afresh.
  std::memset(stamps_, 0, sizeof stamps_);
  // A guard past the lowest units, so that no run of free blocks reaches into the gap.
  if (loUnit_ != hiUnit_) SetU32(loUnit_, 0);

  // One chain of every free block, each merged with the free blocks that follow it.
  uint32_t head = 0;
  uint32_t prevField = 0;  // where the chain's last link is kept; 0: `head`
  const auto link = [&](uint32_t value) {
    if (prevField == 0)
      head = value;
    else
      SetU32(prevField, value);
  };
  for (unsigned i = 0; i < kIndexes && !broken_; ++i) {
    uint32_t next = freeList_[i];
    freeList_[i] = 0;
    while (next != 0 && !broken_) {
      const uint32_t node = next;
      uint32_t units = U32(node + 8);
      link(next);
      next = U32(node + 4);
      // A size of 0 marks a block already merged into a lower neighbour. prevField stays where it
      // was, so the next link overwrites the one to this block and drops it from the chain.
      if (units == 0) continue;
      prevField = node + 4;
      for (;;) {
        const uint32_t node2 = node + UnitBytes(units);
        if (U32(node2) != kEmptyNode || broken_) break;
        const uint32_t more = U32(node2 + 8);
        if (more == 0) break;  // not a block start; a sound model never leads here
        // The merged block keeps its stamp and its place in its list; the size of 0 written next
        // is what tells later steps to pass over it.
        units += more;
        SetU32(node2 + 8, 0);
        SetU32(node + 8, units);
      }
    }
  }
  link(0);

  // Back into the size classes, cut into pieces of at most 128 units.
  while (head != 0 && !broken_) {
    uint32_t node = head;
    uint32_t units = U32(node + 8);
    head = U32(node + 4);
    // This block was chained before a lower neighbour took it in, so its units are already part of
    // that one.
    if (units == 0) continue;
    // A run of 301 units gives two pieces of 128 and leaves 45, which becomes 44 and 1 because no
    // class holds 45.
    for (; units > 128; units -= 128, node += UnitBytes(128)) InsertNode(node, kIndexes - 1);
    unsigned index = unitsToIndex_[units - 1];
    if (indexToUnits_[index] != units) {
      const unsigned k = indexToUnits_[--index];
      InsertNode(node + UnitBytes(k), units - k - 1);
    }
    InsertNode(node, index);
  }
}

// The slow path for a class with no free block: merge free blocks if that is due, then split a
// block of a larger class, and at last take space from the gap above the text. Returns 0 when none
// of these works, which callers answer with RestoreModel.
uint32_t PpmdModel::AllocUnitsRare(unsigned index) {
  if (glueCount_ == 0) {
    GlueFreeBlocks();
    if (freeList_[index] != 0) return RemoveNode(index);
  }
  unsigned i = index;
  do {
    if (++i == kIndexes) {
      const uint32_t bytes = UnitBytes(indexToUnits_[index]);
      --glueCount_;
      // The strict comparison keeps at least one byte between the end of the text and the lowest
      // unit.
      if (unitsStart_ - text_ > bytes) {
        unitsStart_ -= bytes;
        return unitsStart_;
      }
      return 0;
    }
  } while (freeList_[i] == 0);
  const uint32_t block = RemoveNode(i);
  SplitBlock(block, i, index);
  return block;
}

uint32_t PpmdModel::AllocUnits(unsigned index) {
  // Reused blocks come first, then the untouched gap between loUnit_ and hiUnit_, and only then
  // the costly search. The argument is a class number, not a count of units.
  if (freeList_[index] != 0) return RemoveNode(index);
  const uint32_t bytes = UnitBytes(indexToUnits_[index]);
  if (bytes <= hiUnit_ - loUnit_) {
    const uint32_t block = loUnit_;
    loUnit_ += bytes;
    return block;
  }
  return AllocUnitsRare(index);
}

uint32_t PpmdModel::ShrinkUnits(uint32_t block, unsigned oldUnits, unsigned newUnits) {
  const unsigned i0 = unitsToIndex_[oldUnits - 1];
  const unsigned i1 = unitsToIndex_[newUnits - 1];
  // Sizes of one class share the same block length, so 5 units out of 6 need no move.
  if (i0 == i1) return block;
  if (freeList_[i1] != 0) {
    // With a smaller block at hand the contents move and the old block is freed whole. The caller
    // has to store the returned reference, as the old one is then a free node.
    const uint32_t moved = RemoveNode(i1);
    Copy(moved, block, UnitBytes(newUnits));
    InsertNode(block, i0);
    return moved;
  }
  SplitBlock(block, i0, i1);
  return block;
}

// Moves a block of states near the text area to a free block higher up, so that the text
// area can grow over the place it leaves.
uint32_t PpmdModel::MoveUnitsUp(uint32_t block, unsigned units) {
  const unsigned index = unitsToIndex_[units - 1];
  // An empty list has reference 0, which is below any block, so this test also guards the
  // RemoveNode call that follows.
  if (block > unitsStart_ + 16 * 1024 || block > freeList_[index]) return block;
  const uint32_t moved = RemoveNode(index);
  Copy(moved, block, UnitBytes(units));
  // A block that sits right on the boundary is not listed as free; the boundary rises past it and
  // the text gains the space.
  if (block != unitsStart_)
    InsertNode(block, index);
  else
    unitsStart_ += UnitBytes(indexToUnits_[index]);
  return moved;
}

void PpmdModel::FreeUnits(uint32_t block, unsigned units) {
  InsertNode(block, unitsToIndex_[units - 1]);
}

// Frees a block of exactly one unit, a context or a pair of states, giving it to the text area
// when it is the lowest unit.
void PpmdModel::SpecialFreeUnit(uint32_t block) {
  if (block != unitsStart_)
    InsertNode(block, 0);
  else
    unitsStart_ += kUnitSize;
}

// Gives the free blocks right above the text area back to it.
void PpmdModel::ExpandTextArea() {
  uint32_t count[kIndexes] = {};
  // The zero stops the walk below at the gap, where old bytes could otherwise pass for a free
  // block's stamp.
  if (loUnit_ != hiUnit_) SetU32(loUnit_, 0);
  uint32_t node = unitsStart_;
  while (!broken_ && U32(node) == kEmptyNode) {
    const uint32_t units = U32(node + 8);
    if (units == 0 || units > 128) break;  // not a block start; a sound model never leads here
    // Clearing the stamp marks the block for the second pass, which has to take it out of its
    // list; otherwise an allocation could later hand out space that now belongs to the text.
    SetU32(node, 0);
    ++count[unitsToIndex_[units - 1]];
    node += UnitBytes(units);
  }
  unitsStart_ = node;

  // Unlink the blocks just taken (their stamp is now 0) from their size classes.
  for (unsigned i = 0; i < kIndexes && !broken_; ++i) {
    uint32_t field = 0;  // 0: freeList_[i]
    const auto get = [&] { return field == 0 ? freeList_[i] : U32(field); };
    const auto set = [&](uint32_t v) {
      if (field == 0)
        freeList_[i] = v;
      else
        SetU32(field, v);
    };
    while (count[i] != 0 && !broken_) {
      uint32_t n = get();
      // The list ended before all the blocks counted for this class were found, so lists and
      // stamps disagree.
      if (n == 0) {
        broken_ = true;
        break;
      }
      while (U32(n) == 0 && !broken_) {
        set(U32(n + 4));
        n = get();
        --stamps_[i];
        if (--count[i] == 0) break;
        if (n == 0) {
          broken_ = true;
          break;
        }
      }
      field = n + 4;
    }
  }
}

uint32_t PpmdModel::UsedMemory() const {
  // Used is what remains after taking off the gap between the units, the gap above the text and
  // the free blocks. The text itself counts as used.
  uint32_t units = 0;
  for (unsigned i = 0; i < kIndexes; ++i) units += stamps_[i] * indexToUnits_[i];
  return size_ - (hiUnit_ - loUnit_) - (unitsStart_ - text_) - UnitBytes(units);
}

// ---- the model ----

void PpmdModel::Start(unsigned maxOrder, unsigned restoration) {
  // Allocate must have succeeded before this, as Restart writes the first context into the block.
  maxOrder_ = maxOrder;
  restoration_ = restoration;
  // Cleared before Restart, so that a fault of an earlier stream does not stop this one.
  broken_ = false;
  Restart();
  dummySee_ = See{0, kPeriodBits, 64};
}

void PpmdModel::Restart() {
  std::memset(freeList_, 0, sizeof freeList_);
  std::memset(stamps_, 0, sizeof stamps_);
  text_ = alignOffset_;
  hiUnit_ = text_ + size_;
  // Units get about seven eighths of the block, in whole units, and text the rest. For 1048576
  // bytes that is 76454 units or 917448 bytes, with the boundary at 131132.
  loUnit_ = unitsStart_ = hiUnit_ - size_ / 8 / kUnitSize * 7 * kUnitSize;
  glueCount_ = 0;

  orderFall_ = maxOrder_;
  // Order 6 starts the run at -7. While the run is negative, DecodeSymbol uses the other half of
  // the binary table's columns.
  runLength_ = initRL_ = -static_cast<int32_t>(std::min(maxOrder_, 12u)) - 1;
  prevSuccess_ = 0;

  // The order-0 context in the top unit, with all 256 symbols once each.
  hiUnit_ -= kUnitSize;
  minContext_ = maxContext_ = hiUnit_;
  SetSuffix(minContext_, 0);
  // NumStats holds the number of states less one, so 255 means 256 states and 0 a context with a
  // single state.
  SetNumStats(minContext_, 255);
  SetFlags(minContext_, 0);
  // The total is 256 counts of 1 plus 1 left over as the share of an escape.
  SetSummFreq(minContext_, 256 + 1);
  foundState_ = loUnit_;
  SetStats(minContext_, foundState_);
  // Two states fit a unit, so 256 of them take 128 units, the largest class.
  loUnit_ += UnitBytes(256 / 2);
  for (uint32_t i = 0; i < 256; ++i) {
    const uint32_t s = foundState_ + i * kStateSize;
    SetU8(s, i);
    SetFreq(s, 1);
    SetSuccessor(s, 0);
  }

  // Each row of binary probabilities serves a range of counts; it starts from the estimate
  // for the highest count of its range.
  for (unsigned i = 0; i < 260 && ns2Index_[i] < 25; ++i)
    for (unsigned k = 0; k < 8; ++k) {
      // For a count of 1 (i is 0) and k of 0 this is 16384 - 15581 / 2 = 8594, a chance of a
      // little over one half. Later values of i overwrite earlier ones in the same row.
      const uint16_t value = static_cast<uint16_t>(kBinScale - kInitBinEsc[k] / (i + 2));
      for (unsigned m = 0; m < 64; m += 8) binSumm_[ns2Index_[i]][k + m] = value;
    }
  // Each row of escape estimates serves a range of state counts; it starts from the
  // estimate for the largest count of its range.
  for (unsigned ns = 1; ns < 256; ++ns)
    for (unsigned k = 0; k < 32; ++k) {
      See& see = see_[ns2Index_[ns + 2] - 3][k];
      see.shift = kPeriodBits - 4;
      // The sum is the estimate shifted left by `shift`, here 3. States 4 and 5 share a row, which
      // ends up with 15 << 3 = 120, an estimate of 15.
      see.summ = static_cast<uint16_t>((2 * ns + 5) << see.shift);
      see.count = 7;
    }
}

// The state of `symbol` in the context `c` of several states; 0 (and the model broken)
// where it has none, which a sound model never asks.
uint32_t PpmdModel::FindSymbol(uint32_t c, unsigned symbol) {
  uint32_t s = Stats(c);
  for (unsigned i = 0; i <= NumStats(c); ++i, s += kStateSize)
    if (Symbol(s) == symbol) return s;
  broken_ = true;
  return 0;
}

// Halves the counts of minContext_ once the found symbol's count has passed kMaxFreq, keeping the
// states sorted and dropping those that reach 0. On return foundState_ refers to the found
// symbol's new place, so callers must not use a reference taken before.
void PpmdModel::Rescale() {
  const uint32_t stats = Stats(minContext_);
  uint32_t s = foundState_;
  // The found state moves to the front.
  if (s != stats) {
    uint8_t temp[kStateSize];
    for (unsigned j = 0; j < kStateSize; ++j) temp[j] = U8(s + j);
    Copy(stats + kStateSize, stats, s - stats);
    for (unsigned j = 0; j < kStateSize; ++j) SetU8(stats + j, temp[j]);
    s = stats;
  }
  // What the total holds beyond the states' own counts is the escape's share; the loop below takes
  // off the other counts one by one.
  unsigned escFreq = SummFreq(minContext_) - Freq(s);
  SetFreq(s, Freq(s) + 4);
  // Away from the full order halving rounds up, so a count of 1 stays 1. At the full order it
  // rounds down, and a count of 1 becomes 0 and is dropped.
  const unsigned adder = orderFall_ != 0;
  SetFreq(s, (Freq(s) + adder) >> 1);
  unsigned sumFreq = Freq(s);

  unsigned i = NumStats(minContext_);
  do {
    s += kStateSize;
    escFreq -= Freq(s);
    SetFreq(s, (Freq(s) + adder) >> 1);
    sumFreq += Freq(s);
    if (Freq(s) > Freq(s - kStateSize)) {
      // Keep the states sorted by count: this one moves up past the smaller ones.
      uint32_t s1 = s;
      uint8_t temp[kStateSize];
      for (unsigned j = 0; j < kStateSize; ++j) temp[j] = U8(s + j);
      do {
        Copy(s1, s1 - kStateSize, kStateSize);
        s1 -= kStateSize;
      } while (s1 != stats && temp[1] > Freq(s1 - kStateSize));
      for (unsigned j = 0; j < kStateSize; ++j) SetU8(s1 + j, temp[j]);
    }
  } while (--i && !broken_);

  // The states are sorted, so those with a count of 0 are at the end, where `s` now stands.
  if (Freq(s) == 0) {
    // States whose count fell to 0 are dropped.
    const unsigned numStats = NumStats(minContext_);
    i = 0;
    do {
      ++i;
      s -= kStateSize;
    } while (Freq(s) == 0 && s > stats);
    // Each dropped state adds 1 to the escape's share, since its symbol can now be reached only
    // through an escape.
    escFreq += i;
    SetNumStats(minContext_, numStats - i);
    if (NumStats(minContext_) == 0) {
      uint8_t temp[kStateSize];
      // The last state moves from its block into the context itself. It is copied out first
      // because InsertNode overwrites the start of the block.
      for (unsigned j = 0; j < kStateSize; ++j) temp[j] = U8(stats + j);
      // A lone state's count is scaled against the escape: 60 with an escape share of 10 gives
      // (120 + 10 - 1) / 10 = 12. It is held to 41.
      unsigned freq = (2 * temp[1] + escFreq - 1) / escFreq;
      if (freq > kMaxFreq / 3) freq = kMaxFreq / 3;
      temp[1] = static_cast<uint8_t>(freq);
      InsertNode(stats, unitsToIndex_[((numStats + 2) >> 1) - 1]);
      SetFlags(minContext_, (Flags(minContext_) & 0x10) + 0x08 * (temp[0] >= 0x40));
      foundState_ = OneState(minContext_);
      for (unsigned j = 0; j < kStateSize; ++j) SetU8(foundState_ + j, temp[j]);
      return;
    }
    const unsigned n0 = (numStats + 2) >> 1, n1 = (NumStats(minContext_) + 2) >> 1;
    if (n0 != n1) SetStats(minContext_, ShrinkUnits(stats, n0, n1));
    // The 0x08 flag says that some state has a symbol of 0x40 or more; the one that set it may be
    // gone, so it is worked out again.
    unsigned flags = Flags(minContext_) & ~0x08u;
    uint32_t t = Stats(minContext_);
    for (unsigned k = 0; k <= NumStats(minContext_); ++k, t += kStateSize)
      flags |= 0x08 * (Symbol(t) >= 0x40);
    SetFlags(minContext_, flags);
  }
  // The escape's share is halved, rounding up: 9 leaves 5.
  SetSummFreq(minContext_, sumFreq + escFreq - (escFreq >> 1));
  SetFlags(minContext_, Flags(minContext_) | 0x04);
  foundState_ = Stats(minContext_);
}

// Halves (scale 1) or keeps the counts of a context that lost states, after moving its
// states to a block of the right size.
void PpmdModel::Refresh(uint32_t c, unsigned oldUnits, unsigned scale) {
  // Needs at least two states left, as the loop below runs before it tests; callers turn a context
  // with one state into the single form themselves.
  unsigned i = NumStats(c);
  uint32_t s = ShrinkUnits(Stats(c), oldUnits, (i + 2) >> 1);
  SetStats(c, s);
  // The 0x04 flag, which Rescale sets, survives only when the counts are halved here.
  unsigned flags = (Flags(c) & (0x10 + 0x04 * scale)) + 0x08 * (Symbol(s) >= 0x40);
  unsigned escFreq = SummFreq(c) - Freq(s);
  SetFreq(s, (Freq(s) + scale) >> scale);
  unsigned sumFreq = Freq(s);
  do {
    s += kStateSize;
    escFreq -= Freq(s);
    SetFreq(s, (Freq(s) + scale) >> scale);
    sumFreq += Freq(s);
    flags |= 0x08 * (Symbol(s) >= 0x40);
  } while (--i && !broken_);
  SetSummFreq(c, sumFreq + ((escFreq + scale) >> scale));
  SetFlags(c, flags);
}

// Drops, below `c`, every state that leads into the text area and every context deeper
// than the model's order; the context's reference, or 0 where nothing of it is left.
uint32_t PpmdModel::CutOff(uint32_t c, unsigned order) {
  if (broken_) return 0;
  if (NumStats(c) == 0) {
    const uint32_t s = OneState(c);
    // A reference at or above unitsStart_ is a real context; a lower one points into the text,
    // whose content is being given up, or is 0.
    if (Successor(s) >= unitsStart_) {
      if (order < maxOrder_)
        SetSuccessor(s, CutOff(Successor(s), order + 1));
      else
        SetSuccessor(s, 0);
      // A context with one state is kept without a successor down to order 9; deeper ones are
      // freed, and the 0 returned clears the parent's reference.
      if (Successor(s) != 0 || order <= 9) return c;
    }
    SpecialFreeUnit(c);
    return 0;
  }

  const unsigned units = (NumStats(c) + 2u) >> 1;
  SetStats(c, MoveUnitsUp(Stats(c), units));
  int i = NumStats(c);
  // Going from the last state down means that the state swapped into place `k` has already been
  // dealt with. States to drop gather after place `i`.
  for (int k = i; k >= 0 && !broken_; --k) {
    const uint32_t s = Stats(c) + static_cast<uint32_t>(k) * kStateSize;
    if (Successor(s) < unitsStart_) {
      const uint32_t s2 = Stats(c) + static_cast<uint32_t>(i--) * kStateSize;
      SetSuccessor(s, 0);
      SwapStates(s, s2);
    } else if (order < maxOrder_) {
      SetSuccessor(s, CutOff(Successor(s), order + 1));
    } else {
      SetSuccessor(s, 0);
    }
  }

  // The order-0 context keeps all its states, whatever they lead to, so that every symbol stays
  // decodable.
  if (i != NumStats(c) && order != 0) {
    SetNumStats(c, static_cast<uint32_t>(i));
    const uint32_t s = Stats(c);
    if (i < 0) {
      FreeUnits(s, units);
      SpecialFreeUnit(c);
      return 0;
    }
    if (i == 0) {
      SetFlags(c, (Flags(c) & 0x10) + 0x08 * (Symbol(s) >= 0x40));
      Copy(OneState(c), s, kStateSize);
      FreeUnits(s, units);
      // A state that ends up alone gets a much smaller count: 60 becomes (60 + 11) >> 3 = 8.
      SetFreq(OneState(c), (Freq(OneState(c)) + 11u) >> 3);
    } else {
      Refresh(c, units, SummFreq(c) > 16u * static_cast<unsigned>(i));
    }
  }
  return c;
}

// The block is full: undo the states just added from the longest context down to `c1`, then
// start afresh or cut the model down to size.
void PpmdModel::RestoreModel(uint32_t c1) {
  // The text is given up first, so UsedMemory below no longer counts it.
  text_ = alignOffset_;
  uint32_t c = maxContext_;
  for (; c != c1 && !broken_; c = Suffix(c)) {
    // UpdateModel adds new states at the end, so lowering the number removes just that one. Where
    // it failed before its loop, `c1` is maxContext_ and nothing is undone.
    SetNumStats(c, NumStats(c) - 1u);
    if (NumStats(c) == 0) {
      const uint32_t s = Stats(c);
      SetFlags(c, (Flags(c) & 0x10) + 0x08 * (Symbol(s) >= 0x40));
      Copy(OneState(c), s, kStateSize);
      SpecialFreeUnit(s);
      SetFreq(OneState(c), (Freq(OneState(c)) + 11u) >> 3);
    } else {
      // The old size is worked out from the number already lowered: 3 now means 4 states left of
      // 5, which took (3 + 3) >> 1 = 3 units.
      Refresh(c, (NumStats(c) + 3u) >> 1, 0);
    }
  }
  for (; c != minContext_ && !broken_; c = Suffix(c)) {
    if (NumStats(c) == 0) {
      const uint32_t s = OneState(c);
      SetFreq(s, Freq(s) - (Freq(s) >> 1));
    } else {
      SetSummFreq(c, SummFreq(c) + 4u);
      if (SummFreq(c) > 128u + 4u * NumStats(c)) Refresh(c, (NumStats(c) + 2u) >> 1, 1);
    }
  }

  // With less than half of the block in use, cutting has little to gain, so the model starts
  // afresh even where the stream asks for cutting.
  if (restoration_ == 0 || UsedMemory() < (size_ >> 1)) {
    Restart();
  } else {
    while (Suffix(maxContext_) != 0 && !broken_) maxContext_ = Suffix(maxContext_);
    // Each pass cuts what the last one's move of the text area's end left leading into
    // text; a pass that frees nothing would never end (no sound model gets there).
    uint32_t used = UsedMemory();
    do {
      CutOff(maxContext_, 0);
      ExpandTextArea();
      const uint32_t before = used;
      used = UsedMemory();
      if (used >= before) broken_ = true;
    } while (used > 3 * (size_ >> 2) && !broken_);
    // The next allocation that finds its class and the gap empty merges free blocks at once, as
    // cutting has left many small ones.
    glueCount_ = 0;
    orderFall_ = maxOrder_;
  }
}

// Adds a context one byte longer below each of the states that the found symbol has in
// the contexts from `c` up, as far as they still lead into the text area; the context the
// found state leads to, or 0 when the block is full.
uint32_t PpmdModel::CreateSuccessors(bool skip, uint32_t s1, uint32_t c) {
  // All the states gathered below share this text position as their successor; it stands for a
  // context not yet built.
  const uint32_t upBranch = Successor(foundState_);
  const unsigned foundSymbol = Symbol(foundState_);
  uint32_t ps[kMaxOrder + 1];
  unsigned numPs = 0;
  if (!skip) ps[numPs++] = foundState_;

  while (Suffix(c) != 0 && !broken_) {
    c = Suffix(c);
    uint32_t s;
    // The caller may already have found the symbol's state in the first shorter context. It is
    // used once, without raising its count a second time.
    if (s1 != 0) {
      s = s1;
      s1 = 0;
    } else if (NumStats(c) != 0) {
      s = FindSymbol(c, foundSymbol);
      if (broken_) return 0;
      if (Freq(s) < kMaxFreq - 9) {
        SetFreq(s, Freq(s) + 1u);
        SetSummFreq(c, SummFreq(c) + 1u);
      }
    } else {
      s = OneState(c);
      SetFreq(s, Freq(s) + (NumStats(Suffix(c)) == 0 && Freq(s) < 24));
    }
    const uint32_t successor = Successor(s);
    // A different successor is a context that exists already. It becomes the suffix of the new
    // ones, or the result itself when nothing has been gathered.
    if (successor != upBranch) {
      c = successor;
      if (numPs == 0) return c;
      break;
    }
    if (numPs > kMaxOrder) {
      broken_ = true;
      return 0;
    }
    ps[numPs++] = s;
  }
  if (broken_) return 0;

  uint8_t upState[kStateSize];
  // The new contexts have one state: the byte that followed in the text, leading on to the text
  // position after it.
  upState[0] = U8(upBranch);
  const uint32_t upSuccessor = upBranch + 1;
  std::memcpy(upState + 2, &upSuccessor, 4);
  const unsigned flags = 0x10 * (foundSymbol >= 0x40) + 0x08 * (upState[0] >= 0x40);
  if (NumStats(c) == 0) {
    upState[1] = Freq(OneState(c));
  } else {
    const uint32_t s = FindSymbol(c, upState[0]);
    if (broken_) return 0;
    const uint32_t cf = Freq(s) - 1u;
    const uint32_t s0 = SummFreq(c) - NumStats(c) - cf;
    // The first count follows how common the symbol is in the shorter context. With cf 2 and s0 8
    // it is 1 + (10 > 8) = 2; with cf 10 and s0 6 it is 1 + 19 / 6 = 4. The test for 0 prevents a
    // division by it.
    upState[1] = static_cast<uint8_t>(
        1 + ((2 * cf <= s0) ? (5 * cf > s0) : s0 == 0 ? 0 : ((cf + 2 * s0 - 3) / s0)));
  }

  // Builds from the shortest context to the longest, taking the gathered states from the end,
  // because each new context is the suffix of the next.
  do {
    uint32_t c1;
    if (hiUnit_ != loUnit_) {
      hiUnit_ -= kUnitSize;
      c1 = hiUnit_;
    } else if (freeList_[0] != 0) {
      c1 = RemoveNode(0);
    } else {
      c1 = AllocUnitsRare(0);
      if (c1 == 0) return 0;
    }
    SetNumStats(c1, 0);
    SetFlags(c1, flags);
    for (unsigned j = 0; j < kStateSize; ++j) SetU8(OneState(c1) + j, upState[j]);
    SetSuffix(c1, c);
    SetSuccessor(ps[--numPs], c1);
    c = c1;
  } while (numPs != 0 && !broken_);
  return c;
}

// Handles a found state that leads nowhere yet. It points that state and those in shorter contexts
// at the current text position, counting each step in orderFall_, until one has a successor.
// Returns that context, the order-0 context when none has one, or 0 on failure.
uint32_t PpmdModel::ReduceOrder(uint32_t s1, uint32_t c) {
  uint32_t s = 0;
  const uint32_t c1 = c;
  const uint32_t upBranch = text_;
  const unsigned foundSymbol = Symbol(foundState_);
  SetSuccessor(foundState_, upBranch);
  ++orderFall_;

  for (;;) {
    if (broken_) return 0;
    if (s1 != 0) {
      c = Suffix(c);
      s = s1;
      s1 = 0;
    } else {
      if (Suffix(c) == 0) return c;
      c = Suffix(c);
      if (NumStats(c) != 0) {
        s = FindSymbol(c, foundSymbol);
        if (broken_) return 0;
        if (Freq(s) < kMaxFreq - 9) {
          SetFreq(s, Freq(s) + 2u);
          SetSummFreq(c, SummFreq(c) + 2u);
        }
      } else {
        s = OneState(c);
        if (Freq(s) < 32) SetFreq(s, Freq(s) + 1u);
      }
    }
    if (Successor(s) != 0) break;
    SetSuccessor(s, upBranch);
    ++orderFall_;
  }

  // The successor is still a text position, so its contexts are built now. CreateSuccessors works
  // from foundState_, which is therefore swapped for `s` and put back afterwards.
  if (Successor(s) <= upBranch) {
    const uint32_t saved = foundState_;
    foundState_ = s;
    const uint32_t successor = CreateSuccessors(false, 0, c);
    SetSuccessor(s, successor);
    foundState_ = saved;
  }
  // The found state can take the real context directly, so the text byte that UpdateModel has just
  // stored is not needed and is given back.
  if (orderFall_ == 1 && c1 == maxContext_) {
    SetSuccessor(foundState_, Successor(s));
    --text_;
  }
  return Successor(s);
}

void PpmdModel::UpdateModel() {
  // These are read before anything moves: the updates below may swap states or change their
  // counts.
  uint32_t fSuccessor = Successor(foundState_);
  const unsigned fFreq = Freq(foundState_);
  const unsigned fSymbol = Symbol(foundState_);
  uint32_t s = 0;

  // The symbol's count also grows in the next shorter context, as long as its count here is below
  // 31. The state found there is handed on as `s`, which saves a second search.
  if (fFreq < kMaxFreq / 4 && Suffix(minContext_) != 0) {
    const uint32_t c = Suffix(minContext_);
    if (NumStats(c) == 0) {
      s = OneState(c);
      if (Freq(s) < 32) SetFreq(s, Freq(s) + 1u);
    } else {
      s = Stats(c);
      if (Symbol(s) != fSymbol) {
        s = FindSymbol(c, fSymbol);
        if (broken_) return;
        // Here `s` is not the first state, as that one was tested above, so there is a state
        // before it to compare with.
        if (Freq(s) >= Freq(s - kStateSize)) {
          SwapStates(s, s - kStateSize);
          s -= kStateSize;
        }
      }
      if (Freq(s) < kMaxFreq - 9) {
        SetFreq(s, Freq(s) + 2u);
        SetSummFreq(c, SummFreq(c) + 2u);
      }
    }
  }

  uint32_t c = maxContext_;
  // At the full order nothing is added to longer contexts; the text position is only turned into
  // real contexts, and no text is stored.
  if (orderFall_ == 0 && fSuccessor != 0) {
    const uint32_t cs = CreateSuccessors(true, s, minContext_);
    if (cs == 0) {
      SetSuccessor(foundState_, 0);
      RestoreModel(c);
    } else {
      SetSuccessor(foundState_, cs);
      maxContext_ = cs;
    }
    return;
  }

  SetU8(text_++, fSymbol);
  // This position, just past the stored symbol, serves as the successor of the new states until a
  // real context is built for it.
  uint32_t successor = text_;
  if (text_ >= unitsStart_) {
    RestoreModel(c);
    return;
  }

  if (fSuccessor == 0) {
    const uint32_t cs = ReduceOrder(s, minContext_);
    if (cs == 0) {
      RestoreModel(c);
      return;
    }
    fSuccessor = cs;
  } else if (fSuccessor < unitsStart_) {
    const uint32_t cs = CreateSuccessors(false, s, minContext_);
    if (cs == 0) {
      RestoreModel(c);
      return;
    }
    fSuccessor = cs;
  }

  // Back at the full order, the new states can lead straight to the real context. The stored byte
  // is then not needed when longer contexts are to get a state.
  if (--orderFall_ == 0) {
    successor = fSuccessor;
    text_ -= (maxContext_ != minContext_);
  }

  const unsigned ns = NumStats(minContext_);
  const unsigned s0 = SummFreq(minContext_) - ns - fFreq;
  const unsigned flag = 0x08 * (fSymbol >= 0x40);

  for (; c != minContext_ && !broken_; c = Suffix(c)) {
    const unsigned ns1 = NumStats(c);
    if (ns1 != 0) {
      // NumStats is one less than the number of states, so an odd value means an even number,
      // which fills its units exactly.
      if ((ns1 & 1) != 0) {
        // The states fill their block: move them to one a unit larger.
        const unsigned oldUnits = (ns1 + 1) >> 1;
        const unsigned i = unitsToIndex_[oldUnits - 1];
        // The block may have room already: 10 states ask for 5 units but sit in a class of 6, so
        // they stay. With 12 states the 6 units are full, and the block moves to the class of 8.
        if (i != unitsToIndex_[oldUnits]) {
          const uint32_t block = AllocUnits(i + 1);
          if (block == 0) {
            RestoreModel(c);
            return;
          }
          const uint32_t old = Stats(c);
          Copy(block, old, UnitBytes(oldUnits));
          InsertNode(old, i);
          SetStats(c, block);
        }
      }
      SetSummFreq(c, SummFreq(c) + (3 * ns1 + 1 < ns));
    } else {
      // A context with one state keeps it inside itself; a second state needs a block of its own,
      // one unit for the pair.
      const uint32_t s2 = AllocUnits(0);
      if (s2 == 0) {
        RestoreModel(c);
        return;
      }
      Copy(s2, OneState(c), kStateSize);
      SetStats(c, s2);
      if (Freq(s2) < kMaxFreq / 4 - 1)
        SetFreq(s2, Freq(s2) * 2u);
      else
        SetFreq(s2, kMaxFreq - 4);
      SetSummFreq(c, Freq(s2) + initEsc_ + (ns > 2));
    }
    // The new state's count follows the symbol's share in minContext_. With fFreq 5, a total of 14
    // and s0 26, cf is 200 and sf 40: 200 is below 240, so the count is 1 + 1 + 1 = 3.
    uint32_t cf = 2 * fFreq * (SummFreq(c) + 6u);
    const uint32_t sf = s0 + SummFreq(c);
    if (cf < 6 * sf) {
      cf = 1 + (cf > sf) + (cf >= 4 * sf);
      SetSummFreq(c, SummFreq(c) + 4u);
    } else {
      cf = 4 + (cf > 9 * sf) + (cf > 12 * sf) + (cf > 15 * sf);
      SetSummFreq(c, SummFreq(c) + cf);
    }
    const uint32_t s2 = Stats(c) + (ns1 + 1) * kStateSize;
    SetSuccessor(s2, successor);
    SetU8(s2, fSymbol);
    SetFreq(s2, cf);
    SetFlags(c, Flags(c) | flag);
    SetNumStats(c, ns1 + 1);
  }
  maxContext_ = minContext_ = fSuccessor;
}

void PpmdModel::NextContext() {
  const uint32_t c = Successor(foundState_);
  // At the full order a real context can be entered without changing the tree; anything else goes
  // through UpdateModel, which leaves the next context in maxContext_.
  if (orderFall_ == 0 && c >= unitsStart_) {
    minContext_ = maxContext_ = c;
  } else {
    UpdateModel();
    minContext_ = maxContext_;
  }
}

void PpmdModel::Update1() {
  uint32_t s = foundState_;
  SetFreq(s, Freq(s) + 4u);
  SetSummFreq(minContext_, SummFreq(minContext_) + 4u);
  // The found state is not the first one here, so it has a neighbour before it. A count no higher
  // than that neighbour's is within the limit, so only a swapped state needs the test for Rescale.
  if (Freq(s) > Freq(s - kStateSize)) {
    SwapStates(s, s - kStateSize);
    foundState_ = s -= kStateSize;
    if (Freq(s) > kMaxFreq) Rescale();
  }
  NextContext();
}

void PpmdModel::Update1_0() {
  // Taken before the counts grow: it says whether the symbol held at least half of the total.
  prevSuccess_ = 2u * Freq(foundState_) >= SummFreq(minContext_);
  runLength_ += static_cast<int32_t>(prevSuccess_);
  SetSummFreq(minContext_, SummFreq(minContext_) + 4u);
  SetFreq(foundState_, Freq(foundState_) + 4u);
  if (Freq(foundState_) > kMaxFreq) Rescale();
  NextContext();
}

void PpmdModel::UpdateBin() {
  SetFreq(foundState_, Freq(foundState_) + (Freq(foundState_) < 196));
  prevSuccess_ = 1;
  ++runLength_;
  NextContext();
}

void PpmdModel::Update2() {
  SetSummFreq(minContext_, SummFreq(minContext_) + 4u);
  SetFreq(foundState_, Freq(foundState_) + 4u);
  if (Freq(foundState_) > kMaxFreq) Rescale();
  runLength_ = initRL_;
  // The symbol was found after an escape, so the longer contexts still have to learn it;
  // NextContext's short cut would skip that.
  UpdateModel();
  minContext_ = maxContext_;
}

PpmdModel::See* PpmdModel::MakeEscFreq(unsigned numMasked, uint32_t* escFreq) {
  const unsigned numStats = NumStats(minContext_);
  // A context with all 256 symbols learns no escape estimate: the escape counts 1 and the shared
  // dummy entry takes the updates.
  if (numStats == 0xFF) {
    *escFreq = 1;
    return &dummySee_;
  }
  // Bit 0 tells a high average count, bit 1 compares the symbols new here with those the next
  // context would add, and the flags supply 0x04, 0x08 and 0x10, so a sound model stays below 32.
  const unsigned column = (SummFreq(minContext_) > 11 * (numStats + 1)) +
                          2 * (2 * numStats < NumStats(Suffix(minContext_)) + numMasked) +
                          Flags(minContext_);
  if (column >= 32) {  // out of a sound model's reach
    broken_ = true;
    *escFreq = 1;
    return &dummySee_;
  }
  See* see = &see_[ns2Index_[numStats + 2] - 3][column];
  const unsigned r = see->summ >> see->shift;
  // The estimate is taken out of the sum here. DecodeSymbol adds the new total back only after
  // another escape, so the estimate sinks while symbols are found.
  see->summ = static_cast<uint16_t>(see->summ - r);
  *escFreq = r + (r == 0);
  return see;
}

int PpmdModel::DecodeSymbol(PpmdRangeDecoder* rc) {
  if (broken_) return kDamaged;
  uint8_t charMask[256];
  if (NumStats(minContext_) != 0) {
    uint32_t s = Stats(minContext_);
    const uint32_t total = SummFreq(minContext_);
    // The value read is placed among the states' counts laid end to end; what lies past the last
    // state, up to the total, is the escape.
    const uint32_t count = rc->Threshold(total);
    uint32_t hiCnt = Freq(s);
    if (count < hiCnt) {
      rc->Decode(0, hiCnt);
      foundState_ = s;
      const int symbol = Symbol(s);
      Update1_0();
      return broken_ ? kDamaged : symbol;
    }
    prevSuccess_ = 0;
    unsigned i = NumStats(minContext_);
    do {
      s += kStateSize;
      if ((hiCnt += Freq(s)) > count) {
        rc->Decode(hiCnt - Freq(s), Freq(s));
        foundState_ = s;
        const int symbol = Symbol(s);
        Update1();
        return broken_ ? kDamaged : symbol;
      }
    } while (--i);
    if (count >= total) return kDamaged;
    rc->Decode(hiCnt, total - hiCnt);
    // 0xFF marks a symbol still possible and 0 one ruled out by an escape from a context that has
    // it.
    std::memset(charMask, 0xFF, sizeof charMask);
    s = Stats(minContext_);
    for (unsigned k = 0; k <= NumStats(minContext_); ++k, s += kStateSize) charMask[Symbol(s)] = 0;
  } else {
    const uint32_t s = OneState(minContext_);
    const unsigned freq = Freq(s);
    const unsigned row = freq == 0 ? 25 : ns2Index_[freq - 1];
    // The parts do not overlap: at most 6 and 1, then 0x08 and 0x10 from the flags and 0x20 for a
    // negative run, together at most 63.
    const unsigned column = ns2BinIndex_[NumStats(Suffix(minContext_))] + prevSuccess_ +
                            Flags(minContext_) + ((static_cast<uint32_t>(runLength_) >> 26) & 0x20);
    if (row >= 25 || column >= 64) return kDamaged;  // out of a sound model's reach
    uint16_t* prob = &binSumm_[row][column];
    if (rc->ThresholdBits(kBinScaleBits) < *prob) {
      // Decoding uses the chance as it stood before its change. From 8594 the mean is 67, so a hit
      // makes it 8594 + 128 - 67 = 8655 and a miss 8527.
      rc->Decode(0, *prob);
      *prob = static_cast<uint16_t>(*prob + (1u << kIntBits) - BinMean(*prob));
      foundState_ = s;
      const int symbol = Symbol(s);
      UpdateBin();
      return broken_ ? kDamaged : symbol;
    }
    rc->Decode(*prob, kBinScale - *prob);
    *prob = static_cast<uint16_t>(*prob - BinMean(*prob));
    // The chance after a miss picks the escape share that UpdateModel gives the context if it
    // gains a second state: 8527 >> 10 is 8, which gives 4.
    initEsc_ = kExpEscape[*prob >> 10];
    std::memset(charMask, 0xFF, sizeof charMask);
    charMask[Symbol(s)] = 0;
    prevSuccess_ = 0;
  }

  for (;;) {
    if (broken_) return kDamaged;
    const unsigned numMasked = NumStats(minContext_);
    do {
      ++orderFall_;
      // An escape from the order-0 context has nowhere to go, and that is the stream's end mark.
      if (Suffix(minContext_) == 0) return kEndMark;
      // The shorter context holds all the symbols of the longer one, so an equal number of states
      // offers nothing new and is skipped without reading input.
      minContext_ = Suffix(minContext_);
      if (broken_) return kDamaged;
    } while (NumStats(minContext_) == numMasked);

    uint32_t ps[256];
    uint32_t hiCnt = 0;
    uint32_t s = Stats(minContext_);
    const unsigned num = NumStats(minContext_) - numMasked;
    unsigned i = 0;
    for (unsigned k = 0; k <= NumStats(minContext_) && i != num; ++k, s += kStateSize) {
      if (charMask[Symbol(s)] != 0) {
        hiCnt += Freq(s);
        ps[i++] = s;
      }
    }
    // Fewer unmasked states than the numbers promise means that the shorter context lacks a symbol
    // of the longer one, which a sound model never shows.
    if (i != num) return kDamaged;

    uint32_t freqSum;
    See* see = MakeEscFreq(numMasked, &freqSum);
    if (broken_) return kDamaged;
    freqSum += hiCnt;
    const uint32_t count = rc->Threshold(freqSum);
    if (count < hiCnt) {
      unsigned k = 0;
      hiCnt = 0;
      while ((hiCnt += Freq(ps[k])) <= count) ++k;
      s = ps[k];
      rc->Decode(hiCnt - Freq(s), Freq(s));
      // After enough hits the entry adapts more slowly without changing its estimate: 120 with
      // shift 3 becomes 240 with shift 4, still 15, and the next change comes after 3 << 3 = 24
      // hits.
      if (see->shift < kPeriodBits && --see->count == 0) {
        see->summ = static_cast<uint16_t>(see->summ << 1);
        see->count = static_cast<uint8_t>(3 << see->shift++);
      }
      foundState_ = s;
      const int symbol = Symbol(s);
      Update2();
      return broken_ ? kDamaged : symbol;
    }
    if (count >= freqSum) return kDamaged;
    rc->Decode(hiCnt, freqSum - hiCnt);
    see->summ = static_cast<uint16_t>(see->summ + freqSum);
    // The symbols just passed over are ruled out too, before the loop climbs to the next shorter
    // context.
    for (unsigned k = 0; k < i; ++k) charMask[Symbol(ps[k])] = 0;
  }
}

}  // namespace kolvane::codec
