// A COM enumerator over a list taken when it was made: IEnumConnections over the connections
// of a connection point, IEnumConnectionPoints over a container's connection points. The list
// holds a reference to each object in it while any enumerator over it lives (a clone shares
// it); each item that Next hands out carries a reference of its own, which the caller
// releases.
#pragma once

#include <ocidl.h>

#include <algorithm>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include "com/com_object.h"

namespace kolvane::com {

// The object whose reference an item carries.
inline IUnknown* ReferencedObject(IConnectionPoint* point) { return point; }
inline IUnknown* ReferencedObject(const CONNECTDATA& connection) { return connection.pUnk; }

template <class Interface, class Item>
class SnapshotEnumerator final : public ComObject<Interface> {
 public:
  // An enumerator over a copy of `items`, at the first; nullptr when out of memory.
  static Interface* Create(std::span<const Item> items) {
    try {
      return new SnapshotEnumerator(std::make_shared<const List>(items), 0);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }

  // Hands out up to `count` items from the current one on; S_FALSE when fewer were left.
  // `fetched` may be left out when only one is asked for.
  STDMETHODIMP Next(ULONG count, Item* items, ULONG* fetched) override {
    if (items == nullptr || (count > 1 && fetched == nullptr)) return E_POINTER;
    ULONG given = 0;
    while (given < count && position_ < list_->items.size()) {
      items[given] = list_->items[position_++];
      ReferencedObject(items[given])->AddRef();
      ++given;
    }
    if (fetched != nullptr) *fetched = given;
    return given == count ? S_OK : S_FALSE;
  }
  // S_FALSE when fewer than `count` items were left (the enumerator is then at the end).
  STDMETHODIMP Skip(ULONG count) override {
    const size_t left = list_->items.size() - position_;
    position_ += std::min<size_t>(count, left);
    return count <= left ? S_OK : S_FALSE;
  }
  STDMETHODIMP Reset() override {
    position_ = 0;
    return S_OK;
  }
  // A second enumerator over the same list, at the same item.
  STDMETHODIMP Clone(Interface** copy) override {
    if (copy == nullptr) return E_POINTER;
    *copy = new (std::nothrow) SnapshotEnumerator(list_, position_);
    return *copy != nullptr ? S_OK : E_OUTOFMEMORY;
  }

 private:
  struct List {
    explicit List(std::span<const Item> from) : items(from.begin(), from.end()) {
      for (const Item& item : items) ReferencedObject(item)->AddRef();
    }
    ~List() {
      for (const Item& item : items) ReferencedObject(item)->Release();
    }
    List(const List&) = delete;
    List& operator=(const List&) = delete;
    std::vector<Item> items;
  };

  SnapshotEnumerator(std::shared_ptr<const List> list, size_t position)
      : list_(std::move(list)), position_(position) {}

  std::shared_ptr<const List> list_;
  size_t position_;
};

using ConnectionEnumerator = SnapshotEnumerator<IEnumConnections, CONNECTDATA>;
using ConnectionPointEnumerator = SnapshotEnumerator<IEnumConnectionPoints, IConnectionPoint*>;

}  // namespace kolvane::com
