/*
 * Translates between COM's calling conventions and the control's server object, which does the
 * actual work. Invoke converts the arguments to the control's own variants, calls the server and
 * converts the value or the error back. The type information is loaded once in the constructor and
 * may be missing; name lookup then falls back to the server's dispatch table. One reference count
 * serves all the interfaces, and the connection point for events is a member that shares the
 * control's lifetime.
 */
#include "com/com_control.h"

#include <new>
#include <vector>

#include "com/com_variant.h"
#include "com/snapshot_enumerator.h"
#include "control/control_identifiers.h"

namespace kolvane::com {

namespace {

const GUID DiidDispatch = ToGuid(IidDKolvane);
const GUID DiidEvents = ToGuid(IidDKolvaneEvents);
const GUID Clsid = ToGuid(ClsidKolvane);

// Codes that are not listed keep their numeric value.
HRESULT ComResult(Scode code) {
  switch (code) {
    case DispMemberNotFound: return DISP_E_MEMBERNOTFOUND;
    case DispTypeMismatch: return DISP_E_TYPEMISMATCH;
    case DispOverflow: return DISP_E_OVERFLOW;
    case DispBadParamCount: return DISP_E_BADPARAMCOUNT;
    case DispException: return DISP_E_EXCEPTION;
    default: return static_cast<HRESULT>(code);
  }
}

}  // namespace

ComControl* ComControl::Create() {
  ComControl* control = new (std::nothrow) ComControl();
  if (control == nullptr) return nullptr;
  // The constructor reports a failed server only by leaving server_ empty, so the check belongs
  // here. Release takes the count from 1 to 0 and deletes the object.
  if (!control->server_) {
    control->Release();
    return nullptr;
  }
  return control;
}

ComControl::ComControl() : events_(*this) {
  // An exception must not travel on through CreateInstance to a COM host, which expects an
  // HRESULT.
  try {
    server_ = std::static_pointer_cast<ControlServerObject>(ControlServerObject::Create());
  } catch (...) {
    server_.reset();
  }
  typeInfo_ = TypeInfoOf(DiidDispatch);
}

// These raw pointers each hold a reference and may be null; the other members clean up after
// themselves.
ComControl::~ComControl() {
  if (typeInfo_ != nullptr) typeInfo_->Release();
  if (viewSink_ != nullptr) viewSink_->Release();
  if (inPlaceSite_ != nullptr) inPlaceSite_->Release();
  if (clientSite_ != nullptr) clientSite_->Release();
  if (adviseHolder_ != nullptr) adviseHolder_->Release();
}

STDMETHODIMP ComControl::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  // IUnknown must give the same pointer on each query, since COM compares it to identify an
  // object, so it is always taken from the IDispatch base. The casts matter throughout: each base
  // has its own address, and a plain conversion of this to void* would give the wrong table.
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == DiidDispatch)
    *object = static_cast<IDispatch*>(this);
  else if (iid == IID_ISupportErrorInfo)
    *object = static_cast<ISupportErrorInfo*>(this);
  else if (iid == IID_IProvideClassInfo || iid == IID_IProvideClassInfo2)
    *object = static_cast<IProvideClassInfo2*>(this);
  else if (iid == IID_IConnectionPointContainer)
    *object = static_cast<IConnectionPointContainer*>(this);
  else if (iid == IID_IPersistPropertyBag)
    *object = static_cast<IPersistPropertyBag*>(this);
  else if (iid == IID_IPersistStreamInit)
    *object = static_cast<IPersistStreamInit*>(this);
  else if (iid == IID_IPersist)
    *object = static_cast<IPersistPropertyBag*>(this);
  else if (iid == IID_IViewObject || iid == IID_IViewObject2)
    *object = static_cast<IViewObject2*>(this);
  else if (iid == IID_IOleObject)
    *object = static_cast<IOleObject*>(this);
  else if (iid == IID_IOleControl)
    *object = static_cast<IOleControl*>(this);
  else if (iid == IID_IOleInPlaceObject || iid == IID_IOleWindow)
    *object = static_cast<IOleInPlaceObject*>(this);
  if (*object == nullptr) return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) ComControl::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&references_)); }

STDMETHODIMP_(ULONG) ComControl::Release() {
  const LONG left = InterlockedDecrement(&references_);
  if (left == 0) delete this;
  // Uses the local copy, because the members are gone after the delete.
  return static_cast<ULONG>(left);
}

STDMETHODIMP ComControl::GetTypeInfoCount(UINT* count) {
  if (count == nullptr) return E_POINTER;
  *count = typeInfo_ != nullptr ? 1 : 0;
  return S_OK;
}

