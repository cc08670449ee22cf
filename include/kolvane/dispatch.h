// The object model between a host and a component: identifiers, objects that answer for
// several interfaces, dispatch by name and DISPID, run-time type information, exception
// information, event connections, persistence, drawing and class factories.
//
// Objects are shared: a host holds a std::shared_ptr to what it creates. An interface
// obtained with QueryInterface lives as long as the object that gave it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kolvane/scodes.h"
#include "kolvane/types.h"
#include "kolvane/variant.h"

namespace kolvane {

class PropertyBag;
struct RgbaImage;

// A 128-bit identifier of a class, interface or type library.
struct Guid {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  uint8_t data4[8] = {};
  bool operator==(const Guid&) const = default;
};
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" with upper-case digits.
std::string GuidToString(const Guid& guid);
// Parses that form (either case, braces optional). false when malformed.
bool GuidFromString(std::string_view text, Guid* guid);

using DispId = int32_t;
inline constexpr DispId DispIdUnknown = -1;

// What a host asks of a member in Invoke; flags that may be combined (a script host asks
// for Method | PropertyGet when it cannot tell which one a name is).
enum InvokeKind : uint16_t {
  InvokeMethod = 1,
  InvokePropertyGet = 2,
  InvokePropertyPut = 4,
  InvokePropertyPutRef = 8,
};

// What a failed call tells its caller beyond the SCODE DispException.
struct ExceptionInfo {
  Scode code = 0;
  Text description;
  Text source;
  Text helpFile;
  uint32_t helpContext = 0;
};

// ---- Run-time type information -------------------------------------------------------------

struct ParameterDescription {
  std::string name;
  VarType type = VarType::Variant;
  bool byReference = false;
};

enum class MemberKind { Method, Property };

struct MemberDescription {
  DispId id = DispIdUnknown;
  std::string name;
  MemberKind kind = MemberKind::Method;
  std::vector<ParameterDescription> parameters;  // a property has none
  VarType result = VarType::Empty;               // Empty: no result (or a property's type)
  std::string resultTypeName;                    // an enumeration's name, else empty
};

struct InterfaceDescription {
  Guid iid;
  std::string name;
  std::string helpString;
  bool hidden = false;
  std::vector<MemberDescription> members;

  // The member with this DISPID or this name (ASCII case-insensitive), or nullptr.
  const MemberDescription* FindById(DispId id) const;
  const MemberDescription* FindByName(std::u16string_view name) const;
};

// ---- Interfaces ----------------------------------------------------------------------------

class Unknown {
 public:
  virtual ~Unknown() = default;
  // The object's implementation of the interface `iid`, or nullptr. It is valid as long as
  // the object lives.
  virtual void* QueryInterface(const Guid& iid) = 0;
};

template <class Interface>
Interface* QueryInterface(Unknown& object) {
  return static_cast<Interface*>(object.QueryInterface(Interface::Iid));
}

class Dispatch : public Unknown {
 public:
  static constexpr Guid Iid = {0x00020400, 0x0000, 0x0000,
                               {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
  // The DISPID of a member named `name` (ASCII case-insensitive). DispUnknownName and
  // DispIdUnknown when there is none.
  virtual Scode GetIdOfName(std::u16string_view name, DispId* id) = 0;
  // Calls member `id`. `arguments` are in parameter order (for a property put, the value is
  // the last one); by-reference variants may be written to. `result` may be nullptr. On
  // DispException, `exception` (if given) holds the error; on DispTypeMismatch and
  // DispOverflow, `argumentError` (if given) the index of the argument.
  virtual Scode Invoke(DispId id, uint16_t kind, std::span<Variant> arguments, Variant* result,
                       ExceptionInfo* exception, uint32_t* argumentError) = 0;
  // The dispatch interface's description, or nullptr when the object has none.
  virtual const InterfaceDescription* GetTypeInfo() = 0;
};

// What the class exposes: its default interface and its default event interface.
class ProvideClassInfo {
 public:
  static constexpr Guid Iid = {0xB196B283, 0xBAB4, 0x101A,
                               {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
  virtual ~ProvideClassInfo() = default;
  virtual const InterfaceDescription* GetDefaultInterface() = 0;
  virtual const InterfaceDescription* GetEventInterface() = 0;
};

// Event connections to one outgoing interface. A sink is a dispatch object whose Invoke
// receives each event by its DISPID with the event's arguments (by-reference variants for
// by-reference parameters); what the sink leaves in them is what the next sink sees.
class ConnectionPoint {
 public:
  virtual ~ConnectionPoint() = default;
  virtual Guid GetInterfaceId() = 0;
  // Connects `sink`; `*cookie` (never 0) disconnects it.
  virtual Scode Advise(std::shared_ptr<Dispatch> sink, uint32_t* cookie) = 0;
  // ConnectNoConnection when `cookie` is not connected.
  virtual Scode Unadvise(uint32_t cookie) = 0;
};

class ConnectionPointContainer {
 public:
  static constexpr Guid Iid = {0xB196B284, 0xBAB4, 0x101A,
                               {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
  virtual ~ConnectionPointContainer() = default;
  // nullptr when the object has no connection point for `iid`.
  virtual ConnectionPoint* FindConnectionPoint(const Guid& iid) = 0;
};

// Persistence of the object's properties in a property bag.
class PersistPropertyBag {
 public:
  static constexpr Guid Iid = {0x37D84F60, 0x42CB, 0x11CE,
                               {0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};
  virtual ~PersistPropertyBag() = default;
  // A new object: every property takes its default.
  virtual Scode InitNew() = 0;
  virtual Scode Load(const PropertyBag& bag) = 0;
  // Writes the properties; `clearDirty` clears the modified state.
  virtual Scode Save(PropertyBag& bag, bool clearDirty) = 0;
  // SOk when the properties changed since the last load or save, else SFalse.
  virtual Scode IsDirty() = 0;
};

// Drawing of the object into an image of the given size.
class ViewObject {
 public:
  static constexpr Guid Iid = {0x0000010D, 0x0000, 0x0000,
                               {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
  virtual ~ViewObject() = default;
  virtual Scode Draw(int32_t width, int32_t height, RgbaImage* image) = 0;
};

// Makes the objects of one class.
class ClassFactory {
 public:
  virtual ~ClassFactory() = default;
  virtual Scode CreateInstance(std::shared_ptr<Dispatch>* object) = 0;
  // Keeps the module loaded while locked (counts).
  virtual Scode LockServer(bool lock) = 0;
};

}  // namespace kolvane
