// The class factory and the module's entry points DllGetClassObject and DllCanUnloadNow.
#include <new>

#include "com/about_dialog.h"
#include "com/com_control.h"
#include "com/com_object.h"
#include "control/control_identifiers.h"

namespace kolvane::com {

namespace {

// Hands out new ComControl objects; DllGetClassObject makes a factory for each request that names
// the control's class.
class ClassFactory final : public ComObject<IClassFactory> {
 public:
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // ComControl counts its own references and answers its own queries without an outer object, so
    // it cannot be aggregated.
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    InstallAboutDialog();
    ComControl* control = ComControl::Create();
    if (control == nullptr) return E_OUTOFMEMORY;
    const HRESULT result = control->QueryInterface(iid, object);
    // Gives up the reference from Create. After a successful query the caller's reference keeps
    // the control alive; after a failed one this call deletes it.
    control->Release();
    return result;
  }

  STDMETHODIMP LockServer(BOOL lock) override {
    lock ? LockModule() : UnlockModule();
    return S_OK;
  }
};

}  // namespace

}  // namespace kolvane::com

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (clsid != kolvane::com::ToGuid(kolvane::ClsidKolvane)) return CLASS_E_CLASSNOTAVAILABLE;
  auto* factory = new (std::nothrow) kolvane::com::ClassFactory();
  if (factory == nullptr) return E_OUTOFMEMORY;
  const HRESULT result = factory->QueryInterface(iid, object);
  // As in CreateInstance, only the reference obtained by the query is left to the caller.
  factory->Release();
  return result;
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() {
  return kolvane::com::ModuleInUse() ? S_FALSE : S_OK;
}
