// The control's property page: a page object (IPropertyPage) that a property frame, the
// system's or a form designer's, shows for the five persistent properties, reading them from
// the controls it is given and putting the changed ones back through IDispatch on Apply.
#pragma once

#include <windows.h>
#include <ocidl.h>

namespace kolvane::com {

// {ED02B72B-81C2-45EA-9EB2-6C6FB7935189}, registered beside the control's class.
const GUID& PropertyPageClsid();

// A new page; its interface `iid` in `object`.
HRESULT CreatePropertyPage(REFIID iid, void** object);

}  // namespace kolvane::com
