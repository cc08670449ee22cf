// The class factory and the module's entry points DllGetClassObject and DllCanUnloadNow.
#include <new>

#include "com/about_dialog.h"
#include "com/com_control.h"
#include "com/com_object.h"
#include "com/property_page.h"
#include "control/control_identifiers.h"

namespace kolvane::com {

namespace {

// Create hands over one reference and QueryInterface adds the caller's. Releasing the first leaves
// the caller as sole owner, or destroys the control when the interface is not supported.
HRESULT CreateControl(REFIID iid, void** object) {
  InstallAboutDialog();
  ComControl* control = ComControl::Create();
  if (control == nullptr) return E_OUTOFMEMORY;
  const HRESULT result = control->QueryInterface(iid, object);
  control->Release();
  return result;
}

// The factory of the control's class or of its property page's.
class ClassFactory final : public ComObject<IClassFactory> {
 public:
  using Creator = HRESULT (*)(REFIID iid, void** object);
  explicit ClassFactory(Creator creator) : creator_(creator) {}

  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // An outer object is refused whatever iid it asks for, since the control's IUnknown does not
    // delegate to one.
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    return creator_(iid, object);
  }

  STDMETHODIMP LockServer(BOOL lock) override {
    // Each TRUE must be paired with a FALSE, or the lock is never given back.
    lock ? LockModule() : UnlockModule();
    return S_OK;
  }

 private:
  Creator creator_;
};

}  // namespace

}  // namespace kolvane::com

// One factory class serves both class IDs; only the creator function differs. The factory is made
// anew for each call, and its first reference is dropped once the caller has its own.
extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  using namespace kolvane::com;
  ClassFactory::Creator creator = nullptr;
  if (clsid == ToGuid(kolvane::ClsidKolvane)) creator = CreateControl;
  else if (clsid == PropertyPageClsid()) creator = CreatePropertyPage;
  else return CLASS_E_CLASSNOTAVAILABLE;
  auto* factory = new (std::nothrow) ClassFactory(creator);
  if (factory == nullptr) return E_OUTOFMEMORY;
  const HRESULT result = factory->QueryInterface(iid, object);
  factory->Release();
  return result;
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() {
  // S_FALSE keeps the DLL loaded while the module is in use.
  return kolvane::com::ModuleInUse() ? S_FALSE : S_OK;
}
