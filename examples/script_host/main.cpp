// Usage: script_host MODULE REGISTRY
// Registers the component module in the registry file REGISTRY, creates the control by its
// ProgID and drives it by name, as a script host would.
#include <kolvane/automation.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string Narrow(const kolvane::Text& text) { return {text.begin(), text.end()}; }

// Calls member `name` of `object` the way a script host does: look the name up, then invoke
// it with the arguments in order. A failure prints the automation error and ends the host.
kolvane::Variant Call(kolvane::Dispatch& object, const char16_t* name, uint16_t kind,
                      std::vector<kolvane::Variant> arguments = {}) {
  kolvane::DispId id;
  if (object.GetIdOfName(name, &id) != kolvane::SOk) {
    std::fprintf(stderr, "no member %s\n", Narrow(name).c_str());
    std::exit(1);
  }
  kolvane::Variant result;
  kolvane::ExceptionInfo error;
  kolvane::Scode code = object.Invoke(id, kind, arguments, &result, &error, nullptr);
  if (code != kolvane::SOk) {
    std::fprintf(stderr, "%s failed: %s (%d)\n", Narrow(name).c_str(),
                 Narrow(error.description).c_str(), error.code & 0xffff);
    std::exit(1);
  }
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: script_host MODULE REGISTRY\n");
    return 2;
  }
  kolvane::SetRegistryLocation(argv[2]);
  if (kolvane::RegisterServer(argv[1]) != kolvane::SOk) {
    std::fprintf(stderr, "cannot register %s\n", argv[1]);
    return 1;
  }
  std::shared_ptr<kolvane::Dispatch> zip;
  if (kolvane::CreateObject("KOLVANE.KolvaneCtrl.1", &zip) != kolvane::SOk) {
    std::fprintf(stderr, "cannot create KOLVANE.KolvaneCtrl.1\n");
    return 1;
  }
  using kolvane::InvokeMethod;
  using kolvane::InvokePropertyGet;
  using kolvane::InvokePropertyPut;

  std::ofstream("script.txt") << "written through dispatch\n";
  Call(*zip, u"CompressionLevel", InvokePropertyPut, {kolvane::Variant(u"9")});  // text converts
  Call(*zip, u"CreateZip", InvokeMethod, {kolvane::Variant(u"script.zip"), kolvane::Variant(u"by name")});
  Call(*zip, u"AddFile", InvokeMethod, {kolvane::Variant(u"script.txt"), kolvane::Variant(u"")});
  Call(*zip, u"Close", InvokeMethod);

  Call(*zip, u"OpenZip", InvokeMethod, {kolvane::Variant(u"script.zip")});
  int32_t count = Call(*zip, u"FileCount", InvokeMethod | InvokePropertyGet).longValue();
  for (int32_t i = 0; i < count; ++i) {
    kolvane::Variant name = Call(*zip, u"Filename", InvokeMethod, {kolvane::Variant(i)});
    kolvane::Variant size = Call(*zip, u"FileSize", InvokeMethod, {kolvane::Variant(i)});
    kolvane::Variant test = Call(*zip, u"TestFile", InvokeMethod, {name});
    std::printf("%s %d bytes, test %d\n", Narrow(name.textValue()).c_str(), size.longValue(),
                test.longValue());
  }
  kolvane::Variant comment = Call(*zip, u"GlobalComment", InvokeMethod);
  std::printf("comment: %s\n", Narrow(comment.textValue()).c_str());
  return 0;
}
