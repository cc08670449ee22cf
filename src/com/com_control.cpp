/*
 * Gives the control's server object its COM identity, lifetime and IDispatch face. A call from a
 * host enters Invoke, which puts the arguments into call order, converts them to the server's
 * Variant, asks the property sinks where a saved property is about to change, runs the server and
 * converts the outcome back to VARIANT, HRESULT and EXCEPINFO. The type information may be
 * missing, and name lookup then falls back on the server's own table; the server itself may not,
 * so Create gives out no control without one. The connection points are members and live exactly
 * as long as the control.
 */
#include "com/com_control.h"

#include <new>
#include <vector>

#include "automation/dispatch_call.h"
#include "com/com_variant.h"
#include "com/snapshot_enumerator.h"
#include "control/control_identifiers.h"
#include "kolvane/KolvaneCtrl.h"

namespace kolvane::com {

namespace {

const GUID DiidDispatch = ToGuid(IidDKolvane);
const GUID DiidEvents = ToGuid(IidDKolvaneEvents);
const GUID Clsid = ToGuid(ClsidKolvane);

// The control's value types are the automation VARTYPEs of the same name.
static_assert(static_cast<VARTYPE>(VarType::Long) == VT_I4 &&
              static_cast<VARTYPE>(VarType::Double) == VT_R8 &&
              static_cast<VARTYPE>(VarType::Date) == VT_DATE &&
              static_cast<VARTYPE>(VarType::Text) == VT_BSTR &&
              static_cast<VARTYPE>(VarType::Boolean) == VT_BOOL);

// An object (or a reference to one) whose default property stands for it.
bool IsObject(const VARIANT& value) {
  // One level of VT_VARIANT by reference is looked through. Null object pointers answer false, so
  // Invoke passes them to FromVariant as they are instead of asking them for a default property.
  const VARIANT* v = &value;
  if (V_VT(v) == (VT_VARIANT | VT_BYREF) && V_VARIANTREF(v) != nullptr) v = V_VARIANTREF(v);
  if (V_VT(v) == VT_DISPATCH) return V_DISPATCH(v) != nullptr;
  if (V_VT(v) == (VT_DISPATCH | VT_BYREF)) return V_DISPATCHREF(v) != nullptr && *V_DISPATCHREF(v) != nullptr;
  return false;
}

// The properties a form saves: what a property browser shows and a container's sinks hear of.
bool IsPersistentProperty(DISPID id) {
  return id == dispid::Password || id == dispid::ProcessSubfolders || id == dispid::PreservePaths ||
         id == dispid::BasePath || id == dispid::CompressionLevel;
}

// A change that the container refused: error 383, as a property that cannot be set now.
HRESULT RefuseEdit(EXCEPINFO* exception) {
  // The low word 0x17F is 383, and 0x800A marks a failure of the control facility, the form in
  // which Basic hosts expect their error numbers.
  ExceptionInfo error;
  error.code = static_cast<Scode>(0x800A017F);
  error.description = u"The container does not allow this property to change now";
  error.source = u"KOLVANE";
  ReportException(error, DiidDispatch, exception);
  return DISP_E_EXCEPTION;
}

// Translates the server's dispatch codes to the Windows ones; any other code, success included,
// passes through with its value kept.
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
  // Release rather than delete: the count starts at 1, so this runs the destructor, which copes
  // with members that were never set.
  if (!control->server_) {
    control->Release();
    return nullptr;
  }
  return control;
}

ComControl::ComControl() : events_(*this), propertyNotify_(*this) {
  // No exception may leave through a COM entry point, so a failed creation is recorded as an empty
  // server_, which Create checks.
  try {
    server_ = std::static_pointer_cast<ControlServerObject>(ControlServerObject::Create());
  } catch (...) {
    server_.reset();
  }
  typeInfo_ = TypeInfoOf(DiidDispatch);
}

ComControl::~ComControl() {
  if (typeInfo_ != nullptr) typeInfo_->Release();
  if (viewSink_ != nullptr) viewSink_->Release();
  if (inPlaceSite_ != nullptr) inPlaceSite_->Release();
  if (clientSite_ != nullptr) clientSite_->Release();
  if (adviseHolder_ != nullptr) adviseHolder_->Release();
  if (frame_ != nullptr) frame_->Release();
  if (document_ != nullptr) document_->Release();
  if (storage_ != nullptr) storage_->Release();
}

// The interfaces share one object but have different addresses, so each needs its own cast.
// IUnknown must give the same pointer on every call, since COM compares it for identity; here it
// is the IDispatch one. IPersist is inherited along three paths, and the property bag's is the one
// chosen. A new base class is invisible to hosts until it has a branch here.
STDMETHODIMP ComControl::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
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
  else if (iid == IID_IPersistStorage)
    *object = static_cast<IPersistStorage*>(this);
  else if (iid == IID_IPersist)
    *object = static_cast<IPersistPropertyBag*>(this);
  else if (iid == IID_IViewObject || iid == IID_IViewObject2 || iid == IID_IViewObjectEx)
    *object = static_cast<IViewObjectEx*>(this);
  else if (iid == IID_IOleObject)
    *object = static_cast<IOleObject*>(this);
  else if (iid == IID_IOleControl)
    *object = static_cast<IOleControl*>(this);
  else if (iid == IID_IOleInPlaceObject || iid == IID_IOleInPlaceObjectWindowless ||
           iid == IID_IOleWindow)
    *object = static_cast<IOleInPlaceObjectWindowless*>(this);
  else if (iid == IID_IOleInPlaceActiveObject)
    *object = static_cast<IOleInPlaceActiveObject*>(this);
  else if (iid == IID_IQuickActivate)
    *object = static_cast<IQuickActivate*>(this);
  else if (iid == IID_IPointerInactive)
    *object = static_cast<IPointerInactive*>(this);
  else if (iid == IID_ISpecifyPropertyPages)
    *object = static_cast<ISpecifyPropertyPages*>(this);
  else if (iid == IID_IObjectSafety)
    *object = static_cast<IObjectSafety*>(this);
  if (*object == nullptr) return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) ComControl::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&references_)); }

