// The control as a host meets it through CreateObject: one object that answers for the
// dispatch interface _DKolvane, its class information, the connection point of
// _DKolvaneEvents, property-bag persistence, drawing and the user-interface hooks, around one
// CKolvaneCtrl.
#pragma once

#include <memory>

#include "automation/connection_point.h"
#include "automation/module_server.h"
#include "control/control_access.h"
#include "kolvane/KolvaneCtrl.h"
#include "kolvane/control_user_interface.h"
#include "kolvane/dispatch.h"

namespace kolvane {

class ControlServerObject : public Dispatch,
                            public ProvideClassInfo,
                            public ConnectionPointContainer,
                            public PersistPropertyBag,
                            public ViewObject,
                            public ControlUserInterface,
                            public std::enable_shared_from_this<ControlServerObject> {
 public:
  // A new control, reset to its defaults.
  static std::shared_ptr<Dispatch> Create();
  ControlServerObject();

  void* QueryInterface(const Guid& iid) override;

  Scode GetIdOfName(std::u16string_view name, DispId* id) override;
  Scode Invoke(DispId id, uint16_t kind, std::span<Variant> arguments, Variant* result,
               ExceptionInfo* exception, uint32_t* argumentError) override;
  const InterfaceDescription* GetTypeInfo() override;

  const InterfaceDescription* GetDefaultInterface() override;
  const InterfaceDescription* GetEventInterface() override;

  ConnectionPoint* FindConnectionPoint(const Guid& iid) override;

  Scode InitNew() override;
  Scode Load(const PropertyBag& bag) override;
  Scode Save(PropertyBag& bag, bool clearDirty) override;
  Scode IsDirty() override;

  Scode Draw(int32_t width, int32_t height, RgbaImage* image) override;

  AboutBoxHook SetAboutBoxHook(AboutBoxHook hook) override;

  CKolvaneCtrl& control() { return control_; }

 private:
  ModuleReference moduleReference_;
  CKolvaneCtrl control_;
  ControlExtent extent_;
  EventConnectionPoint events_;
};

}  // namespace kolvane
