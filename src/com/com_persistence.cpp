// IPersistPropertyBag, IPersistStreamInit and IPersistStorage: the host's property bag, stream
// or storage carries the control's persistent state, which the control's own exchange loads,
// saves and resets (the password only sealed for the user). A stream holds the state as a
// small binary record: a magic number, the count of properties, then each property's name,
// type and value; a storage holds that record in its stream "Contents".
#include <cstring>
#include <string>
#include <vector>

#include "com/com_control.h"
#include "com/com_variant.h"
#include "control/control_identifiers.h"
#include "kolvane/property_bag.h"

namespace kolvane::com {

namespace {

// Every name the control's exchange reads.
const char* const PersistedNames[] = {"_Version",      "_ExtentX",          "_ExtentY",
                                      "BasePath",      "Password",          "ProtectedPassword", "PreservePaths",
                                      "ProcessSubfolders", "CompressionLevel"};

// Put copies values in memory order, so on little-endian Windows the stream begins with the bytes
// 4B 56 50 53.
constexpr uint32_t StreamMagic = 0x5350564B;  // "KVPS"
constexpr uint32_t MaximumStreamProperties = 64;
// Counted in UTF-16 units, not bytes: 65536 units take 131072 bytes in the stream.
constexpr uint32_t MaximumStreamText = 65536;

std::wstring WideName(const char* name) { return std::wstring(name, name + std::strlen(name)); }

// ---- The stream record ----

void PutBytes(std::string& out, const void* bytes, size_t length) {
  out.append(static_cast<const char*>(bytes), length);
}
// Copies the raw memory of the value, so T must be a plain number. Callers name T explicitly
// because its width is part of the record layout that Decode expects.
template <class T>
void Put(std::string& out, T value) {
  PutBytes(out, &value, sizeof value);
}

// After an 8-byte header, each property follows without padding. A Long named "_ExtentX" takes 2
// bytes for the name length, 8 for the name, 2 for the type and 4 for the value: 16 in all. Decode
// must read the fields in this same order and width.
std::string Encode(const PropertyBag& bag) {
  std::string out;
  Put<uint32_t>(out, StreamMagic);
  Put<uint32_t>(out, static_cast<uint32_t>(bag.properties().size()));
  for (const auto& [name, value] : bag.properties()) {
    Put<uint16_t>(out, static_cast<uint16_t>(name.size()));
    PutBytes(out, name.data(), name.size());
    Put<uint16_t>(out, static_cast<uint16_t>(value.type()));
    switch (value.type()) {
      case VarType::Long: case VarType::Boolean: Put<int32_t>(out, value.longValue()); break;
      case VarType::Double: case VarType::Date: Put<double>(out, value.doubleValue()); break;
      case VarType::Text:
        Put<uint32_t>(out, static_cast<uint32_t>(value.textValue().size()));
        PutBytes(out, value.textValue().data(), value.textValue().size() * sizeof(char16_t));
        break;
      // A type without a payload ends at its type code; Decode reads Empty back that way.
      default: break;
    }
  }
  return out;
}

// A stream can report success and still deliver fewer bytes at its end, so the count is compared
// too.
bool Read(IStream* stream, void* bytes, ULONG length) {
  ULONG got = 0;
  return SUCCEEDED(stream->Read(bytes, length, &got)) && got == length;
}
template <class T>
bool Get(IStream* stream, T* value) {
  return Read(stream, value, sizeof *value);
}

// Every length is checked against the limits before anything is allocated.
bool Decode(IStream* stream, PropertyBag* bag) {
  uint32_t magic = 0, count = 0;
  // The tests run left to right: the count is read only once the magic number has matched.
  if (!Get(stream, &magic) || magic != StreamMagic || !Get(stream, &count) ||
      count > MaximumStreamProperties)
    return false;
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t nameLength = 0, type = 0;
    if (!Get(stream, &nameLength) || nameLength == 0 || nameLength > 255) return false;
    std::string name(nameLength, '\0');
    if (!Read(stream, name.data(), nameLength) || !Get(stream, &type)) return false;
    switch (static_cast<VarType>(type)) {
      case VarType::Long:
      case VarType::Boolean: {
        int32_t number = 0;
        if (!Get(stream, &number)) return false;
        // A Boolean travels as a 32-bit number, and anything but 0 reads back as true.
        bag->Write(name, static_cast<VarType>(type) == VarType::Boolean ? Variant(number != 0)
                                                                         : Variant(number));
        break;
      }
      case VarType::Double:
      case VarType::Date: {
        double number = 0;
        if (!Get(stream, &number)) return false;
        bag->Write(name, static_cast<VarType>(type) == VarType::Date ? Variant::FromDate(number)
                                                                      : Variant(number));
        break;
      }
      case VarType::Text: {
        uint32_t length = 0;
        if (!Get(stream, &length) || length > MaximumStreamText) return false;
        Text text(length, u'\0');
        if (!Read(stream, text.data(), length * sizeof(char16_t))) return false;
        bag->Write(name, Variant(std::move(text)));
        break;
      }
      case VarType::Empty:
        bag->Write(name, Variant());
        break;
      default:
        // Without a known type the length of the value is unknown, so the next property could not
        // be found and the whole record is refused.
        return false;
    }
  }
  return true;
}

}  // namespace

STDMETHODIMP ComControl::GetClassID(CLSID* clsid) {
  if (clsid == nullptr) return E_POINTER;
  *clsid = ToGuid(ClsidKolvane);
  return S_OK;
}

STDMETHODIMP ComControl::InitNew() { return static_cast<HRESULT>(server_->InitNew()); }

