// A host's event sink (a COM IDispatch connected through IConnectionPoint) as the control's
// automation layer sees a sink: each event arrives with the control's Variants, by-reference
// parameters as references, and is passed on as a COM Invoke with VT_BYREF arguments of the
// declared types, whose values are written back after the call.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include "kolvane/dispatch.h"

namespace kolvane::com {

class ComEventSink : public Dispatch {
 public:
  explicit ComEventSink(IDispatch* sink);  // takes a reference of its own
  ~ComEventSink() override;
  ComEventSink(const ComEventSink&) = delete;
  ComEventSink& operator=(const ComEventSink&) = delete;

  void* QueryInterface(const Guid& iid) override;
  Scode GetIdOfName(std::u16string_view name, DispId* id) override;
  Scode Invoke(DispId id, uint16_t kind, std::span<Variant> arguments, Variant* result,
               ExceptionInfo* exception, uint32_t* argumentError) override;
  const InterfaceDescription* GetTypeInfo() override { return nullptr; }

 private:
  IDispatch* sink_;
};

}  // namespace kolvane::com