STDMETHODIMP ComControl::GetTypeInfo(UINT index, LCID, ITypeInfo** info) {
  if (info == nullptr) return E_POINTER;
  *info = nullptr;
  if (index != 0) return DISP_E_BADINDEX;
  if (typeInfo_ == nullptr) return TYPE_E_ELEMENTNOTFOUND;
  // The cached pointer stays with the control, so the caller needs a reference of its own.
  typeInfo_->AddRef();
  *info = typeInfo_;
  return S_OK;
}

STDMETHODIMP ComControl::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID,
                                       DISPID* ids) {
  if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  if (names == nullptr || ids == nullptr || count == 0) return E_INVALIDARG;
  if (typeInfo_ != nullptr) return typeInfo_->GetIDsOfNames(names, count, ids);
  // Without the type library the dispatch table answers (member names only).
  for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  DispId id = DispIdUnknown;
  if (Failed(server_->GetIdOfName(reinterpret_cast<const char16_t*>(names[0]), &id)))
    return DISP_E_UNKNOWNNAME;
  ids[0] = id;
  // Names after the first are parameter names, which the table does not know. A request for two
  // names therefore fails even when ids[0] was found, and ids[1] stays DISPID_UNKNOWN.
  return count > 1 ? DISP_E_UNKNOWNNAME : S_OK;
}

STDMETHODIMP ComControl::Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* parameters,
                                VARIANT* result, EXCEPINFO* exception, UINT* argumentError) {
  if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  // A null parameter block is treated as a call without arguments, so the code below can read it
  // freely.
  if (parameters == nullptr) parameters = &none;
  // The one named argument a host may pass is the value of a property put.
  if (parameters->cNamedArgs > 1 ||
      (parameters->cNamedArgs == 1 &&
       ((flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) == 0 ||
        parameters->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)))
    return DISP_E_NONAMEDARGS;
  const UINT count = parameters->cArgs;
  std::vector<Variant> arguments(count);
  for (UINT i = 0; i < count; ++i) {
    // With three arguments, i = 0 reads rgvarg[2], so the vector ends up in call order. A failed
    // conversion reports position unchanged, as it is already COM's index, and may return at once
    // because the extra reference is not yet taken.
    const UINT position = count - 1 - i;  // COM passes the arguments last first
    const HRESULT converted = FromVariant(parameters->rgvarg[position], &arguments[i]);
    if (FAILED(converted)) {
      if (argumentError != nullptr) *argumentError = position;
      return converted;
    }
  }
  // An event handler may release the host's last reference while the call runs.
  AddRef();
  Variant value;
  ExceptionInfo error;
  uint32_t badArgument = 0;
  const Scode status = server_->Invoke(id, flags, arguments, result ? &value : nullptr, &error,
                                       &badArgument);
  // badArgument counts in call order and is turned back for the host: with three arguments, 0
  // becomes 2. An index outside the arguments is not reported.
  HRESULT outcome = ComResult(status);
  if (status == DispException) {
    ReportException(error, DiidDispatch, exception);
  } else if ((status == DispTypeMismatch || status == DispOverflow) && argumentError != nullptr &&
             badArgument < count) {
    *argumentError = count - 1 - badArgument;
  } else if (Succeeded(status) && result != nullptr) {
    // A result that cannot be converted turns a successful call into a failed one.
    outcome = ToVariant(value, result);
  }
  // This may delete the control, so nothing after it touches a member; outcome is a local.
  Release();
  return outcome;
}

STDMETHODIMP ComControl::InterfaceSupportsErrorInfo(REFIID iid) {
  return iid == DiidDispatch || iid == IID_IDispatch ? S_OK : S_FALSE;
}

STDMETHODIMP ComControl::GetClassInfo(ITypeInfo** info) {
  // The reference from TypeInfoOf passes straight to the caller, so no AddRef is needed, unlike in
  // GetTypeInfo.
  if (info == nullptr) return E_POINTER;
  *info = TypeInfoOf(Clsid);
  return *info != nullptr ? S_OK : TYPE_E_ELEMENTNOTFOUND;
}

STDMETHODIMP ComControl::GetGUID(DWORD kind, GUID* guid) {
  if (guid == nullptr) return E_POINTER;
  if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) return E_INVALIDARG;
  *guid = DiidEvents;
  return S_OK;
}

STDMETHODIMP ComControl::EnumConnectionPoints(IEnumConnectionPoints** points) {
  if (points == nullptr) return E_POINTER;
  IConnectionPoint* const onlyPoint = &events_;
  *points = ConnectionPointEnumerator::Create({&onlyPoint, 1});
  return *points != nullptr ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP ComControl::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
  if (point == nullptr) return E_POINTER;
  *point = nullptr;
  if (iid != DiidEvents) return CONNECT_E_NOCONNECTION;
  *point = &events_;
  // The connection point is part of the control, so the caller's reference is counted on the
  // control, which has to outlive its use.
  AddRef();
  return S_OK;
}

}  // namespace kolvane::com
