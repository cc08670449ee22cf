// The extension module kolvane._kolvane, which the package kolvane wraps.
#include <pybind11/pybind11.h>

#include "python/python_control.h"
#include "python/python_events.h"
#include "python/python_values.h"

PYBIND11_MODULE(_kolvane, module) {
  namespace py = pybind11;
  kolvane::python::InitializeValues();
  py::options options;
  options.disable_function_signatures();  // each docstring gives the automation signature
  module.attr("__version__") = KOLVANE_VERSION;
  kolvane::python::BindEventArguments(module);
  kolvane::python::BindControl(module);
}