STDMETHODIMP_(ULONG) ComControl::Release() {
  // The count is kept in a local because references_ is gone after the delete.
  const LONG left = InterlockedDecrement(&references_);
  if (left == 0) delete this;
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
  // The caller gets a reference of its own; the one in typeInfo_ stays until the destructor.
  typeInfo_->AddRef();
  *info = typeInfo_;
  return S_OK;
}

// names[0] is the member and the rest are its parameters. The numbers given out for parameters are
// those that Invoke accepts in rgdispidNamedArgs.
STDMETHODIMP ComControl::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID,
                                       DISPID* ids) {
  if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  if (names == nullptr || ids == nullptr || count == 0) return E_INVALIDARG;
  if (typeInfo_ != nullptr) return typeInfo_->GetIDsOfNames(names, count, ids);
  // Without the type library the dispatch table answers: the member's DISPID, then each
  // parameter's index.
  for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  DispId id = DispIdUnknown;
  if (Failed(server_->GetIdOfName(reinterpret_cast<const char16_t*>(names[0]), &id)))
    return DISP_E_UNKNOWNNAME;
  ids[0] = id;
  const MemberDescription* member = server_->GetTypeInfo()->FindById(id);
  HRESULT outcome = S_OK;
  // An unknown parameter does not stop the loop, so the others are still resolved. For a member
  // with parameters a and b, asking for b and then zz gives 1 and DISPID_UNKNOWN, with
  // DISP_E_UNKNOWNNAME as the result.
  for (UINT i = 1; i < count; ++i) {
    const int parameter =
        member == nullptr || names[i] == nullptr
            ? -1
            : FindParameter(*member, reinterpret_cast<const char16_t*>(names[i]));
    if (parameter < 0) outcome = DISP_E_UNKNOWNNAME;
    else ids[i] = parameter;
  }
  return outcome;
}

