/*
 * Carries the control's events to a Python handler and its answers back. Each event method packs
 * its parameters into EventFields, Deliver passes them as one EventArguments object to the method
 * found at construction, and the event method then copies back only what the handler assigned. An
 * exception goes into the RaisedInHandler shared with the caller, and each event method chooses
 * its own way to wind the operation down. Events arrive without the GIL, so Python objects are
 * touched only after it has been taken.
 */
#include "python/python_events.h"

#include <algorithm>

#include "platform/platform.h"
#include "python/python_values.h"

namespace kolvane::python {

namespace {

// Folds only A to Z, whatever the locale: "filedate" finds "FileDate". Names of different length
// are unequal, since std::equal is given both ends.
bool SameName(const std::string& a, const std::string& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
  });
}

// The value a parameter holds, in the one Python form each type has.
py::object Normalized(FieldType type, py::handle value) {
  // Converting to the control's type and back makes a bad value fail at the assignment, inside the
  // handler, and lets the later read-back rely on the type and range. An assigned path reads back
  // as str, the number 2 in a flag as True, and a datetime loses its microseconds.
  switch (type) {
    case FieldType::Text:
      return TextToPython(TextFromPython(value));
    case FieldType::Long:
      return py::int_(LongFromPython(value));
    case FieldType::Flag: {
      // A negative result means that the object's own truth test raised, with the error already
      // set.
      const int truth = PyObject_IsTrue(value.ptr());
      if (truth < 0) throw py::error_already_set();
      return py::bool_(truth == 1);
    }
    case FieldType::Date:
      return DateToPython(DateFromPython(value));
    case FieldType::Bytes: {
      std::string bytes = BytesFromPython(value);
      // The control's data ends at a NUL: a block holding one would lose the rest.
      if (bytes.find('\0') != std::string::npos)
        throw py::value_error("DataToCompress cannot hold a NUL byte");
      return py::bytes(bytes);
    }
  }
  return py::none();
}

EventField TextField(const char* name, const Text& value, bool writable = false) {
  return {name, FieldType::Text, writable, TextToPython(value)};
}
EventField LongField(const char* name, int32_t value, bool writable = false) {
  return {name, FieldType::Long, writable, py::int_(value)};
}
// The handler sees just True or False, so a flag of -1 shows as True; ReadFlag brings the -1 back.
EventField FlagField(const char* name, int32_t value, bool writable = true) {
  return {name, FieldType::Flag, writable, py::bool_(value != 0)};
}
EventField DateField(const char* name, Date value) {
  return {name, FieldType::Date, true, DateToPython(value)};
}
EventField BytesField(const char* name, const Text& value, bool writable) {
  return {name, FieldType::Bytes, writable, py::bytes(platform::TextToAnsi(value))};
}

// A flag read back: a set flag keeps a non-zero value that a handler before left.
void ReadFlag(const EventArguments& arguments, const char* name, int32_t& flag) {
  // Normalized has stored a real bool, so comparing with Py_True is enough. Assigning True leaves
  // a flag of -1 at -1 and turns 0 into 1; assigning False gives 0.
  if (const py::object* value = arguments.Assigned(name))
    flag = value->ptr() != Py_True ? 0 : flag != 0 ? flag : 1;
}
void ReadText(const EventArguments& arguments, const char* name, Text& text) {
  if (const py::object* value = arguments.Assigned(name)) text = TextFromPython(*value);
}

// Indexed by PythonEvents::Event, so the order here must follow that enum.
const char* const EventNames[] = {"Status",  "DataIn", "GetData", "UnzipPreprocessFile",
                                  "ZipPreprocessFile", "OverallStatus"};

}  // namespace

EventArguments::EventArguments(std::string event, std::vector<EventField> fields)
    : m_event(std::move(event)), m_fields(std::move(fields)) {}

const EventField* EventArguments::Find(const std::string& name) const {
  for (const EventField& field : m_fields) {
    if (SameName(field.name, name)) return &field;
  }
  return nullptr;
}

// Python calls __getattr__ only when the normal lookup has failed. AttributeError is what lets
// hasattr and getattr with a default work on these objects.
py::object EventArguments::Get(const std::string& name) const {
  const EventField* field = Find(name);
  if (field == nullptr) throw py::attribute_error(m_event + " has no parameter " + name);
  return field->value;
}

