// Events for Python handlers. A handler is any object; for each event it has a method of that
// name (Status, DataIn, GetData, UnzipPreprocessFile, ZipPreprocessFile, OverallStatus), it
// is called with one EventArguments object whose attributes are the event's parameters under
// their automation names. By-reference parameters are writable attributes: what the handler
// leaves in them is what the control reads back (Cancel = True skips or stops, a new
// Filename renames). Names compare without case, as automation names do.
//
// The operation runs without the GIL; each event takes it for the handler's call. An
// exception in a handler is kept for the caller: from then on no handler of that call is
// called again, files not begun yet are skipped, the file in progress is finished (so no
// entry and no extracted file is left half-written), data sent to memory stops, and data
// asked for ends (the entry keeps the blocks delivered before). The method then raises it.
#pragma once

#include <pybind11/pybind11.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kolvane/events.h"

namespace kolvane::python {

namespace py = pybind11;

enum class FieldType { Text, Long, Flag, Date, Bytes };

struct EventField {
  std::string name;
  FieldType type;
  bool writable;  // a by-reference parameter
  py::object value;
  bool assigned = false;  // by the handler
};

class EventArguments {
 public:
  EventArguments(std::string event, std::vector<EventField> fields);
  // AttributeError for a name the event does not have, or a parameter passed by value;
  // TypeError, ValueError or OverflowError for a value the parameter cannot take.
  py::object Get(const std::string& name) const;
  void Set(const std::string& name, py::handle value);
  // The value of a parameter the handler assigned, else nullptr: a value it did not touch
  // goes back as the control offered it (a date not rounded through a datetime).
  const py::object* Assigned(const char* name) const;
  std::string Repr() const;
  py::list Names() const;

 private:
  const EventField* Find(const std::string& name) const;
  std::string m_event;
  std::vector<EventField> m_fields;
};

// Where the exception a handler raised during a call is kept until the call returns.
// The error is touched under the GIL only; `raised` tells without it (events may come from
// any thread) whether there is one.
struct RaisedInHandler {
  std::optional<py::error_already_set> error;
  std::atomic<bool> raised{false};
  void Keep(py::error_already_set e) {
    error = std::move(e);
    raised = true;
  }
  std::optional<py::error_already_set> Take() {
    std::optional<py::error_already_set> taken = std::move(error);
    error.reset();
    raised = false;
    return taken;
  }
};

class PythonEvents : public KolvaneEvents {
 public:
  // The handler's event methods are looked up now.
  PythonEvents(py::object handler, RaisedInHandler* raised);
  ~PythonEvents() override;  // drops the handler under the GIL, wherever the last owner is

  void Status(const Text& filename, int32_t progress, int32_t& cancel) override;
  void DataIn(const Text& filename, int32_t position, const Text& uncompressedData,
              int32_t& cancel, int32_t endOfData) override;
  void GetData(const Text& filename, Text& dataToCompress, int32_t& endOfFile) override;
  void UnzipPreprocessFile(Text& filename, Date& fileDate, int32_t& fileAttrib,
                           int32_t& cancel) override;
  void ZipPreprocessFile(Text& filename, Date& fileDate, int32_t& fileAttrib, Text& fileComment,
                         int32_t& cancel) override;
  void OverallStatus(const Text& currentfile, int32_t progress, int32_t& cancel) override;

  const py::object& handler() const { return m_handler; }

 private:
  enum Event { StatusEvent, DataInEvent, GetDataEvent, UnzipEvent, ZipEvent, OverallEvent, Count };
  // Calls the handler's method for `event` with `fields` (under the GIL); nullptr when the
  // handler has no such method or when a handler of this call has raised (kept in *m_raised).
  const EventArguments* Deliver(Event event, std::vector<EventField> fields, py::object* holder);
  void Progress(Event event, const char* nameField, const Text& name, int32_t progress,
                int32_t& cancel);

  py::object m_handler;
  py::object m_methods[Count];
  RaisedInHandler* m_raised;
};

void BindEventArguments(py::module_& module);

}  // namespace kolvane::python