STDMETHODIMP ComControl::Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* parameters,
                                VARIANT* result, EXCEPINFO* exception, UINT* argumentError) {
  if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  // A null parameter block counts as a call without arguments.
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  if (parameters == nullptr) parameters = &none;
  // rgvarg holds the named arguments first (in rgdispidNamedArgs' order), then the positional
  // ones last first. A property put's value is named DISPID_PROPERTYPUT and is its only
  // argument; any other name is a parameter's index, as GetIDsOfNames hands it out.
  const UINT count = parameters->cArgs;
  const UINT namedCount = parameters->cNamedArgs;
  // Rules out more named arguments than arguments, which would make the unsigned count -
  // namedCount below wrap around.
  if (namedCount > count || (namedCount != 0 && parameters->rgdispidNamedArgs == nullptr))
    return E_INVALIDARG;
  const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
  std::vector<UINT> positions(count);  // each argument's place in rgvarg, in call order
  // Null for an unknown id. A call without named arguments still goes on, and the server decides
  // what to answer.
  const MemberDescription* member = server_->GetTypeInfo()->FindById(id);
  if (namedCount == 1 && put && parameters->rgdispidNamedArgs[0] == DISPID_PROPERTYPUT) {
    // With three arguments the positions are 2, 1, 0; the put value, at rgvarg[0], thus comes last
    // in call order.
    for (UINT i = 0; i < count; ++i) positions[i] = count - 1 - i;
  } else if (namedCount != 0) {
    if (member == nullptr || put) return DISP_E_NONAMEDARGS;
    std::vector<int> named(parameters->rgdispidNamedArgs,
                           parameters->rgdispidNamedArgs + namedCount);
    std::vector<size_t> sources;
    uint32_t problem = 0;
    const Scode placed = PlaceArguments(*member, count - namedCount, named, &sources, &problem);
    if (placed == DispParamNotFound) {
      if (argumentError != nullptr) *argumentError = problem;
      return DISP_E_PARAMNOTFOUND;
    }
    if (placed == DispParamNotOptional) return DISP_E_PARAMNOTOPTIONAL;
    if (Failed(placed)) return ComResult(placed);
    positions.resize(sources.size());
    for (size_t p = 0; p < sources.size(); ++p) {
      const size_t source = sources[p];
      // Sources number the positional arguments first, in call order, then the named ones. With
      // two positional and one named argument, rgvarg is {named, second, first}: sources 0 and 1
      // become positions 2 and 1, and source 2 becomes 2 - 2 = 0.
      positions[p] = source < count - namedCount
                         ? static_cast<UINT>(count - 1 - source)
                         : static_cast<UINT>(source - (count - namedCount));
    }
  } else {
    for (UINT i = 0; i < count; ++i) positions[i] = count - 1 - i;
  }
  std::vector<Variant> arguments(positions.size());
  for (size_t i = 0; i < positions.size(); ++i) {
    const VARIANT& given = parameters->rgvarg[positions[i]];
    // An object stands for its default property's value (a File for its path), which
    // VariantChangeType reads, where the parameter takes a plain value.
    VARIANT value;
    // Must come before any use, as VariantClear below runs even when nothing was put into the
    // value.
    VariantInit(&value);
    const VARIANT* source = &given;
    // The type the server expects here: the property's own type for a put, otherwise that of the
    // parameter. Variant means no conversion, and also stands in for an unknown member or an
    // argument beyond the declared parameters.
    const VarType wanted = member == nullptr ? VarType::Variant
                           : put             ? member->result
                           : i < member->parameters.size() ? member->parameters[i].type
                                                           : VarType::Variant;
    if (IsObject(given) && wanted != VarType::Variant) {
      // The cast of the type is valid because of the static_assert at the top, which ties VarType
      // to VARTYPE.
      const HRESULT changed = VariantChangeType(&value, const_cast<VARIANT*>(&given), 0,
                                              static_cast<VARTYPE>(wanted));
      if (FAILED(changed)) {
        // Callers expect the index in rgvarg, not the place in call order, hence the lookup in
        // positions here and below.
        if (argumentError != nullptr) *argumentError = positions[i];
        return DISP_E_TYPEMISMATCH;
      }
      source = &value;
    }
    const HRESULT converted = FromVariant(*source, &arguments[i]);
    VariantClear(&value);
    if (FAILED(converted)) {
      if (argumentError != nullptr) *argumentError = positions[i];
      return converted;
    }
  }
  // An event handler or a container's sink may release the host's last reference while the
  // call runs.
  AddRef();
  // A persistent property changes only when no container's sink refuses it, and the sinks
  // are told once it has changed.
  const bool notified = put && IsPersistentProperty(id);
  // Asked after the arguments have been converted, so the sinks are not troubled by a put that
  // fails on its value. From the AddRef on, every return needs its Release.
  if (notified && !propertyNotify_.RequestEdit(id)) {
    const HRESULT refused = RefuseEdit(exception);
    Release();
    return refused;
  }
  Variant value;
  ExceptionInfo error;
  uint32_t badArgument = 0;
  // Without a result pointer the server is told that no value is wanted.
  const Scode status = server_->Invoke(id, flags, arguments, result ? &value : nullptr, &error,
                                       &badArgument);
  // ToVariant can still turn a successful call into a failure below; the change notice goes by
  // status, since the property has changed either way.
  HRESULT outcome = ComResult(status);
  if (status == DispException) {
    ReportException(error, DiidDispatch, exception);
  } else if ((status == DispTypeMismatch || status == DispOverflow) && argumentError != nullptr &&
             badArgument < positions.size()) {
    *argumentError = positions[badArgument];
  } else if (Succeeded(status) && result != nullptr) {
    outcome = ToVariant(value, result);
  }
  // Before Release, which may destroy the control and propertyNotify_ with it.
  if (notified && Succeeded(status)) propertyNotify_.Changed(id);
  Release();
  return outcome;
}

