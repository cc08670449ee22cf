#include "com/com_variant.h"

#include <oleauto.h>

#include <cstring>

namespace kolvane::com {

BSTR ToBstr(const Text& text) {
  return SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()),
                           static_cast<UINT>(text.size()));
}

Text FromBstr(BSTR text) {
  // In automation a null BSTR stands for the empty string.
  if (text == nullptr) return Text();
  return Text(reinterpret_cast<const char16_t*>(text), SysStringLen(text));
}

HRESULT FromVariant(const VARIANT& in, Variant* out) {
  const VARIANT* value = &in;
  while (V_VT(value) == (VT_VARIANT | VT_BYREF)) {
    if (V_VARIANTREF(value) == nullptr) return DISP_E_TYPEMISMATCH;
    value = V_VARIANTREF(value);
  }
  VARIANT plain;
  VariantInit(&plain);
  HRESULT result = VariantCopyInd(&plain, const_cast<VARIANT*>(value));
  if (FAILED(result)) return DISP_E_TYPEMISMATCH;
  switch (V_VT(&plain)) {
    case VT_EMPTY:
      *out = Variant();
      break;
    case VT_NULL:
      *out = Variant::Null();
      break;
    case VT_BSTR:
      *out = Variant(FromBstr(V_BSTR(&plain)));
      break;
    case VT_BOOL:
      *out = Variant(V_BOOL(&plain) != VARIANT_FALSE);
      break;
    case VT_DATE:
      *out = Variant::FromDate(V_DATE(&plain));
      break;
    case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4: case VT_INT: {
      VARIANT number;
      VariantInit(&number);
      result = VariantChangeType(&number, &plain, 0, VT_I4);
      if (SUCCEEDED(result)) *out = Variant(static_cast<int32_t>(V_I4(&number)));
      break;
    }
    case VT_UI4: case VT_UINT: case VT_I8: case VT_UI8: case VT_R4: case VT_R8: case VT_CY:
    case VT_DECIMAL: {
      VARIANT number;
      VariantInit(&number);
      result = VariantChangeType(&number, &plain, 0, VT_R8);
      if (SUCCEEDED(result)) *out = Variant(V_R8(&number));
      break;
    }
    case VT_ARRAY | VT_UI1: {
      // One dimension of bytes, NULs and all.
      SAFEARRAY* array = V_ARRAY(&plain);
      LONG lower = 0, upper = -1;
      void* data = nullptr;
      if (array == nullptr || SafeArrayGetDim(array) != 1 ||
          FAILED(SafeArrayGetLBound(array, 1, &lower)) ||
          FAILED(SafeArrayGetUBound(array, 1, &upper)) ||
          FAILED(SafeArrayAccessData(array, &data))) {
        result = DISP_E_TYPEMISMATCH;
        break;
      }
      const size_t count = upper >= lower ? static_cast<size_t>(upper - lower) + 1 : 0;
      *out = Variant::FromBytes(std::string(static_cast<const char*>(data), count));
      SafeArrayUnaccessData(array);
      break;
    }
    case VT_ERROR:
      result = V_ERROR(&plain) == DISP_E_PARAMNOTFOUND ? DISP_E_PARAMNOTOPTIONAL : DISP_E_TYPEMISMATCH;
      break;
    default:
      result = DISP_E_TYPEMISMATCH;
      break;
  }
  VariantClear(&plain);
  return FAILED(result) ? (result == DISP_E_PARAMNOTOPTIONAL ? result : DISP_E_TYPEMISMATCH) : S_OK;
}

HRESULT ToVariant(const Variant& in, VARIANT* out) {
  VariantInit(out);
  switch (in.type()) {
    case VarType::Empty:
    case VarType::Variant:
      break;
    case VarType::Null:
      V_VT(out) = VT_NULL;
      break;
    case VarType::Long:
      V_VT(out) = VT_I4;
      V_I4(out) = in.longValue();
      break;
    case VarType::Boolean:
      V_VT(out) = VT_BOOL;
      V_BOOL(out) = in.booleanValue() ? VARIANT_TRUE : VARIANT_FALSE;
      break;
    case VarType::Double:
      V_VT(out) = VT_R8;
      V_R8(out) = in.doubleValue();
      break;
    case VarType::Date:
      V_VT(out) = VT_DATE;
      V_DATE(out) = in.dateValue();
      break;
    case VarType::Text:
      V_VT(out) = VT_BSTR;
      V_BSTR(out) = ToBstr(in.textValue());
      if (V_BSTR(out) == nullptr && !in.textValue().empty()) {
        V_VT(out) = VT_EMPTY;
        return E_OUTOFMEMORY;
      }
      break;
    case VarType::Bytes: {
      const std::string& bytes = in.bytesValue();
      SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
      void* data = nullptr;
      if (array == nullptr || FAILED(SafeArrayAccessData(array, &data))) {
        if (array != nullptr) SafeArrayDestroy(array);
        return E_OUTOFMEMORY;
      }
      if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
      SafeArrayUnaccessData(array);
      V_VT(out) = VT_ARRAY | VT_UI1;
      V_ARRAY(out) = array;
      break;
    }
  }
  return S_OK;
}

// Callers through Invoke read the EXCEPINFO, whose strings they then own; callers through the
// interface itself read the thread's error object. Both are filled, and a null `exception` skips
// just the first.
void ReportException(const ExceptionInfo& error, const GUID& interfaceId, EXCEPINFO* exception) {
  if (exception != nullptr) {
    *exception = EXCEPINFO{};
    exception->wCode = 0;
    exception->scode = error.code;
    exception->bstrSource = ToBstr(error.source);
    exception->bstrDescription = ToBstr(error.description);
    exception->bstrHelpFile = nullptr;
    exception->dwHelpContext = 0;
  }
  ICreateErrorInfo* create = nullptr;
  if (FAILED(CreateErrorInfo(&create))) return;
  create->SetGUID(interfaceId);
  create->SetSource(const_cast<LPOLESTR>(reinterpret_cast<const OLECHAR*>(error.source.c_str())));
  create->SetDescription(
      const_cast<LPOLESTR>(reinterpret_cast<const OLECHAR*>(error.description.c_str())));
  create->SetHelpFile(nullptr);
  create->SetHelpContext(0);
  IErrorInfo* info = nullptr;
  if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
    SetErrorInfo(0, info);
    // SetErrorInfo keeps its own reference, so this one is given back.
    info->Release();
  }
  create->Release();
}

}  // namespace kolvane::com
