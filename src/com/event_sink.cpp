/*
 * Turns an event raised with the control's Variants into an IDispatch::Invoke on the host's sink.
 * Invoke fills two arrays: values, in COM's reversed order, and references, in the original order,
 * with the storage that by-reference VARIANTs point into. After the call it copies that storage
 * back into the caller's arguments, frees it and returns the sink's HRESULT.
 */
#include "com/event_sink.h"

#include <oleauto.h>

#include <vector>

#include "com/com_variant.h"

namespace kolvane::com {

namespace {

// One by-reference argument: the storage its VT_BYREF VARIANT points to.
struct ByReference {
  // Remembers which field is in use, so that the copy back does not depend on the VARIANT the
  // handler had access to.
  VARTYPE type = VT_EMPTY;
  LONG longValue = 0;
  DATE dateValue = 0;
  BSTR textValue = nullptr;
  VARIANT anyValue;
};

}  // namespace

ComEventSink::ComEventSink(IDispatch* sink) : sink_(sink) { sink_->AddRef(); }
ComEventSink::~ComEventSink() { sink_->Release(); }

void* ComEventSink::QueryInterface(const Guid& iid) {
  return iid == Dispatch::Iid ? static_cast<Dispatch*>(this) : nullptr;
}

Scode ComEventSink::GetIdOfName(std::u16string_view, DispId* id) {
  if (id != nullptr) *id = DispIdUnknown;
  return DispUnknownName;
}

Scode ComEventSink::Invoke(DispId id, uint16_t kind, std::span<Variant> arguments, Variant*,
                           ExceptionInfo*, uint32_t*) {
  const size_t count = arguments.size();
  std::vector<VARIANT> values(count);
  // Must not be resized once the loop below has started: the VARIANTs hold pointers into these
  // elements, which a reallocation would leave dangling.
  std::vector<ByReference> references(count);
  // COM passes the arguments last first.
  for (size_t i = 0; i < count; ++i) {
    Variant& argument = arguments[i];
    // With three arguments, argument 0 goes to values[2] and argument 2 to values[0].
    VARIANT& value = values[count - 1 - i];
    VariantInit(&value);
    if (!argument.isReference()) {
      ToVariant(argument, &value);
      continue;
    }
    ByReference& storage = references[i];
    // Done for each by-reference argument whatever its type, because the cleanup clears anyValue
    // for all of them.
    VariantInit(&storage.anyValue);
    switch (argument.type()) {
      case VarType::Long:
        storage.type = VT_I4;
        storage.longValue = argument.longValue();
        V_VT(&value) = VT_I4 | VT_BYREF;
        V_I4REF(&value) = &storage.longValue;
        break;
      case VarType::Date:
        storage.type = VT_DATE;
        storage.dateValue = argument.dateValue();
        V_VT(&value) = VT_DATE | VT_BYREF;
        V_DATEREF(&value) = &storage.dateValue;
        break;
      case VarType::Text:
        storage.type = VT_BSTR;
        storage.textValue = ToBstr(argument.textValue());
        V_VT(&value) = VT_BSTR | VT_BYREF;
        V_BSTRREF(&value) = &storage.textValue;
        break;
      default:  // an untyped reference: a VARIANT the handler may fill with anything
        storage.type = VT_VARIANT;
        ToVariant(argument.value(), &storage.anyValue);
        V_VT(&value) = VT_VARIANT | VT_BYREF;
        V_VARIANTREF(&value) = &storage.anyValue;
        break;
    }
  }
  DISPPARAMS parameters{values.data(), nullptr, static_cast<UINT>(count), 0};
  EXCEPINFO exception{};
  UINT argumentError = 0;
  const HRESULT result = sink_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, kind, &parameters,
                                       nullptr, &exception, &argumentError);
  // The sink allocates these strings and the caller frees them; SysFreeString ignores the null
  // ones.
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrDescription);
  SysFreeString(exception.bstrHelpFile);
  // What the handler left in each by-reference variable goes back, also after a failure:
  // a handler may have changed it before failing.
  for (size_t i = 0; i < count; ++i) {
    ByReference& storage = references[i];
    if (arguments[i].isReference()) {
      Variant readBack;
      switch (storage.type) {
        case VT_I4: readBack = Variant(static_cast<int32_t>(storage.longValue)); break;
        case VT_DATE: readBack = Variant::FromDate(storage.dateValue); break;
        case VT_BSTR: readBack = Variant(FromBstr(storage.textValue)); break;
        default:
          if (FAILED(FromVariant(storage.anyValue, &readBack))) readBack = Variant();
          break;
      }
      arguments[i].Assign(readBack);
      // Frees the string that is there now, which may be one the handler put in place of the
      // original. For other types the pointer is still null.
      SysFreeString(storage.textValue);
      VariantClear(&storage.anyValue);
    } else {
      // A by-value VARIANT owns its content and is cleared here; a by-reference one only points
      // into storage.
      VariantClear(&values[count - 1 - i]);
    }
  }
  return result;
}

}  // namespace kolvane::com
