/*
 * Drives a COM control by member name and hears its events. A call turns the name into a DISPID
 * with GetIDsOfNames, lays the arguments out last first in a DISPPARAMS, invokes, and copies
 * status, value and exception details into a CallResult. Events travel the other way: the
 * control's connection point calls the sink, which restores declared order before running its
 * handler. The control must have been created before a call or Connect, and Disconnect ends what
 * Connect began.
 */
#include "com_host.h"

namespace kolvane::comhost {

std::wstring Value::Text() const {
  VARIANT text;
  VariantInit(&text);
  if (FAILED(VariantChangeType(&text, const_cast<VARIANT*>(&v), 0, VT_BSTR))) return L"<none>";
  // SysStringLen gives the stored length, so text with embedded NULs is copied whole.
  std::wstring result(V_BSTR(&text), SysStringLen(V_BSTR(&text)));
  VariantClear(&text);
  return result;
}

// -999999 stands for a value that cannot become a number, so a failed conversion never looks like
// the usual 0 result.
long Value::Long() const {
  VARIANT number;
  VariantInit(&number);
  if (FAILED(VariantChangeType(&number, const_cast<VARIANT*>(&v), 0, VT_I4))) return -999999;
  return V_I4(&number);
}

Control::Control() {
  CLSID clsid;
  // A failure here or in CoCreateInstance leaves dispatch_ null, which created() reports.
  if (FAILED(CLSIDFromProgID(L"KOLVANE.KolvaneCtrl.1", &clsid))) return;
  if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                              reinterpret_cast<void**>(&dispatch_))))
    dispatch_ = nullptr;
}

Control::~Control() {
  if (dispatch_ != nullptr) dispatch_->Release();
}

CallResult Control::Call(const wchar_t* name, std::vector<Value> arguments) {
  // Both flags are passed because a name alone does not tell a method from a property with
  // arguments.
  return Invoke(name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, std::move(arguments));
}

CallResult Control::Put(const wchar_t* name, Value value) {
  return Invoke(name, DISPATCH_PROPERTYPUT, {std::move(value)});
}

CallResult Control::CallNamed(const wchar_t* name, std::vector<Value> positional,
                              std::vector<std::pair<std::wstring, Value>> named) {
  CallResult result;
  std::vector<LPOLESTR> names{const_cast<LPOLESTR>(name)};
  for (auto& [parameter, value] : named) names.push_back(parameter.data());
  // ids[0] receives the member's DISPID and the rest the parameters', in the order of `named`.
  std::vector<DISPID> ids(names.size(), DISPID_UNKNOWN);
  result.status = dispatch_->GetIDsOfNames(IID_NULL, names.data(), static_cast<UINT>(names.size()),
                                           LOCALE_USER_DEFAULT, ids.data());
  if (FAILED(result.status)) return result;
  // rgvarg: the named arguments first, in rgdispidNamedArgs' order, then the positional ones
  // last first.
  std::vector<VARIANT> arguments;
  // These are shallow copies: the Value objects still own the strings and objects, so the array
  // must not be cleared.
  for (auto& [parameter, value] : named) arguments.push_back(value.v);
  for (auto it = positional.rbegin(); it != positional.rend(); ++it) arguments.push_back(it->v);
  // Skipping ids[0] lines the DISPIDs up with the front of the array. With positional P and named
  // A, B it is {A, B, P}, with two named.
  DISPPARAMS parameters{arguments.data(), ids.data() + 1, static_cast<UINT>(arguments.size()),
                        static_cast<UINT>(named.size())};
  EXCEPINFO exception{};
  UINT argumentError = 0;
  result.status = dispatch_->Invoke(ids[0], IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                                    &parameters, &result.value.v, &exception, &argumentError);
  result.code = result.status == DISP_E_EXCEPTION ? exception.scode : 0;
  if (exception.bstrDescription) result.description = exception.bstrDescription;
  SysFreeString(exception.bstrDescription);
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrHelpFile);
  return result;
}

CallResult Control::Invoke(const wchar_t* name, WORD flags, std::vector<Value> arguments) {
  CallResult result;
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  result.status = dispatch_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(result.status)) return result;
  std::vector<VARIANT> reversed;
  for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) reversed.push_back(it->v);
  DISPID putId = DISPID_PROPERTYPUT;
  DISPPARAMS parameters{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
  // Automation requires the new value of a property put to be a named argument with
  // DISPID_PROPERTYPUT.
  if (flags == DISPATCH_PROPERTYPUT) {
    parameters.rgdispidNamedArgs = &putId;
    parameters.cNamedArgs = 1;
  }
  EXCEPINFO exception{};
  UINT argumentError = 0;
  result.status = dispatch_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &parameters,
                                    &result.value.v, &exception, &argumentError);
  if (result.status == DISP_E_EXCEPTION) {
    result.code = exception.scode;
    if (exception.bstrDescription) result.description = exception.bstrDescription;
    if (exception.bstrSource) result.source = exception.bstrSource;
  }
  // SysFreeString accepts null, so strings the callee did not fill need no test.
  SysFreeString(exception.bstrDescription);
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrHelpFile);
  return result;
}

STDMETHODIMP Sink::QueryInterface(REFIID iid, void** object) {
  if (iid == IID_IUnknown || iid == IID_IDispatch) {
    *object = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP Sink::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* parameters, VARIANT*,
                          EXCEPINFO*, UINT*) {
  std::vector<VARIANT*> arguments;
  // rgvarg holds the last argument first. Counting down from cArgs restores declared order, and
  // testing before subtracting keeps the unsigned index from wrapping.
  for (UINT i = parameters->cArgs; i > 0; --i) arguments.push_back(&parameters->rgvarg[i - 1]);
  handler_(id, arguments);
  return S_OK;
}

bool Sink::Connect(const Control& control) {
  IConnectionPointContainer* container =
      control.As<IConnectionPointContainer>(IID_IConnectionPointContainer);
  if (container == nullptr) return false;
  IProvideClassInfo2* classInfo = control.As<IProvideClassInfo2>(IID_IProvideClassInfo2);
  GUID events{};
  // The control itself names its default event interface, so no event IID is built in here.
  const bool known = classInfo != nullptr &&
                     SUCCEEDED(classInfo->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &events));
  if (classInfo != nullptr) classInfo->Release();
  const bool found = known && SUCCEEDED(container->FindConnectionPoint(events, &point_));
  container->Release();
  return found && SUCCEEDED(point_->Advise(static_cast<IDispatch*>(this), &cookie_));
}

void Sink::Disconnect() {
  // Disconnect clears point_ at its end, so a second call does nothing.
  if (point_ == nullptr) return;
  point_->Unadvise(cookie_);
  point_->Release();
  point_ = nullptr;
}

std::wstring ArgumentText(const VARIANT* argument) {
  if (V_VT(argument) == (VT_BSTR | VT_BYREF))
    return *V_BSTRREF(argument) ? std::wstring(*V_BSTRREF(argument)) : std::wstring();
  if (V_VT(argument) == VT_BSTR) return V_BSTR(argument) ? V_BSTR(argument) : L"";
  // Other types come back as their type number, such as "<5>" for VT_R8, which shows up in a
  // failed comparison.
  return L"<" + std::to_wstring(V_VT(argument)) + L">";
}

long ArgumentLong(const VARIANT* argument) {
  if (V_VT(argument) == (VT_I4 | VT_BYREF)) return *V_I4REF(argument);
  if (V_VT(argument) == VT_I4) return V_I4(argument);
  return -999999;
}

}  // namespace kolvane::comhost
