// The IUnknown of a heap object of this module that answers one interface (and IUnknown):
// a reference count that starts at 1 and deletes the object with its last reference, and a
// use of the module while the object lives, so that the module is not unloaded under it.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include "com/com_module.h"

namespace kolvane::com {

template <class Interface>
class ComObject : public Interface {
 public:
  ComObject() = default;
  virtual ~ComObject() = default;
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == __uuidof(Interface)) {
      *object = static_cast<Interface*>(this);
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

 private:
  ModuleUse use_;
  LONG references_ = 1;
};

}  // namespace kolvane::com