// __setattr__ catches every assignment, so a misspelled name raises instead of quietly creating a
// new attribute.
void EventArguments::Set(const std::string& name, py::handle value) {
  auto found = std::find_if(m_fields.begin(), m_fields.end(),
                           [&](const EventField& f) { return SameName(f.name, name); });
  EventField* field = found == m_fields.end() ? nullptr : &*found;
  if (field == nullptr) throw py::attribute_error(m_event + " has no parameter " + name);
  if (!field->writable)
    throw py::attribute_error(m_event + "'s " + field->name + " is passed by value");
  // If the conversion throws, the field keeps its old value and is not marked as assigned.
  field->value = Normalized(field->type, value);
  field->assigned = true;
}

// The pointer leads into m_fields, so it holds only while the EventArguments object lives.
const py::object* EventArguments::Assigned(const char* name) const {
  const EventField* field = Find(name);
  return field != nullptr && field->assigned ? &field->value : nullptr;
}

// Gives, for example, Status(Filename='a.txt', Progress=50, Cancel=False).
std::string EventArguments::Repr() const {
  std::string text = m_event + "(";
  for (size_t i = 0; i < m_fields.size(); ++i) {
    if (i > 0) text += ", ";
    text += m_fields[i].name;
    text += "=";
    text += py::repr(m_fields[i].value).cast<std::string>();
  }
  return text + ")";
}

py::list EventArguments::Names() const {
  py::list names;
  for (const EventField& field : m_fields) names.append(field.name);
  return names;
}

// Needs the GIL. Methods put on the handler later are not noticed. m_methods stays unchanged until
// the destructor, which is why the events can test it without the GIL.
PythonEvents::PythonEvents(py::object handler, RaisedInHandler* raised)
    : m_handler(std::move(handler)), m_raised(raised) {
  for (int event = 0; event < Count; ++event) {
    // An attribute set to None counts as absent, and so does one whose lookup fails.
    py::object method = py::getattr(m_handler, EventNames[event], py::none());
    if (!method.is_none()) m_methods[event] = std::move(method);
  }
}

PythonEvents::~PythonEvents() {
  py::gil_scoped_acquire gil;
  // The references are dropped in the body because the members themselves are destroyed after
  // `gil` has gone; by then they are empty and touch no Python object.
  for (py::object& method : m_methods) method = py::object();
  m_handler = py::object();
}

// The result points into the Python object held by *holder, so the caller must keep the holder
// while reading it.
const EventArguments* PythonEvents::Deliver(Event event, std::vector<EventField> fields,
                                      py::object* holder) {
  // Reads `error` itself, not the atomic flag, and therefore needs the GIL.
  if (m_raised->error || !m_methods[event]) return nullptr;
  try {
    *holder = py::cast(EventArguments(EventNames[event], std::move(fields)));
    // The method's return value is ignored; answers come back through the attributes alone.
    m_methods[event](*holder);
    return &holder->cast<EventArguments&>();
  } catch (py::error_already_set& error) {
    m_raised->Keep(std::move(error));
  } catch (py::builtin_exception& error) {
    // pybind11's C++ exceptions, such as py::type_error, are made into a Python error first, so
    // that both kinds are kept in the same form.
    error.set_error();
    m_raised->Keep(py::error_already_set());
  }
  return nullptr;
}

void PythonEvents::Progress(Event event, const char* nameField, const Text& name,
                            int32_t progress, int32_t& cancel) {
  // No look at `raised` is needed, unlike in the events below: progress has nothing to stop after
  // an error, and `cancel` keeps the value it came with.
  if (!m_methods[event]) return;
  py::gil_scoped_acquire gil;
  // After a handler raised, the file in progress is finished: no half-written entry or file.
  py::object holder;
  if (const EventArguments* arguments =
          Deliver(event, {TextField(nameField, name), LongField("Progress", progress),
                          FlagField("Cancel", cancel)},
                  &holder))
    ReadFlag(*arguments, "Cancel", cancel);
}

void PythonEvents::Status(const Text& filename, int32_t progress, int32_t& cancel) {
  Progress(StatusEvent, "Filename", filename, progress, cancel);
}

void PythonEvents::OverallStatus(const Text& currentfile, int32_t progress, int32_t& cancel) {
  Progress(OverallEvent, "currentfile", currentfile, progress, cancel);
}

