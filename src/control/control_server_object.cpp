/*
 * Presents one CKolvaneCtrl to an automation host. QueryInterface hands out the interface
 * pointers, and a call by name runs through GetIdOfName and then Invoke into the control. A sink
 * that the host connects is wrapped and registered with the control itself, so events need no
 * forwarding here. Load and Save share one exchange routine, which keeps the two property lists
 * the same, and the control's modified flag links them to IsDirty.
 */
#include "control/control_server_object.h"

#include <new>

#include "automation/event_sink_adapter.h"
#include "kolvane/control_dispatch.h"
#include "control/control_drawing.h"
#include "control/control_identifiers.h"

namespace kolvane {

namespace {
// The largest drawing a host may ask for, so that a wrong size fails instead of exhausting
// memory.
constexpr int32_t MaximumDrawingSide = 16384;
}  // namespace

std::shared_ptr<Dispatch> ControlServerObject::Create() {
  return std::make_shared<ControlServerObject>();
}

// Both callbacks use control_ through this. That holds because control_ is declared before
// events_, so it is built earlier and destroyed later.
ControlServerObject::ControlServerObject()
    : events_(
          IidDKolvaneEvents,
          [this](std::shared_ptr<Dispatch> sink) {
            return control_.Advise(std::make_shared<DispatchEventSink>(std::move(sink)));
          },
          [this](uint32_t cookie) { return control_.Unadvise(cookie); }) {}

// The casts matter: the bases lie at different addresses inside the object and void* drops the
// type, so the caller must cast back to exactly the interface it asked for. No reference is added.
void* ControlServerObject::QueryInterface(const Guid& iid) {
  if (iid == Dispatch::Iid || iid == IidDKolvane) return static_cast<Dispatch*>(this);
  if (iid == ProvideClassInfo::Iid) return static_cast<ProvideClassInfo*>(this);
  if (iid == ConnectionPointContainer::Iid) return static_cast<ConnectionPointContainer*>(this);
  if (iid == PersistPropertyBag::Iid) return static_cast<PersistPropertyBag*>(this);
  if (iid == ViewObject::Iid) return static_cast<ViewObject*>(this);
  if (iid == ControlUserInterface::Iid) return static_cast<ControlUserInterface*>(this);
  return nullptr;
}

Scode ControlServerObject::GetIdOfName(std::u16string_view name, DispId* id) {
  if (id == nullptr) return EPointer;
  const MemberDescription* member = KolvaneDispatchInterface().FindByName(name);
  *id = member ? member->id : DispIdUnknown;
  return member ? SOk : DispUnknownName;
}

Scode ControlServerObject::Invoke(DispId id, uint16_t kind, std::span<Variant> arguments,
                                  Variant* result, ExceptionInfo* exception,
                                  uint32_t* argumentError) {
  // An event handler may release the host's last reference while the call runs; the object
  // stays alive until the call returns.
  std::shared_ptr<ControlServerObject> keepAlive = weak_from_this().lock();
  return InvokeKolvane(control_, id, kind, arguments, result, exception, argumentError);
}

const InterfaceDescription* ControlServerObject::GetTypeInfo() { return &KolvaneDispatchInterface(); }
const InterfaceDescription* ControlServerObject::GetDefaultInterface() { return &KolvaneDispatchInterface(); }
const InterfaceDescription* ControlServerObject::GetEventInterface() { return &KolvaneEventInterface(); }

ConnectionPoint* ControlServerObject::FindConnectionPoint(const Guid& iid) {
  return iid == IidDKolvaneEvents ? &events_ : nullptr;
}

Scode ControlServerObject::InitNew() {
  control_.OnResetState();
  extent_ = ControlExtent();
  control_.SetModified(false);
  return SOk;
}

Scode ControlServerObject::Load(const PropertyBag& bag) {
  PropertyExchange exchange = PropertyExchange::Loading(bag);
  ControlAccess::ExchangeProperties(control_, extent_, exchange);
  control_.SetModified(false);
  return SOk;
}

Scode ControlServerObject::Save(PropertyBag& bag, bool clearDirty) {
  PropertyExchange exchange = PropertyExchange::Saving(bag);
  ControlAccess::ExchangeProperties(control_, extent_, exchange);
  if (clearDirty) control_.SetModified(false);
  return SOk;
}

// SFalse is also a success code, so a caller must compare with SOk instead of testing for failure.
Scode ControlServerObject::IsDirty() { return control_.IsModified() ? SOk : SFalse; }

Scode ControlServerObject::Draw(int32_t width, int32_t height, RgbaImage* image) {
  if (image == nullptr) return EPointer;
  // Sides within the limit can still ask for much memory (16384 by 16384 at four bytes a pixel is
  // 1 GiB), hence the catch below.
  if (width < 1 || height < 1 || width > MaximumDrawingSide || height > MaximumDrawingSide)
    return EInvalidArgument;
  try {
    *image = DrawControl(width, height);
  } catch (const std::bad_alloc&) {
    return EOutOfMemory;
  }
  return SOk;
}

// Runs inside the module, so it installs the module's own hook.
AboutBoxHook ControlServerObject::SetAboutBoxHook(AboutBoxHook hook) {
  // The qualified name is needed: a bare one would find this member and recurse.
  return kolvane::SetAboutBoxHook(std::move(hook));
}

}  // namespace kolvane
