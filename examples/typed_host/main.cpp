// Creates an archive of one file with a progress handler, then lists and tests it.
#include <kolvane/KolvaneCtrl.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

namespace {

// ASCII only, which is all this example needs.
std::u16string Wide(const std::string& text) { return {text.begin(), text.end()}; }
std::string Narrow(const std::u16string& text) { return {text.begin(), text.end()}; }

class PrintProgress : public kolvane::KolvaneEvents {
 public:
  // Prints only for a progress of exactly 100; the unnamed reference parameter is left as the
  // caller set it.
  void Status(const kolvane::Text& filename, int32_t progress, int32_t&) override {
    if (progress == 100) std::printf("%s: 100%%\n", Narrow(filename).c_str());
  }
};

}  // namespace

int main() {
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before AddFile needs its 5,000 bytes.
  std::ofstream("example.txt") << std::string(5000, 'x');
  try {
    kolvane::CKolvaneCtrl zip;
    // Connected before the archive is created, so the handler is in place when AddFile runs.
    zip.Advise(std::make_shared<PrintProgress>());
    zip.CreateZip(Wide("example.zip"), Wide("made by the typed host"));
    zip.AddFile(Wide("example.txt"), Wide(""));
    // Ends the writing before the same archive is opened again for listing.
    zip.Close();

    zip.OpenZip(Wide("example.zip"));
    // Entry indexes start at 0, while TestFile takes the name that Filename gives for the index.
    for (int32_t i = 0; i < zip.FileCount(); ++i) {
      std::printf("%s %d bytes, test %d\n", Narrow(zip.Filename(i)).c_str(), zip.FileSize(i),
                  zip.TestFile(zip.Filename(i)));
    }
    std::printf("comment: %s\n", Narrow(zip.GlobalComment()).c_str());
  } catch (const kolvane::AutomationError& error) {
    std::fprintf(stderr, "error %d: %s\n", error.number(), error.what());
    return 1;
  }
  return 0;
}
