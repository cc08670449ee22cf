// The Python class Control. Its members are bound from the control's own dispatch
// description: a property there is a Python property, every other member a method under its
// automation name, so a member the control gains is in Python as soon as it is in the table.
// Each call runs without the GIL (one call at a time per control; a handler may call back
// in). What a member raises comes out as kolvane.AutomationError; what a handler raised comes
// out of the call that fired the event.
#pragma once

#include <pybind11/pybind11.h>

namespace kolvane::python {

void BindControl(pybind11::module_& module);

}  // namespace kolvane::python