void PythonEvents::DataIn(const Text& filename, int32_t position, const Text& uncompressedData,
                          int32_t& cancel, int32_t endOfData) {
  // Without a DataIn method there is still work when another handler has raised, say in Status:
  // the event must go on and set `cancel`. The atomic flag tells this before the GIL is taken. The
  // three events below start the same way.
  if (!m_methods[DataInEvent] && !m_raised->raised) return;
  py::gil_scoped_acquire gil;
  py::object holder;
  const EventArguments* arguments =
      Deliver(DataInEvent,
              {TextField("Filename", filename), LongField("Position", position),
               BytesField("UncompressedData", uncompressedData, false), FlagField("Cancel", cancel),
               FlagField("EndOfData", endOfData, false)},
              &holder);
  // True for an exception from this very call as well as for an earlier one.
  if (m_raised->error) {
    cancel = 1;  // data to memory stops: nothing is left half-done
  } else if (arguments) {
    ReadFlag(*arguments, "Cancel", cancel);
  }
}

void PythonEvents::GetData(const Text& filename, Text& dataToCompress, int32_t& endOfFile) {
  if (!m_methods[GetDataEvent] && !m_raised->raised) return;
  py::gil_scoped_acquire gil;
  py::object holder;
  const EventArguments* arguments =
      Deliver(GetDataEvent,
              {TextField("Filename", filename), BytesField("DataToCompress", dataToCompress, true),
               FlagField("EndOfFile", endOfFile)},
              &holder);
  if (m_raised->error) {
    endOfFile = 1;
  } else if (arguments) {
    // A block the handler did not assign stays as the control passed it. An assigned one is bytes
    // without a NUL, as Normalized made sure.
    if (const py::object* data = arguments->Assigned("DataToCompress"))
      dataToCompress = platform::AnsiToText(std::string(data->cast<py::bytes>()));
    ReadFlag(*arguments, "EndOfFile", endOfFile);
  }
}

void PythonEvents::UnzipPreprocessFile(Text& filename, Date& fileDate, int32_t& fileAttrib,
                                       int32_t& cancel) {
  if (!m_methods[UnzipEvent] && !m_raised->raised) return;
  py::gil_scoped_acquire gil;
  py::object holder;
  const EventArguments* arguments =
      Deliver(UnzipEvent,
              {TextField("Filename", filename, true), DateField("FileDate", fileDate),
               LongField("FileAttrib", fileAttrib, true), FlagField("Cancel", cancel)},
              &holder);
  if (m_raised->error) {
    cancel = 1;  // files not begun yet are skipped
  } else if (arguments) {
    ReadText(*arguments, "Filename", filename);
    if (const py::object* date = arguments->Assigned("FileDate")) fileDate = DateFromPython(*date);
    // The cast cannot overflow, since the assignment went through LongFromPython.
    if (const py::object* attributes = arguments->Assigned("FileAttrib"))
      fileAttrib = attributes->cast<int32_t>();
    ReadFlag(*arguments, "Cancel", cancel);
  }
}

void PythonEvents::ZipPreprocessFile(Text& filename, Date& fileDate, int32_t& fileAttrib,
                                     Text& fileComment, int32_t& cancel) {
  if (!m_methods[ZipEvent] && !m_raised->raised) return;
  py::gil_scoped_acquire gil;
  py::object holder;
  const EventArguments* arguments =
      Deliver(ZipEvent,
              {TextField("Filename", filename, true), DateField("FileDate", fileDate),
               LongField("FileAttrib", fileAttrib, true),
               TextField("FileComment", fileComment, true), FlagField("Cancel", cancel)},
              &holder);
  if (m_raised->error) {
    cancel = 1;
  } else if (arguments) {
    // The assigned values are copied back even when the handler also sets Cancel.
    ReadText(*arguments, "Filename", filename);
    if (const py::object* date = arguments->Assigned("FileDate")) fileDate = DateFromPython(*date);
    if (const py::object* attributes = arguments->Assigned("FileAttrib"))
      fileAttrib = attributes->cast<int32_t>();
    ReadText(*arguments, "FileComment", fileComment);
    ReadFlag(*arguments, "Cancel", cancel);
  }
}

// Must run before the first event, as py::cast in Deliver needs the registered type. No
// constructor is bound, so Python code cannot create such an object itself.
void BindEventArguments(py::module_& module) {
  py::class_<EventArguments>(module, "EventArguments",
                             "The parameters of one event, as attributes under their automation "
                             "names; by-reference ones may be assigned.")
      .def("__getattr__", &EventArguments::Get)
      .def("__setattr__", &EventArguments::Set)
      .def("__repr__", &EventArguments::Repr)
      .def("__dir__", &EventArguments::Names);
}

}  // namespace kolvane::python