STDMETHODIMP ComControl::InterfaceSupportsErrorInfo(REFIID iid) {
  // Tells hosts that error objects left by a failed call belong to these interfaces.
  return iid == DiidDispatch || iid == IID_IDispatch ? S_OK : S_FALSE;
}

STDMETHODIMP ComControl::GetClassInfo(ITypeInfo** info) {
  // TypeInfoOf returns a reference that its caller owns, as the destructor's Release of typeInfo_
  // shows, so it is passed on without another AddRef.
  if (info == nullptr) return E_POINTER;
  *info = TypeInfoOf(Clsid);
  return *info != nullptr ? S_OK : TYPE_E_ELEMENTNOTFOUND;
}

STDMETHODIMP ComControl::GetGUID(DWORD kind, GUID* guid) {
  if (guid == nullptr) return E_POINTER;
  // Only the default event interface can be asked for; it is the same one that FindConnectionPoint
  // maps to events_.
  if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) return E_INVALIDARG;
  *guid = DiidEvents;
  return S_OK;
}

STDMETHODIMP ComControl::EnumConnectionPoints(IEnumConnectionPoints** points) {
  if (points == nullptr) return E_POINTER;
  IConnectionPoint* const both[] = {&events_, &propertyNotify_};
  *points = ConnectionPointEnumerator::Create(both);
  return *points != nullptr ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP ComControl::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
  if (point == nullptr) return E_POINTER;
  *point = nullptr;
  if (iid == DiidEvents) *point = &events_;
  else if (iid == IID_IPropertyNotifySink) *point = &propertyNotify_;
  else return CONNECT_E_NOCONNECTION;
  // The reference is taken on the control, because the point is a member of it and has no lifetime
  // of its own.
  AddRef();
  return S_OK;
}

// Zero in both masks means that no safety option is offered. The result still separates interfaces
// the control knows in this respect from the rest.
STDMETHODIMP ComControl::GetInterfaceSafetyOptions(REFIID iid, DWORD* supported,
                                                   DWORD* enabled) {
  if (supported == nullptr || enabled == nullptr) return E_POINTER;
  *supported = 0;
  *enabled = 0;
  return iid == IID_IDispatch || iid == DiidDispatch || iid == IID_IPersistPropertyBag ||
                 iid == IID_IPersistStreamInit || iid == IID_IPersistStorage
             ? S_OK
             : E_NOINTERFACE;
}

STDMETHODIMP ComControl::SetInterfaceSafetyOptions(REFIID iid, DWORD mask, DWORD enabled) {
  DWORD supported = 0, current = 0;
  // Reuses the query to turn away other interfaces first. After that, mask 1 with enabled 0 is
  // granted, while mask 1 with enabled 1 gives E_FAIL.
  const HRESULT known = GetInterfaceSafetyOptions(iid, &supported, &current);
  if (FAILED(known)) return known;
  // Asking for nothing is granted; asking to be marked safe is refused.
  return (mask & enabled) == 0 ? S_OK : E_FAIL;
}

}  // namespace kolvane::com
