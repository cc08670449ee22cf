// Values between the automation VARIANTs of Windows hosts and the control's Variant.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include "kolvane/dispatch.h"
#include "kolvane/variant.h"

namespace kolvane::com {

// The value of a host's argument, looking through VT_BYREF (also VT_VARIANT | VT_BYREF).
// DISP_E_TYPEMISMATCH for what the control has no type for (objects, arrays), or
// DISP_E_PARAMNOTOPTIONAL for an argument left out (VT_ERROR with DISP_E_PARAMNOTFOUND).
HRESULT FromVariant(const VARIANT& in, Variant* out);
// `in` as a new VARIANT the caller owns (VariantClear).
HRESULT ToVariant(const Variant& in, VARIANT* out);

BSTR ToBstr(const Text& text);
Text FromBstr(BSTR text);

// EXCEPINFO and the thread's error information (for ISupportErrorInfo) from `error`.
void ReportException(const ExceptionInfo& error, const GUID& interfaceId, EXCEPINFO* exception);

}  // namespace kolvane::com
