// The PPMd model, variant I revision 1: contexts of up to `maxOrder` preceding bytes, each
// with the symbols seen after it and their counts, escape estimates from secondary tables,
// and a sub-allocator of 12-byte units in one block of the size the stream names. When the
// block is full the model starts afresh (restoration 0) or cuts its deepest contexts away
// (restoration 1). The decoder must make every allocation the encoder made, in the same
// place, for both to run out of memory at the same symbol; so the allocator is part of the
// format.
//
// All references inside the block are 32-bit offsets from its start, read and written
// through bounds-checked accessors: a model that went wrong reports damage instead of
// touching memory outside its block.
#pragma once

#include <cstdint>
#include <memory>

#include "archive/codec/ppmd_range_decoder.h"

namespace kolvane::codec {

class PpmdModel {
 public:
  static constexpr unsigned kMinOrder = 2;
  static constexpr unsigned kMaxOrder = 64;

  PpmdModel();
  ~PpmdModel();
  PpmdModel(const PpmdModel&) = delete;
  PpmdModel& operator=(const PpmdModel&) = delete;

  // Gets the model's block; false when the memory cannot be had.
  bool Allocate(uint32_t size);
  // Starts the model afresh; order in [kMinOrder, kMaxOrder], restoration 0 or 1.
  void Start(unsigned maxOrder, unsigned restoration);

  // The next symbol (0..255), kEndMark where the stream escaped past the shortest context,
  // kDamaged where the coded value fits no symbol or the model broke.
  static constexpr int kEndMark = -1;
  static constexpr int kDamaged = -2;
  int DecodeSymbol(PpmdRangeDecoder* rc);

 private:
  struct See {
    uint16_t summ;
    uint8_t shift;
    uint8_t count;
  };

  // Bounds-checked access to the block.
  uint8_t U8(uint32_t at) const;
  void SetU8(uint32_t at, uint32_t value);
  uint16_t U16(uint32_t at) const;
  void SetU16(uint32_t at, uint32_t value);
  uint32_t U32(uint32_t at) const;
  void SetU32(uint32_t at, uint32_t value);
  void Copy(uint32_t to, uint32_t from, uint32_t count);

  // A state (6 bytes): symbol, count, successor (a context, or a place in the text area).
  uint8_t Symbol(uint32_t s) const { return U8(s); }
  uint8_t Freq(uint32_t s) const { return U8(s + 1); }
  void SetFreq(uint32_t s, uint32_t f) { SetU8(s + 1, f); }
  uint32_t Successor(uint32_t s) const { return U32(s + 2); }
  void SetSuccessor(uint32_t s, uint32_t v) { SetU32(s + 2, v); }
  void SwapStates(uint32_t a, uint32_t b);

  // A context (12 bytes): the number of its states less one, flags, the sum of counts, its
  // states (or, with one state, the state itself in place of the sum and the reference),
  // and the context one byte shorter.
  uint8_t NumStats(uint32_t c) const { return U8(c); }
  void SetNumStats(uint32_t c, uint32_t n) { SetU8(c, n); }
  uint8_t Flags(uint32_t c) const { return U8(c + 1); }
  void SetFlags(uint32_t c, uint32_t f) { SetU8(c + 1, f); }
  uint16_t SummFreq(uint32_t c) const { return U16(c + 2); }
  void SetSummFreq(uint32_t c, uint32_t f) { SetU16(c + 2, f); }
  uint32_t Stats(uint32_t c) const { return U32(c + 4); }
  void SetStats(uint32_t c, uint32_t s) { SetU32(c + 4, s); }
  uint32_t Suffix(uint32_t c) const { return U32(c + 8); }
  void SetSuffix(uint32_t c, uint32_t s) { SetU32(c + 8, s); }
  static uint32_t OneState(uint32_t c) { return c + 2; }

  // The sub-allocator: free blocks of 1..128 units in 38 size classes.
  void InsertNode(uint32_t node, unsigned index);
  uint32_t RemoveNode(unsigned index);
  void SplitBlock(uint32_t block, unsigned oldIndex, unsigned newIndex);
  void GlueFreeBlocks();
  uint32_t AllocUnitsRare(unsigned index);
  uint32_t AllocUnits(unsigned index);
  uint32_t ShrinkUnits(uint32_t block, unsigned oldUnits, unsigned newUnits);
  uint32_t MoveUnitsUp(uint32_t block, unsigned units);
  void FreeUnits(uint32_t block, unsigned units);
  void SpecialFreeUnit(uint32_t block);
  void ExpandTextArea();
  uint32_t UsedMemory() const;

  void Restart();
  void Rescale();
  void Refresh(uint32_t c, unsigned oldUnits, unsigned scale);
  uint32_t CutOff(uint32_t c, unsigned order);
  void RestoreModel(uint32_t c1);
  uint32_t CreateSuccessors(bool skip, uint32_t s1, uint32_t c);
  uint32_t ReduceOrder(uint32_t s1, uint32_t c);
  void UpdateModel();
  void NextContext();
  void Update1();
  void Update1_0();
  void Update2();
  void UpdateBin();
  See* MakeEscFreq(unsigned numMasked, uint32_t* escFreq);
  uint32_t FindSymbol(uint32_t c, unsigned symbol);

  std::unique_ptr<uint8_t[]> block_;
  uint32_t blockBytes_ = 0;  // allocated, with the alignment lead and a guard
  uint32_t size_ = 0;
  uint32_t alignOffset_ = 0;
  mutable bool broken_ = false;

  uint32_t minContext_ = 0, maxContext_ = 0, foundState_ = 0;
  unsigned orderFall_ = 0, initEsc_ = 0, prevSuccess_ = 0, maxOrder_ = 0, restoration_ = 0;
  int32_t runLength_ = 0, initRL_ = 0;
  uint32_t glueCount_ = 0;
  uint32_t text_ = 0, unitsStart_ = 0, loUnit_ = 0, hiUnit_ = 0;

  uint8_t indexToUnits_[38];
  uint8_t unitsToIndex_[128];
  uint32_t freeList_[38];
  uint32_t stamps_[38];
  uint8_t ns2Index_[260];
  uint8_t ns2BinIndex_[256];
  See dummySee_;
  See see_[24][32];
  uint16_t binSumm_[25][64];
};

}  // namespace kolvane::codec
