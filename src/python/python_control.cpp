#include "python/python_control.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "automation/dispatch_call.h"
#include "control/control_dispatch.h"
#include "python/python_events.h"
#include "python/python_values.h"

namespace kolvane::python {

namespace {

struct PythonControl {
  CKolvaneCtrl control;
  std::recursive_mutex busy;  // one call at a time; a handler's call back in is the same thread
  RaisedInHandler raised;
};

std::string Signature(const MemberDescription& member) {
  std::string text = member.name + "(";
  for (size_t i = 0; i < member.parameters.size(); ++i) {
    if (i > 0) text += ", ";
    text += member.parameters[i].name + ": " + PythonTypeName(member.parameters[i].type);
  }
  return text + ") -> " + PythonTypeName(member.result);
}

[[noreturn]] void RaisePythonError(PyObject* type, const std::string& message) {
  PyErr_SetString(type, message.c_str());
  throw py::error_already_set();
}

[[noreturn]] void RaiseCallError(const MemberDescription& member, Scode status,
                                 const ExceptionInfo& exception, uint32_t argumentError) {
  if (status == DispException) {
    py::object type = py::module_::import("kolvane").attr("AutomationError");
    py::object error = type(exception.code & 0xffff, TextToPython(exception.description),
                            static_cast<uint32_t>(exception.code), TextToPython(exception.source));
    PyErr_SetObject(type.ptr(), error.ptr());
    throw py::error_already_set();
  }
  const std::string where = member.name + ": ";
  const std::string argument =
      argumentError < member.parameters.size() ? member.parameters[argumentError].name : "value";
  switch (status) {
    case DispTypeMismatch:
      RaisePythonError(PyExc_TypeError, where + argument + " has the wrong type");
    case DispOverflow:
      RaisePythonError(PyExc_OverflowError, where + argument + " is out of range");
    case DispBadParamCount:
      RaisePythonError(PyExc_TypeError, where + "wrong number of arguments");
    case DispMemberNotFound:
      RaisePythonError(PyExc_AttributeError, where + "cannot be used so");
    case EOutOfMemory:
      PyErr_NoMemory();
      throw py::error_already_set();
    default: {
      char code[16];
      std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(status));
      RaisePythonError(PyExc_RuntimeError, where + "failed with " + code);
    }
  }
}

py::object Invoke(PythonControl& self, const MemberDescription& member, uint16_t kind,
                  std::vector<Variant> arguments) {
  Variant result;
  ExceptionInfo exception;
  uint32_t argumentError = 0;
  Scode status;
  {
    // The GIL goes first, so that a thread holding the control can take it for its events.
    py::gil_scoped_release released;
    std::lock_guard<std::recursive_mutex> hold(self.busy);
    status = InvokeKolvane(self.control, member.id, kind, arguments, &result, &exception,
                           &argumentError);
  }
  if (std::optional<py::error_already_set> error = self.raised.Take()) throw *error;
  if (Failed(status)) RaiseCallError(member, status, exception, argumentError);
  return ToPython(result);
}

// One value per parameter, from positional and keyword arguments, placed as a dispatch host's
// named arguments are.
std::vector<Variant> CallArguments(const MemberDescription& member, const py::args& args,
                                   const py::kwargs& kwargs) {
  const std::string where = Signature(member) + ": ";
  std::vector<py::object> values;
  for (size_t i = 0; i < args.size(); ++i) values.push_back(args[i]);
  std::vector<int> named;
  std::vector<std::string> names;
  for (auto [key, value] : kwargs) {
    const std::string name = py::str(key);
    // Parameter names are ASCII: any other byte matches none of them.
    const int parameter = FindParameter(member, std::u16string(name.begin(), name.end()));
    if (parameter < 0) throw py::type_error(where + "no parameter " + name);
    named.push_back(parameter);
    names.push_back(name);
    values.push_back(py::reinterpret_borrow<py::object>(value));
  }
  std::vector<size_t> sources;
  uint32_t problem = 0;
  switch (PlaceArguments(member, args.size(), named, &sources, &problem)) {
    case SOk:
      break;
    case DispParamNotFound:
      throw py::type_error(where + names[problem] + " given twice");
    case DispParamNotOptional:
      throw py::type_error(where + member.parameters[problem].name + " missing");
    default:
      throw py::type_error(where + std::to_string(values.size()) + " arguments given");
  }
  std::vector<Variant> converted;
  for (size_t i = 0; i < sources.size(); ++i) {
    const ParameterDescription& parameter = member.parameters[i];
    try {
      converted.push_back(FromPython(values[sources[i]], parameter.type));
    } catch (const py::type_error& error) {
      throw py::type_error(where + parameter.name + ": " + error.what());
    } catch (const py::value_error& error) {
      throw py::value_error(where + parameter.name + ": " + error.what());
    }
  }
  return converted;
}

void BindMember(py::class_<PythonControl>& cls, const MemberDescription* member) {
  if (member->kind == MemberKind::Property) {
    const std::string doc = member->name + ": " + PythonTypeName(member->result);
    cls.def_property(
        member->name.c_str(),
        [member](PythonControl& self) { return Invoke(self, *member, InvokePropertyGet, {}); },
        [member](PythonControl& self, py::handle value) {
          Invoke(self, *member, InvokePropertyPut, {FromPython(value, member->result)});
        },
        doc.c_str());
  } else {
    cls.def(
        member->name.c_str(),
        [member](PythonControl& self, py::args args, py::kwargs kwargs) {
          return Invoke(self, *member, InvokeMethod, CallArguments(*member, args, kwargs));
        },
        Signature(*member).c_str());
  }
}

}  // namespace

void BindControl(py::module_& module) {
  py::class_<PythonControl> cls(module, "Control",
                                "The ZIP archive control: one archive open or being created at "
                                "a time, members under their automation names.");
  cls.def(py::init<>(), "Control()");
  for (const MemberDescription& member : KolvaneDispatchInterface().members)
    BindMember(cls, &member);

  cls.def(
      "Advise",
      [](PythonControl& self, py::object handler) {
        auto events = std::make_shared<PythonEvents>(std::move(handler), &self.raised);
        py::gil_scoped_release released;
        std::lock_guard<std::recursive_mutex> hold(self.busy);
        return self.control.Advise(std::move(events));
      },
      "Advise(handler) -> int\n\nConnects an event handler: its methods named after the events "
      "are called with an EventArguments object. Returns the cookie for Unadvise.");
  cls.def(
      "Unadvise",
      [](PythonControl& self, uint32_t cookie) {
        py::gil_scoped_release released;
        std::lock_guard<std::recursive_mutex> hold(self.busy);
        return self.control.Unadvise(cookie);
      },
      "Unadvise(cookie: int) -> bool\n\nDisconnects a handler; False when the cookie is not "
      "connected.");
}

}  // namespace kolvane::python