STDMETHODIMP ComControl::IsDirty() { return server_->IsDirty() == SOk ? S_OK : S_FALSE; }

// IPropertyBag cannot list its contents, so each known name is asked for in turn. A name that the
// host lacks, or whose value does not convert, is left out of the collected values, and the
// control's own Load sees only the rest.
STDMETHODIMP ComControl::Load(IPropertyBag* bag, IErrorLog* log) {
  if (bag == nullptr) return E_POINTER;
  PropertyBag values;
  for (const char* name : PersistedNames) {
    VARIANT value;
    // VT_EMPTY on entry asks the host for the value in whatever type it holds.
    VariantInit(&value);
    const std::wstring wide = WideName(name);
    if (SUCCEEDED(bag->Read(wide.c_str(), &value, log))) {
      Variant converted;
      if (SUCCEEDED(FromVariant(value, &converted))) values.Write(name, std::move(converted));
    }
    VariantClear(&value);
  }
  return static_cast<HRESULT>(server_->Load(values));
}

STDMETHODIMP ComControl::Save(IPropertyBag* bag, BOOL clearDirty, BOOL) {
  if (bag == nullptr) return E_POINTER;
  PropertyBag values;
  // The state is gathered in a local bag first, so a failure here leaves the host's bag untouched.
  const Scode saved = server_->Save(values, clearDirty != FALSE);
  if (Failed(saved)) return static_cast<HRESULT>(saved);
  for (const auto& [name, value] : values.properties()) {
    VARIANT converted;
    if (FAILED(ToVariant(value, &converted))) return E_OUTOFMEMORY;
    const std::wstring wide(name.begin(), name.end());
    const HRESULT written = bag->Write(wide.c_str(), &converted);
    // Released before the result is tested, so that a failed write does not leak the string.
    VariantClear(&converted);
    if (FAILED(written)) return written;
  }
  return S_OK;
}

STDMETHODIMP ComControl::Load(IStream* stream) {
  if (stream == nullptr) return E_POINTER;
  PropertyBag values;
  // Decode may have filled part of the bag before failing; that bag is local, so the control keeps
  // its present state.
  if (!Decode(stream, &values)) return E_FAIL;
  return static_cast<HRESULT>(server_->Load(values));
}

STDMETHODIMP ComControl::Save(IStream* stream, BOOL clearDirty) {
  if (stream == nullptr) return E_POINTER;
  PropertyBag values;
  // Passes false because the stream has not been written yet. The modified mark is cleared below,
  // once the whole record has been accepted, so a failed save still counts as unsaved.
  const Scode saved = server_->Save(values, false);
  if (Failed(saved)) return static_cast<HRESULT>(saved);
  const std::string record = Encode(values);
  ULONG written = 0;
  const HRESULT result = stream->Write(record.data(), static_cast<ULONG>(record.size()), &written);
  if (FAILED(result)) return result;
  // Success with a short count means the stream took only part of the record, which could not be
  // loaded again.
  if (written != record.size()) return STG_E_MEDIUMFULL;
  if (clearDirty) server_->control().SetModified(false);
  return S_OK;
}

STDMETHODIMP ComControl::GetSizeMax(ULARGE_INTEGER* size) {
  if (size == nullptr) return E_POINTER;
  PropertyBag values;
  server_->Save(values, false);
  // Measured by encoding the present state, so it matches what Save would write now; a longer
  // BasePath makes it grow.
  size->QuadPart = Encode(values).size();
  return S_OK;
}

}  // namespace kolvane::com

namespace kolvane::com {

namespace {

const wchar_t ContentsStream[] = L"Contents";

}  // namespace

// The storage is the container's; the control holds it from InitNew or Load until
// HandsOffStorage, as the protocol asks, and writes only when Save is called.
STDMETHODIMP ComControl::InitNew(IStorage* storage) {
  if (storage == nullptr) return E_POINTER;
  if (storage_ != nullptr) return CO_E_ALREADYINITIALIZED;
  const HRESULT reset = InitNew();
  if (FAILED(reset)) return reset;
  storage->AddRef();
  storage_ = storage;
  return S_OK;
}

STDMETHODIMP ComControl::Load(IStorage* storage) {
  if (storage == nullptr) return E_POINTER;
  if (storage_ != nullptr) return CO_E_ALREADYINITIALIZED;
  IStream* stream = nullptr;
  HRESULT result = storage->OpenStream(ContentsStream, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE,
                                       0, &stream);
  if (FAILED(result)) return result;
  result = Load(stream);
  stream->Release();
  if (FAILED(result)) return result;
  storage->AddRef();
  storage_ = storage;
  return S_OK;
}

STDMETHODIMP ComControl::Save(IStorage* storage, BOOL) {
  if (storage == nullptr) return E_POINTER;
  IStream* stream = nullptr;
  HRESULT result = storage->CreateStream(
      ContentsStream, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream);
  if (FAILED(result)) return result;
  // The record replaces whatever the stream held; a shorter one leaves no tail behind.
  ULARGE_INTEGER none{};
  stream->SetSize(none);
  result = Save(stream, TRUE);
  stream->Release();
  if (SUCCEEDED(result) && adviseHolder_ != nullptr) adviseHolder_->SendOnSave();
  return result;
}

STDMETHODIMP ComControl::SaveCompleted(IStorage* storage) {
  if (storage == nullptr) return S_OK;  // the one it holds stays
  storage->AddRef();
  if (storage_ != nullptr) storage_->Release();
  storage_ = storage;
  return S_OK;
}

STDMETHODIMP ComControl::HandsOffStorage() {
  if (storage_ != nullptr) storage_->Release();
  storage_ = nullptr;
  return S_OK;
}

}  // namespace kolvane::com
