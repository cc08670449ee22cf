// The dispatch table of _DKolvane and the description of _DKolvaneEvents.
#include "kolvane/control_dispatch.h"

#include <vector>

#include "automation/dispatch_call.h"
#include "control/control_identifiers.h"

namespace kolvane {

namespace {

using Arguments = std::vector<Variant>;  // converted to the parameters' types, in order

// Ties a member's description to the code that runs it, so that type information and calls come
// from the same table and stay in step.
struct DispatchEntry {
  MemberDescription description;
  // A plain function pointer, so the lambdas in the table must not capture anything. The control
  // comes in with each call, which lets one table serve all controls.
  Variant (*call)(CKolvaneCtrl&, const Arguments&);  // a method, or a property read
  void (*put)(CKolvaneCtrl&, const Variant&);        // a property store, else nullptr
};

// These three describe by-value parameters; the false at the end is the flag that ByReference
// further down sets to true.
ParameterDescription TextParameter(const char* name) { return {name, VarType::Text, false}; }
ParameterDescription LongParameter(const char* name) { return {name, VarType::Long, false}; }
ParameterDescription DateParameter(const char* name) { return {name, VarType::Date, false}; }

// The empty braces are the parameter list: a property here has no index parameters. Its single
// type describes the value both when read and when stored.
DispatchEntry Property(DispId id, const char* name, VarType type,
                       Variant (*get)(CKolvaneCtrl&, const Arguments&),
                       void (*put)(CKolvaneCtrl&, const Variant&)) {
  return {{id, name, MemberKind::Property, {}, type, ""}, get, put};
}

DispatchEntry Method(DispId id, const char* name, std::vector<ParameterDescription> parameters,
                     VarType result, Variant (*call)(CKolvaneCtrl&, const Arguments&),
                     const char* resultTypeName = "") {
  return {{id, name, MemberKind::Method, std::move(parameters), result, resultTypeName}, call,
          nullptr};
}

const std::vector<DispatchEntry>& Table() {
  static const std::vector<DispatchEntry> table = [] {
    using C = CKolvaneCtrl;
    using A = const Arguments&;
    std::vector<DispatchEntry> t;
    t.push_back(Property(
        dispid::Password, "Password", VarType::Text,
        [](C& c, A) { return Variant(c.GetPassword()); },
        [](C& c, const Variant& v) { c.SetPassword(v.textValue()); }));
    t.push_back(Property(
        dispid::ProcessSubfolders, "ProcessSubfolders", VarType::Boolean,
        [](C& c, A) { return Variant(c.GetProcessSubfolders()); },
        [](C& c, const Variant& v) { c.SetProcessSubfolders(v.booleanValue()); }));
    t.push_back(Property(
        dispid::PreservePaths, "PreservePaths", VarType::Boolean,
        [](C& c, A) { return Variant(c.GetPreservePaths()); },
        [](C& c, const Variant& v) { c.SetPreservePaths(v.booleanValue()); }));
    t.push_back(Property(
        dispid::BasePath, "BasePath", VarType::Text,
        [](C& c, A) { return Variant(c.GetBasePath()); },
        [](C& c, const Variant& v) { c.SetBasePath(v.textValue()); }));
    t.push_back(Property(
        dispid::CompressionLevel, "CompressionLevel", VarType::Long,
        [](C& c, A) { return Variant(c.GetCompressionLevel()); },
        [](C& c, const Variant& v) { c.SetCompressionLevel(v.longValue()); }));

    t.push_back(Method(dispid::Filename, "Filename", {LongParameter("rec")}, VarType::Text,
                       [](C& c, A a) { return Variant(c.Filename(a[0].longValue())); }));
    t.push_back(Method(dispid::FileCount, "FileCount", {}, VarType::Long,
                       [](C& c, A) { return Variant(c.FileCount()); }));
    t.push_back(Method(dispid::FileSize, "FileSize", {LongParameter("rec")}, VarType::Long,
                       [](C& c, A a) { return Variant(c.FileSize(a[0].longValue())); }));
    t.push_back(Method(dispid::FileSizeZ, "FileSizeZ", {LongParameter("rec")}, VarType::Long,
                       [](C& c, A a) { return Variant(c.FileSizeZ(a[0].longValue())); }));
    t.push_back(Method(dispid::FileSize64, "FileSize64", {LongParameter("rec")}, VarType::Double,
                       [](C& c, A a) {
                         return Variant(static_cast<double>(c.FileSize64(a[0].longValue())));
                       }));
    t.push_back(Method(dispid::FileSizeZ64, "FileSizeZ64", {LongParameter("rec")},
                       VarType::Double, [](C& c, A a) {
                         return Variant(static_cast<double>(c.FileSizeZ64(a[0].longValue())));
                       }));
    t.push_back(Method(dispid::FileDate, "FileDate", {LongParameter("rec")}, VarType::Date,
                       [](C& c, A a) { return Variant::FromDate(c.FileDate(a[0].longValue())); }));
    t.push_back(Method(dispid::OpenZip, "OpenZip", {TextParameter("file")}, VarType::Long,
                       [](C& c, A a) { return Variant(c.OpenZip(a[0].textValue())); }));
    t.push_back(Method(dispid::CreateZip, "CreateZip",
                       {TextParameter("Filename"), TextParameter("comment")}, VarType::Long,
                       [](C& c, A a) {
                         return Variant(c.CreateZip(a[0].textValue(), a[1].textValue()));
                       }));
    t.push_back(Method(dispid::Close, "Close", {}, VarType::Long,
                       [](C& c, A) { return Variant(c.Close()); }));
    t.push_back(Method(dispid::AddFile, "AddFile",
                       {TextParameter("Filename"), TextParameter("comment")}, VarType::Long,
                       [](C& c, A a) {
                         return Variant(c.AddFile(a[0].textValue(), a[1].textValue()));
                       }));
    t.push_back(Method(dispid::RemoveFile, "RemoveFile", {TextParameter("Filename")},
                       VarType::Long,
                       [](C& c, A a) { return Variant(c.RemoveFile(a[0].textValue())); }));
    t.push_back(Method(dispid::FileComment, "FileComment", {LongParameter("rec")}, VarType::Text,
                       [](C& c, A a) { return Variant(c.FileComment(a[0].longValue())); }));
    t.push_back(Method(dispid::IsCrypted, "IsCrypted", {LongParameter("rec")}, VarType::Boolean,
                       [](C& c, A a) { return Variant(c.IsCrypted(a[0].longValue())); }));
    t.push_back(Method(dispid::GlobalComment, "GlobalComment", {}, VarType::Text,
                       [](C& c, A) { return Variant(c.GlobalComment()); }));
    t.push_back(Method(dispid::TestFile, "TestFile", {TextParameter("Filename")}, VarType::Long,
                       [](C& c, A a) { return Variant(c.TestFile(a[0].textValue())); }));
    t.push_back(Method(dispid::FileAttribute, "FileAttribute", {LongParameter("rec")},
                       VarType::Long,
                       [](C& c, A a) { return Variant(c.FileAttribute(a[0].longValue())); },
                       "kvFileAttributes"));
    t.push_back(Method(dispid::ExtractToMemory, "ExtractToMemory", {TextParameter("name")},
                       VarType::Long,
                       [](C& c, A a) { return Variant(c.ExtractToMemory(a[0].textValue())); }));
    t.push_back(Method(dispid::AddFileFromMemory, "AddFileFromMemory",
                       {TextParameter("Filename"), LongParameter("FileSize"),
                        DateParameter("FileDate"), LongParameter("FileAttrib"),
                        TextParameter("comment")},
                       VarType::Long, [](C& c, A a) {
                         return Variant(c.AddFileFromMemory(a[0].textValue(), a[1].longValue(),
                                                            a[2].dateValue(), a[3].longValue(),
                                                            a[4].textValue()));
                       }));
    t.push_back(Method(dispid::MakeSFX, "MakeSFX",
                       {TextParameter("exefile"), TextParameter("zipfile")}, VarType::Long,
                       [](C& c, A a) {
                         return Variant(c.MakeSFX(a[0].textValue(), a[1].textValue()));
                       }));
    t.push_back(Method(dispid::ExtractFile, "ExtractFile", {TextParameter("Filename")},
                       VarType::Long,
                       [](C& c, A a) { return Variant(c.ExtractFile(a[0].textValue())); }));
    t.push_back(Property(
        dispid::StoreLinks, "StoreLinks", VarType::Boolean,
        [](C& c, A) { return Variant(c.GetStoreLinks()); },
        [](C& c, const Variant& v) { c.SetStoreLinks(v.booleanValue()); }));
    t.push_back(Property(
        dispid::UnsafeLinks, "UnsafeLinks", VarType::Boolean,
        [](C& c, A) { return Variant(c.GetUnsafeLinks()); },
        [](C& c, const Variant& v) { c.SetUnsafeLinks(v.booleanValue()); }));
    t.push_back(Property(
        dispid::Threads, "Threads", VarType::Long, [](C& c, A) { return Variant(c.GetThreads()); },
        [](C& c, const Variant& v) { c.SetThreads(v.longValue()); }));
    t.push_back(Property(
        dispid::GrowInPlace, "GrowInPlace", VarType::Boolean,
        [](C& c, A) { return Variant(c.GetGrowInPlace()); },
        [](C& c, const Variant& v) { c.SetGrowInPlace(v.booleanValue()); }));
    t.push_back(Property(
        dispid::CompressionMethod, "CompressionMethod", VarType::Long,
        [](C& c, A) { return Variant(c.GetCompressionMethod()); },
        [](C& c, const Variant& v) { c.SetCompressionMethod(v.longValue()); }));
    t.push_back(Property(
        dispid::EncryptionMethod, "EncryptionMethod", VarType::Long,
        [](C& c, A) { return Variant(c.GetEncryptionMethod()); },
        [](C& c, const Variant& v) { c.SetEncryptionMethod(v.longValue()); }));
    t.push_back(Method(dispid::AboutBox, "AboutBox", {}, VarType::Empty, [](C& c, A) {
      c.AboutBox();
      return Variant();
    }));
    return t;
  }();
  return table;
}

// Searches from the front, so with a duplicate id the later entry would never be reached; ids must
// be unique. An unknown id gives nullptr, which InvokeKolvane turns into DispMemberNotFound.
const DispatchEntry* FindEntry(DispId id) {
  for (const DispatchEntry& entry : Table()) {
    if (entry.description.id == id) return &entry;
  }
  return nullptr;
}

// For event parameters that the handler may change; ComEventSink writes the changed value back
// after the call.
ParameterDescription ByReference(const char* name, VarType type) { return {name, type, true}; }

}  // namespace

// Copies the descriptions out of Table(), so a member added there appears here without a second
// edit. The object is built once and the reference stays valid afterwards.
const InterfaceDescription& KolvaneDispatchInterface() {
  static const InterfaceDescription description = [] {
    InterfaceDescription d;
    d.iid = IidDKolvane;
    d.name = "_DKolvane";
    d.helpString = "Dispatch interface for Kolvane Control";
    d.hidden = true;
    for (const DispatchEntry& entry : Table()) d.members.push_back(entry.description);
    return d;
  }();
  return description;
}

// Holds descriptions only, with no functions attached, because the host's sink implements these
// members and the control calls them. Parameter order and types have to agree with the code that
// raises the events.
const InterfaceDescription& KolvaneEventInterface() {
  static const InterfaceDescription description = [] {
    InterfaceDescription d;
    d.iid = IidDKolvaneEvents;
    d.name = "_DKolvaneEvents";
    d.helpString = "Event interface for Kolvane Control";
    // Appends to d through the reference capture. Each event is declared without a result, so a
    // handler can answer only through by-reference parameters such as Cancel.
    auto event = [&](DispId id, const char* name, std::vector<ParameterDescription> parameters) {
      d.members.push_back({id, name, MemberKind::Method, std::move(parameters), VarType::Empty, ""});
    };
    event(eventid::Status, "Status",
          {TextParameter("Filename"), LongParameter("Progress"), ByReference("Cancel", VarType::Long)});
    // UncompressedData is spelled out because the helpers for by-value parameters cover only Text,
    // Long and Date.
    event(eventid::DataIn, "DataIn",
          {TextParameter("Filename"), LongParameter("Position"),
           {"UncompressedData", VarType::Variant, false}, ByReference("Cancel", VarType::Long),
           LongParameter("EndOfData")});
    // Here data flows from the handler to the control: DataToCompress is an untyped reference,
    // which ComEventSink passes as a VARIANT that can take any type.
    event(eventid::GetData, "GetData",
          {TextParameter("Filename"), ByReference("DataToCompress", VarType::Variant),
           ByReference("EndOfFile", VarType::Long)});
    // Unlike in Status, even the file name is by reference, so a handler can replace it as well as
    // the date and the attributes.
    event(eventid::UnzipPreprocessFile, "UnzipPreprocessFile",
          {ByReference("Filename", VarType::Text), ByReference("FileDate", VarType::Date),
           ByReference("FileAttrib", VarType::Long), ByReference("Cancel", VarType::Long)});
    event(eventid::ZipPreprocessFile, "ZipPreprocessFile",
          {ByReference("Filename", VarType::Text), ByReference("FileDate", VarType::Date),
           ByReference("FileAttrib", VarType::Long), ByReference("FileComment", VarType::Text),
           ByReference("Cancel", VarType::Long)});
    event(eventid::OverallStatus, "OverallStatus",
          {TextParameter("currentfile"), LongParameter("Progress"), ByReference("Cancel", VarType::Long)});
    return d;
  }();
  return description;
}

// Finds the entry, has the arguments checked and converted, runs the entry's function and stores
// its result. A failure at any stage returns at once, so the control is not called unless lookup
// and conversion have succeeded.
Scode InvokeKolvane(CKolvaneCtrl& control, DispId id, uint16_t kind, std::span<Variant> arguments,
                    Variant* result, ExceptionInfo* exception, uint32_t* argumentError) {
  const DispatchEntry* entry = FindEntry(id);
  if (entry == nullptr) return DispMemberNotFound;
  MemberAccess access = MemberAccess::Call;
  Arguments converted;
  // The table's lambdas index converted without checking its size. After success it must hold one
  // value for each declared parameter, for example five for AddFileFromMemory, or the single new
  // value for a property store.
  Scode status = PrepareCall(entry->description, kind, arguments, &access, &converted, argumentError);
  if (Failed(status)) return status;
  // Declared outside the lambda because CallAtBoundary returns only a status; the value comes out
  // through the reference capture.
  Variant value;
  status = CallAtBoundary(
      [&] {
        if (access == MemberAccess::Put) {
          // Methods have a null put, so this relies on PrepareCall choosing Put for properties
          // only.
          entry->put(control, converted[0]);
        } else {
          value = entry->call(control, converted);
        }
      },
      exception);
  if (Failed(status)) return status;
  if (access == MemberAccess::Put) {
    // A store yields no value; a caller that passed a result still gets it overwritten with an
    // empty Variant, so nothing stale remains in it.
    if (result) *result = Variant();
    return SOk;
  }
  return StoreResult(entry->description, value, result);
}

}  // namespace kolvane
