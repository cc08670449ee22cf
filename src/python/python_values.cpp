#include "python/python_values.h"

#include <datetime.h>

#include <cstring>
#include <limits>

#include "kolvane/date_conversion.h"

namespace kolvane::python {

void InitializeValues() {
  // Fills a pointer that the datetime macros read and that is private to this source file, so code
  // using those macros elsewhere would need its own import. On failure the pointer stays null with
  // a Python error set.
  PyDateTime_IMPORT;
  if (PyDateTimeAPI == nullptr) throw py::error_already_set();
}

py::str TextToPython(const Text& text) {
  int byteOrder = -1;  // char16_t as it lies in memory here: little-endian
  // A fixed byte order also keeps a leading U+FEFF as text instead of dropping it as a byte order
  // mark. Without "surrogatepass" a lone surrogate in a name would raise.
  PyObject* decoded = PyUnicode_DecodeUTF16(reinterpret_cast<const char*>(text.data()),
                                            static_cast<Py_ssize_t>(text.size() * 2),
                                            "surrogatepass", &byteOrder);
  if (decoded == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(decoded);
}

Text TextFromPython(py::handle value) {
  py::object text = py::reinterpret_borrow<py::object>(value);
  // A str is taken as it is. Only bytes and objects with __fspath__ go on to os.fsdecode, so that
  // a number gets a TypeError naming its type.
  if (!PyUnicode_Check(text.ptr())) {
    if (!PyBytes_Check(text.ptr()) && !PyObject_HasAttrString(text.ptr(), "__fspath__"))
      throw py::type_error("expected str or a path, not " +
                           std::string(Py_TYPE(text.ptr())->tp_name));
    text = py::module_::import("os").attr("fsdecode")(text);
  }
  // The "-le" form writes no byte order mark, which would otherwise become the first character of
  // the text.
  PyObject* encoded = PyUnicode_AsEncodedString(text.ptr(), "utf-16-le", "surrogatepass");
  if (encoded == nullptr) throw py::error_already_set();
  py::bytes bytes = py::reinterpret_steal<py::bytes>(encoded);
  char* data = nullptr;
  Py_ssize_t length = 0;
  PyBytes_AsStringAndSize(bytes.ptr(), &data, &length);
  // Counts UTF-16 units, not characters: U+1F600 takes four bytes and becomes two units.
  Text result(static_cast<size_t>(length) / 2, u'\0');
  std::memcpy(result.data(), data, result.size() * 2);
  // The control's text ends at a NUL; a path cut short there would name another file.
  if (result.find(u'\0') != Text::npos) throw py::value_error("embedded null character");
  return result;
}

py::object DateToPython(Date date) {
  const std::optional<CalendarTime> parts = PartsFromOleDate(date);
  if (!parts) return py::float_(date);
  PyObject* made = PyDateTime_FromDateAndTime(parts->year, parts->month, parts->day, parts->hour,
                                              parts->minute, parts->second, 0);
  if (made == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(made);
}

Date DateFromPython(py::handle value) {
  py::object date = py::reinterpret_borrow<py::object>(value);
  if (PyDateTime_Check(date.ptr())) {
    if (!date.attr("tzinfo").is_none()) date = date.attr("astimezone")();  // to local time
    CalendarTime parts{PyDateTime_GET_YEAR(date.ptr()),     PyDateTime_GET_MONTH(date.ptr()),
                    PyDateTime_GET_DAY(date.ptr()),      PyDateTime_DATE_GET_HOUR(date.ptr()),
                    PyDateTime_DATE_GET_MINUTE(date.ptr()), PyDateTime_DATE_GET_SECOND(date.ptr())};
    const std::optional<Date> ole = OleDateFromParts(parts);
    if (!ole) throw py::value_error("dates run from the year 100 to 9999");
    return *ole;
  }
  if (PyDate_Check(date.ptr())) {
    CalendarTime parts{PyDateTime_GET_YEAR(date.ptr()), PyDateTime_GET_MONTH(date.ptr()),
                    PyDateTime_GET_DAY(date.ptr()), 0, 0, 0};
    const std::optional<Date> ole = OleDateFromParts(parts);
    if (!ole) throw py::value_error("dates run from the year 100 to 9999");
    return *ole;
  }
  if (PyFloat_Check(date.ptr()) || PyLong_Check(date.ptr())) return date.cast<double>();
  throw py::type_error("expected a datetime, a date or a number, not " +
                       std::string(Py_TYPE(date.ptr())->tp_name));
}

int32_t LongFromPython(py::handle value) {
  // Keeps floats out: 3.0 is a TypeError and is not cut to 3.
  if (!PyIndex_Check(value.ptr()))
    throw py::type_error("expected an int, not " + std::string(Py_TYPE(value.ptr())->tp_name));
  py::int_ number = py::reinterpret_steal<py::int_>(PyNumber_Index(value.ptr()));
  if (!number) throw py::error_already_set();
  int overflow = 0;
  // For a number beyond 64 bits this returns -1 without raising, and -1 would pass the range test,
  // so `overflow` has to be looked at as well. 4294967295 is refused, not wrapped to -1.
  const long long n = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
  if (overflow != 0 || n < std::numeric_limits<int32_t>::min() ||
      n > std::numeric_limits<int32_t>::max()) {
    PyErr_SetString(PyExc_OverflowError, "the value does not fit in 32 bits");
    throw py::error_already_set();
  }
  return static_cast<int32_t>(n);
}

std::string BytesFromPython(py::handle value) {
  if (PyUnicode_Check(value.ptr())) return value.cast<std::string>();  // UTF-8
  // PyBytes_FromObject alone would also take a list, making b'AB' of [65, 66].
  if (!PyObject_CheckBuffer(value.ptr()))
    throw py::type_error("expected bytes, not " + std::string(Py_TYPE(value.ptr())->tp_name));
  py::bytes bytes = py::reinterpret_steal<py::bytes>(PyBytes_FromObject(value.ptr()));
  if (!bytes) throw py::error_already_set();
  return std::string(bytes);
}

py::object ToPython(const Variant& value) {
  switch (value.type()) {
    case VarType::Empty:
    case VarType::Null:
    case VarType::Variant:
      return py::none();
    case VarType::Long:
      return py::int_(value.longValue());
    case VarType::Double:
      return py::float_(value.doubleValue());
    case VarType::Date:
      return DateToPython(value.dateValue());
    case VarType::Text:
      return TextToPython(value.textValue());
    case VarType::Boolean:
      return py::bool_(value.booleanValue());
    case VarType::Bytes:
      return py::bytes(value.bytesValue());
  }
  return py::none();
}

Variant FromPython(py::handle value, VarType type) {
  switch (type) {
    case VarType::Empty:
    case VarType::Null:
      return Variant();
    case VarType::Long:
      return Variant(LongFromPython(value));
    case VarType::Double:
      if (!PyFloat_Check(value.ptr()) && !PyLong_Check(value.ptr()))
        throw py::type_error("expected a number");
      return Variant(value.cast<double>());
    case VarType::Date:
      return Variant::FromDate(DateFromPython(value));
    case VarType::Text:
      return Variant(TextFromPython(value));
    case VarType::Bytes:
      return Variant::FromBytes(std::string(value.cast<py::bytes>()));
    case VarType::Boolean: {
      const int truth = PyObject_IsTrue(value.ptr());
      if (truth < 0) throw py::error_already_set();
      return Variant(truth == 1);
    }
    case VarType::Variant:
      if (value.is_none()) return Variant();
      if (PyBool_Check(value.ptr())) return Variant(value.ptr() == Py_True);
      if (PyLong_Check(value.ptr())) return Variant(LongFromPython(value));
      if (PyFloat_Check(value.ptr())) return Variant(value.cast<double>());
      if (PyDate_Check(value.ptr())) return Variant::FromDate(DateFromPython(value));
      return Variant(TextFromPython(value));
  }
  return Variant();
}

const char* PythonTypeName(VarType type) {
  switch (type) {
    case VarType::Empty:
    case VarType::Null:
      return "None";
    case VarType::Long:
      return "int";
    case VarType::Double:
      return "float";
    case VarType::Date:
      return "datetime";
    case VarType::Text:
      return "str";
    case VarType::Boolean:
      return "bool";
    case VarType::Bytes:
      return "bytes";
    case VarType::Variant:
      return "object";
  }
  return "object";
}

}  // namespace kolvane::python
