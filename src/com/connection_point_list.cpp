/*
 * Enumerates exactly one connection point, so the whole iteration state is one number: 0 while the
 * point is still to come, 1 once it was handed out or skipped. EnumerateOnePoint creates the
 * object with a count of one that belongs to the caller, and Clone uses the same function with the
 * current position. The enumerator holds its own reference to the point, and Next adds another for
 * the receiver.
 */
#include "com/connection_point_list.h"

#include <new>

namespace kolvane::com {

namespace {

class OnePointList : public IEnumConnectionPoints {
 public:
  OnePointList(IConnectionPoint* point, ULONG position) : point_(point), position_(position) {
    point_->AddRef();
  }
  virtual ~OnePointList() { point_->Release(); }

  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IEnumConnectionPoints) {
      *object = static_cast<IEnumConnectionPoints*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references_)); }
  STDMETHODIMP_(ULONG) Release() override {
    const LONG left = InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

  STDMETHODIMP Next(ULONG count, IConnectionPoint** points, ULONG* fetched) override {
    if (points == nullptr || (count > 1 && fetched == nullptr)) return E_POINTER;
    ULONG given = 0;
    if (count > 0 && position_ == 0) {
      points[0] = point_;
      point_->AddRef();
      position_ = 1;
      given = 1;
    }
    if (fetched != nullptr) *fetched = given;
    // Next(3) from position 0 gives one point, and 1 != 3 makes S_FALSE; Next(0) gives none and
    // still returns S_OK.
    return given == count ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG count) override {
    // From position 0, Skip(1) reaches the end with S_OK, while Skip(2) is cut to position 1 and
    // returns S_FALSE.
    const bool all = position_ + count <= 1;
    position_ = position_ + count > 1 ? 1 : position_ + count;
    return all ? S_OK : S_FALSE;
  }
  STDMETHODIMP Reset() override {
    position_ = 0;
    return S_OK;
  }
  STDMETHODIMP Clone(IEnumConnectionPoints** copy) override {
    if (copy == nullptr) return E_POINTER;
    *copy = EnumerateOnePoint(point_, position_);
    return *copy != nullptr ? S_OK : E_OUTOFMEMORY;
  }

 private:
  IConnectionPoint* point_;
  ULONG position_;
  LONG references_ = 1;
};

}  // namespace

IEnumConnectionPoints* EnumerateOnePoint(IConnectionPoint* point, ULONG position) {
  return new (std::nothrow) OnePointList(point, position);
}

}  // namespace kolvane::com
