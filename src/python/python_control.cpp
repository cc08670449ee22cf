/*
 * Turns calls on a Python object into calls on the archive control and turns its results and
 * failures back into Python values and exceptions. Members from the dispatch description go
 * through Invoke; the hand-written ones mostly go through RunTyped and HostAccess. Both paths
 * release the GIL, then take the control's mutex, do the work, and only with the GIL back raise
 * errors. An exception kept from a handler is raised before a failure of the call itself. Python
 * objects are converted before the GIL is released or after it returns, and code that runs in
 * between must take the GIL before it touches one.
 */
#include "python/python_control.h"

#include <cstdio>
#include <functional>
#include <optional>
#include <string_view>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kolvane/archive_diagnosis.h"
#include "kolvane/argument_placement.h"
#include "kolvane/control_dispatch.h"
#include "kolvane/host_access.h"
#include "platform/platform.h"
#include "python/python_events.h"
#include "python/python_values.h"

namespace kolvane::python {

namespace {

// State behind one Python Control object. Each PythonEvents made in Advise holds the address of
// `raised`, and the mutex makes the struct neither copyable nor movable, so that address stays the
// same for as long as the object lives.
struct PythonControl {
  CKolvaneCtrl control;
  std::recursive_mutex busy;  // one call at a time; a handler's call back in is the same thread
  RaisedInHandler raised;
};

// Gives text of the form "Member(first: type, second: type) -> type". It is the docstring of a
// bound method and also the prefix of every error CallArguments raises, so a change here shows in
// both.
std::string Signature(const MemberDescription& member) {
  std::string text = member.name + "(";
  for (size_t i = 0; i < member.parameters.size(); ++i) {
    if (i > 0) text += ", ";
    text += member.parameters[i].name + ": " + PythonTypeName(member.parameters[i].type);
  }
  return text + ") -> " + PythonTypeName(member.result);
}

// PyErr_SetString sets the interpreter's error indicator and error_already_set picks it up from
// there, so the caller must hold the GIL.
[[noreturn]] void RaisePythonError(PyObject* type, const std::string& message) {
  PyErr_SetString(type, message.c_str());
  throw py::error_already_set();
}

// Maps a failed dispatch status to a Python exception. DispException carries the control's own
// error and becomes AutomationError; the other statuses come from the dispatch layer and become
// built-in exception types.
[[noreturn]] void RaiseCallError(const MemberDescription& member, Scode status,
                                 const ExceptionInfo& exception, uint32_t argumentError) {
  if (status == DispException) {
    // Looked up when an error is raised, not when the module is set up: the package that holds the
    // class wraps this module and may still be loading then.
    py::object type = py::module_::import("kolvane").attr("AutomationError");
    // The first argument is the low 16 bits of the code and the third is the whole code, unsigned:
    // 0x800A0035 gives 53 and 0x800A0035.
    py::object error = type(exception.code & 0xffff, TextToPython(exception.description),
                            static_cast<uint32_t>(exception.code), TextToPython(exception.source));
    PyErr_SetObject(type.ptr(), error.ptr());
    throw py::error_already_set();
  }
  const std::string where = member.name + ": ";
  // An index past the last parameter names no argument, as when a property without parameters is
  // assigned; the message then says "value".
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
      // The cast makes a negative status print as its usual eight hex digits: -2147467259 becomes
      // 0x80004005. With the ending null that takes 11 of the 16 characters.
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
    // Declared after the GIL release, so it is destroyed first: the mutex is free before this
    // thread waits for the GIL again. Python handlers take the GIL while this mutex is held, so
    // waiting for the mutex with the GIL in hand could block both threads for good.
    std::lock_guard<std::recursive_mutex> hold(self.busy);
    status = InvokeKolvane(self.control, member.id, kind, arguments, &result, &exception,
                           &argumentError);
  }
  // Checked before the status, because a handler's exception also changes how the operation ends
  // and is the real cause. Take empties the store, so the exception is not raised a second time by
  // the next call.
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
  // Holds the parameter index of each keyword argument, in the order their values are appended
  // after the positional ones. names runs parallel to it, for the messages.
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
  // sources[i] is the position in values of the argument for parameter i. For parameters (x, y)
  // and the call f(y=2, x=1), values is [2, 1], named is [1, 0] and sources becomes [1, 0].
  std::vector<size_t> sources;
  // What this index refers to depends on the status: a keyword in names when a parameter is given
  // twice, a parameter of the member when one is missing.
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
    // Conversion errors are thrown again with the signature and parameter name in front, keeping
    // their type. Exceptions of other types pass through unchanged.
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

// The lambdas keep the pointer, not a copy, so the description must outlive the Python class. Each
// property gets a setter, even one the control may refuse to write: the refusal comes back as a
// status from InvokeKolvane.
void BindMember(py::class_<PythonControl>& cls, const MemberDescription* member) {
  if (member->kind == MemberKind::Property) {
    const std::string doc = member->name + ": " + PythonTypeName(member->result);
    cls.def_property(
        member->name.c_str(),
        [member](PythonControl& self) { return Invoke(self, *member, InvokePropertyGet, {}); },
        [member](PythonControl& self, py::handle value) {
          // The type read from a property is also the type it accepts. The value is converted
          // here, while the GIL is still held, before Invoke releases it.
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

// Counterpart of the DispException case in RaiseCallError for errors thrown by the typed
// interface. The four arguments must stay in the same order, so that Python sees one kind of
// AutomationError from both paths.
[[noreturn]] void RaiseAutomationError(const AutomationError& error) {
  py::object type = py::module_::import("kolvane").attr("AutomationError");
  py::object raised = type(static_cast<uint32_t>(error.code()) & 0xffff,
                           TextToPython(error.description()),
                           static_cast<uint32_t>(error.code()), TextToPython(error.source()));
  PyErr_SetObject(type.ptr(), raised.ptr());
  throw py::error_already_set();
}

// Runs a call of the typed interface as Invoke runs a member: without the GIL, one at a time,
// its automation error raised as AutomationError.
int32_t RunTyped(PythonControl& self, const std::function<int32_t()>& call) {
  int32_t result = 0;
  // The error is copied out of the block because building a Python exception needs the GIL, which
  // is back only after the block ends.
  std::optional<AutomationError> failed;
  {
    py::gil_scoped_release released;
    std::lock_guard<std::recursive_mutex> hold(self.busy);
    try {
      result = call();
    } catch (const AutomationError& error) {
      failed = error;
    }
  }
  if (std::optional<py::error_already_set> error = self.raised.Take()) throw *error;
  if (failed) RaiseAutomationError(*failed);
  return result;
}

}  // namespace

// Called once while the module is initialised. The loop hands BindMember the address of each table
// element, so the members must be bound from the table itself and not from a temporary copy.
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
        // Built before the GIL is released, since the constructor looks up the handler's methods.
        // All handlers of a control share one `raised`, so an exception in one also silences the
        // others for the rest of that call.
        auto events = std::make_shared<PythonEvents>(std::move(handler), &self.raised);
        py::gil_scoped_release released;
        std::lock_guard<std::recursive_mutex> hold(self.busy);
        return self.control.Advise(std::move(events));
      },
      "Advise(handler) -> int\n\nConnects an event handler: its methods named after the events "
      "are called with an EventArguments object. Returns the cookie for Unadvise.");
  cls.def(
      "read_bytes",
      [](PythonControl& self, std::string name, py::object sink, int32_t index) -> py::object {
        // Without a sink the whole entry comes back as bytes; with one, each block goes to
        // sink(block) as it is decoded, and a false result stops the data. With an index,
        // that entry is read: made current first, it is the one its name finds.
        if (index >= 0)
          RunTyped(self, [&] {
            name = HostAccess(self.control).StoredNameAt(index);
            return 0;
          });
        // The data is gathered in a std::string, which needs no GIL, and becomes bytes once the
        // GIL is back. Whatever was decoded is returned even when result reports a failure, so
        // callers must look at result.
        if (sink.is_none()) {
          std::string data;
          const int32_t result = RunTyped(self, [&] {
            return HostAccess(self.control).ReadEntryBytes(name, [&](const char* block,
                                                                     size_t length) {
              data.append(block, length);
              return true;
            });
          });
          return py::make_tuple(result, py::bytes(data));
        }
        const int32_t result = RunTyped(self, [&] {
          return HostAccess(self.control).ReadEntryBytes(
              name, [&](const char* block, size_t length) {
                // Taken anew for each block, as RunTyped released it. It is declared outside the
                // try so that it is still held in the catch, where the Python error is moved.
                py::gil_scoped_acquire held;
                try {
                  // The result is judged by Python truth, so a sink that returns None stops after
                  // its first block: list.append does, while a file's write returns a nonzero
                  // count and goes on.
                  return py::bool_(sink(py::bytes(block, length))).cast<bool>();
                } catch (py::error_already_set& error) {
                  // The exception is kept instead of thrown through the decoder; false ends the
                  // data, and RunTyped raises the kept error once the read has returned.
                  self.raised.Keep(std::move(error));
                  return false;
                }
              });
        });
        return py::make_tuple(result, py::none());
      },
      py::arg("name"), py::arg("sink") = py::none(), py::arg("index") = -1,
      "read_bytes(name, sink=None, index=-1) -> (result, bytes or None)\n\nThe entry's data "
      "exactly, decrypted with Password; no event fires. result is ExtractToMemory's. With "
      "index >= 0, entry index is read (name is then not used).");
  cls.def(
      "extract_at",
      [](PythonControl& self, int32_t index) -> py::object {
        // The entry by its index, never its name taken as a pattern; a link entry is made
        // after it, as ExtractFile makes links after the files.
        std::string linkFailure;
        const int32_t result = RunTyped(self, [&] {
          HostAccess host(self.control);
          EntryExtraction extraction(host);
          // The status is that of the entry itself. Links are made before Close, and a link that
          // fails does not change the status: the first nonempty description is returned beside
          // it.
          const int32_t status = extraction.ExtractAt(index);
          for (const LinkFailure& failure : extraction.MakeQueuedLinks())
            if (linkFailure.empty()) linkFailure = failure.description;
          extraction.Close();
          return status;
        });
        return py::make_tuple(result, linkFailure.empty() ? py::object(py::none())
                                                          : py::object(py::str(linkFailure)));
      },
      py::arg("index"),
      "extract_at(index) -> (result, link failure or None)\n\nExtractFile of entry index "
      "itself, below BasePath; the description of a link entry that was not made, or None.");
  cls.def(
      "add_file",
      [](PythonControl& self, const std::string& path, const std::string& name) {
        // The file's entry takes `name`: a handler connected last, so that it has the last
        // word, renames it in the preprocessing event.
        struct Rename : KolvaneEvents {
          Text name;
          void ZipPreprocessFile(Text& filename, Date&, int32_t&, Text&, int32_t&) override {
            filename = name;
          }
        };
        auto rename = std::make_shared<Rename>();
        rename->name = platform::AnsiToText(name);
        // The folder part includes its slash: "data/in/a.txt" has its last slash at 7, so
        // folderLength is 8 and "a.txt" remains. A path without a slash gives 0.
        const size_t slash = path.rfind('/');
        const size_t folderLength = slash == std::string::npos ? 0 : slash + 1;
        // Filled in by the lambda below and read by Disconnect through a reference. It stays 0
        // when Advise did not return, and then there is nothing to disconnect; otherwise the
        // renaming handler goes on every way out, so later additions are not renamed.
        uint32_t cookie = 0;
        struct Disconnect {
          PythonControl& self;
          uint32_t& cookie;
          ~Disconnect() {
            if (cookie != 0) self.control.Unadvise(cookie);
          }
        } disconnect{self, cookie};
        return RunTyped(self, [&] {
          cookie = self.control.Advise(rename);
          return HostAccess(self.control).AddOneFile(path, folderLength, "");
        });
      },
      py::arg("path"), py::arg("name"),
      "add_file(path, name) -> int\n\nAddFile of the one file at path (taken literally, no "
      "pattern or list), its data streamed from disk, as the entry `name`.");
  cls.def(
      "add_bytes",
      [](PythonControl& self, const std::string& name, py::bytes data, double date,
         int32_t attributes, const std::string& comment) {
        // A view of the bytes object's own buffer, not a copy. It can be read without the GIL
        // because `data` keeps the object alive and bytes never change.
        const std::string_view view = data;
        return RunTyped(self, [&] {
          return HostAccess(self.control).AddBytes(name, Date{date}, attributes, comment,
                                                   view.data(), view.size());
        });
      },
      "add_bytes(name, data, date, attributes, comment) -> int\n\nAddFileFromMemory with the "
      "entry's data given as bytes, exactly; no GetData event fires.");
  cls.def(
      "entry_record",
      [](PythonControl& self, int32_t index) -> py::object {
        EntryRecord entry;
        bool found = false;
        // With three entries, 0 to 2 pass. A negative index is refused before the control is
        // called, so it does not count from the end as it would in a Python list.
        if (index < 0 || index >= RunTyped(self, [&] { return self.control.FileCount(); }))
          throw py::index_error("entry index out of range");
        RunTyped(self, [&] {
          (void)self.control.Filename(index);  // makes the entry current; raises when out of range
          found = HostAccess(self.control).EntryRecordAt(index, &entry, /*withExactTime=*/true);
          return 0;
        });
        if (!found) return py::none();
        // Only mtime is computed here: 10 seconds and 500000000 nanoseconds give 10.5. A double
        // near present-day times resolves about 0.24 microseconds, so finer steps are rounded.
        py::dict record;
        // Given as bytes because a stored name need not be valid UTF-8; decoding is left to the
        // caller.
        record["name"] = py::bytes(entry.storedName);
        record["name_from_unicode_field"] = entry.nameFromUnicodeField;
        record["crc"] = entry.crc32;
        record["method"] = entry.method;
        record["flags"] = entry.flags;
        record["dos_date_time"] = entry.dosDateTime;
        record["external_attr"] = entry.externalAttributes;
        record["internal_attr"] = entry.internalAttributes;
        record["file_size"] = entry.uncompressedSize;
        record["compress_size"] = entry.compressedSize;
        record["create_version"] = entry.versionMadeBy;
        record["extract_version"] = entry.versionNeeded;
        // The exact modification time (NTFS or extended timestamp), seconds since 1970 UTC.
        record["mtime"] =
            entry.hasExactTime
                ? py::object(py::float_(static_cast<double>(entry.exactSeconds) +
                                        entry.exactNanoseconds / 1e9))
                : py::object(py::none());
        return record;
      },
      "entry_record(index) -> dict or None\n\nEntry index's central record as stored: crc, "
      "method, flags, dos_date_time, external_attr, sizes, the whole name as bytes (the stored "
      "name, or the UTF-8 name of its Unicode path field where that field's CRC-32 matches the "
      "stored name: name_from_unicode_field) and mtime, the exact modification time in seconds "
      "since 1970 UTC where the entry keeps one (None otherwise).");
  // A function of the module, not of Control: it works from the path alone, so it needs no mutex,
  // only the release of the GIL while the file is examined.
  module.def(
      "diagnose",
      [](const std::string& path) {
        ArchiveDiagnosis diagnosis;
        {
          py::gil_scoped_release released;
          diagnosis = DiagnoseArchive(path);
        }
        // The enum's numeric values reach Python and are listed in the docstring, so reordering
        // the enum would change what callers see.
        return py::make_tuple(static_cast<int>(diagnosis.problem), DescribeProblem(diagnosis),
                              diagnosis.offset, diagnosis.parts, diagnosis.systemError);
      },
      "diagnose(path) -> (problem, description, offset, parts, errno)\n\nWhy an archive does "
      "not open: problem 0 none, 1 no such file, 2 folder, 3 permission, 4 other system "
      "error, 5 not an archive, 6 damaged at offset, 7 split into parts.");
  cls.def(
      "Unadvise",
      [](PythonControl& self, uint32_t cookie) {
        // A handler may call this during its own event: the mutex is recursive and the thread is
        // the same. If the last reference to a PythonEvents goes here, its destructor takes the
        // GIL itself.
        py::gil_scoped_release released;
        std::lock_guard<std::recursive_mutex> hold(self.busy);
        return self.control.Unadvise(cookie);
      },
      "Unadvise(cookie: int) -> bool\n\nDisconnects a handler; False when the cookie is not "
      "connected.");
}

}  // namespace kolvane::python
