// Conversions between Python objects and the control's automation values: text as str (the
// lone surrogates U+DC80..U+DCFF that stand for undecodable name bytes travel as they are, as
// os.fsdecode makes them), dates as naive local datetime objects, numbers and booleans as
// int and bool. Each conversion from Python raises TypeError, OverflowError or ValueError
// (as pybind11 exceptions) when the value does not fit.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "kolvane/variant.h"

namespace kolvane::python {

namespace py = pybind11;

// Makes the datetime C API available; called once when the module loads.
void InitializeValues();

py::str TextToPython(const Text& text);
// A str, or a path (os.PathLike, bytes) decoded as os.fsdecode does. No NUL characters.
Text TextFromPython(py::handle value);

// A datetime for a date within 100-9999, else the date's number as a float.
py::object DateToPython(Date date);
// A datetime (local time; an aware one is converted to local time first), a date (its
// midnight), or a number taken as the date's own value.
Date DateFromPython(py::handle value);

// An int (or anything with __index__) within the 32-bit range.
int32_t LongFromPython(py::handle value);

// Bytes from bytes, bytearray, memoryview or str (as UTF-8).
std::string BytesFromPython(py::handle value);

// The Python value of an automation value: None, int, float, datetime, str or bool.
py::object ToPython(const Variant& value);
// The automation value of `type` for a Python value; VarType::Variant takes the value's own
// type (bool, int, float, str, datetime, None).
Variant FromPython(py::handle value, VarType type);

// The Python name of a type, for signatures and messages.
const char* PythonTypeName(VarType type);

}  // namespace kolvane::python
