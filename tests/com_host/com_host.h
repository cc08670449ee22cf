// A small Windows host for KOLVANE.OCX: creates the registered control with CoCreateInstance,
// calls it through IDispatch by name, and records the events that reach a sink connected
// through IConnectionPoint.
#pragma once

#include <windows.h>
#include <ocidl.h>
#include <oleauto.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kolvane::comhost {

// A VARIANT that clears itself.
struct Value {
  VARIANT v;
  Value() { VariantInit(&v); }
  explicit Value(long number) : Value() { V_VT(&v) = VT_I4; V_I4(&v) = number; }
  explicit Value(const wchar_t* text) : Value() { V_VT(&v) = VT_BSTR; V_BSTR(&v) = SysAllocString(text); }
  explicit Value(double date, bool) : Value() { V_VT(&v) = VT_DATE; V_DATE(&v) = date; }
  explicit Value(IDispatch* object) : Value() {
    V_VT(&v) = VT_DISPATCH;
    V_DISPATCH(&v) = object;
    object->AddRef();
  }
  Value(const Value& other) : Value() { VariantCopy(&v, const_cast<VARIANT*>(&other.v)); }
  Value& operator=(const Value& other) { VariantCopy(&v, const_cast<VARIANT*>(&other.v)); return *this; }
  ~Value() { VariantClear(&v); }
  std::wstring Text() const;
  long Long() const;
};

// The result of one call by name: the HRESULT, the value, and the exception information.
struct CallResult {
  HRESULT status = S_OK;
  Value value;
  long code = 0;
  std::wstring description, source;
};

class Control {
 public:
  Control();  // CoCreateInstance of "KOLVANE.KolvaneCtrl.1"
  ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;
  bool created() const { return dispatch_ != nullptr; }
  IDispatch* dispatch() const { return dispatch_; }

  CallResult Call(const wchar_t* name, std::vector<Value> arguments = {});
  CallResult Get(const wchar_t* name) { return Invoke(name, DISPATCH_PROPERTYGET, {}); }
  CallResult Put(const wchar_t* name, Value value);
  // A call with `positional` arguments and then `named` ones, as VBA's `Name:=value` makes it:
  // the names after the member's go through GetIDsOfNames.
  CallResult CallNamed(const wchar_t* name, std::vector<Value> positional,
                       std::vector<std::pair<std::wstring, Value>> named);
  template <class Interface>
  Interface* As(REFIID iid) const {
    Interface* result = nullptr;
    dispatch_->QueryInterface(iid, reinterpret_cast<void**>(&result));
    return result;
  }

 private:
  CallResult Invoke(const wchar_t* name, WORD flags, std::vector<Value> arguments);
  IDispatch* dispatch_ = nullptr;
};

// An event sink: each event arrives with its DISPID and its arguments in declared order
// (by-reference ones as VT_BYREF VARIANTs, which the handler may change).
class Sink : public IDispatch {
 public:
  using Handler = std::function<void(DISPID event, std::vector<VARIANT*>& arguments)>;
  explicit Sink(Handler handler) : handler_(std::move(handler)) {}
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
  STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
  STDMETHODIMP_(ULONG) Release() override { return --references_; }  // lives on the stack
  STDMETHODIMP GetTypeInfoCount(UINT* count) override { *count = 0; return S_OK; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* parameters, VARIANT*,
                      EXCEPINFO*, UINT*) override;
  // Connects to `control`'s event interface; false when that fails.
  bool Connect(const Control& control);
  void Disconnect();
  ULONG references() const { return references_; }
  DWORD cookie() const { return cookie_; }

 private:
  Handler handler_;
  ULONG references_ = 1;
  IConnectionPoint* point_ = nullptr;
  DWORD cookie_ = 0;
};

// Text of a by-reference or plain argument.
std::wstring ArgumentText(const VARIANT* argument);
long ArgumentLong(const VARIANT* argument);

}  // namespace kolvane::comhost
