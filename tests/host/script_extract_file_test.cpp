// ExtractFile through dispatch from a script host: the progress figures of a pattern walk and
// the by-reference arguments of UnzipPreprocessFile, changed or cancelled by the sink.
#include <filesystem>

#include "host/host_fixture.h"
#include "kolvane/events.h"
#include "support/program_output.h"

namespace kolvane {
namespace {

// Widens byte by byte, so it suits ASCII paths only.
Text PathText(const std::string& path) { return Text(path.begin(), path.end()); }

class ScriptExtractFile : public HostTest {};

TEST_F(ScriptExtractFile, PreprocessingChoicesAndProgressThroughASink) {
  if (!testing::HaveTool("zip")) GTEST_SKIP() << "zip missing";
  // The sizes 5,000, 3,000 and 7 add up to the 8,007 bytes that the progress figures below are
  // measured against.
  testing::WriteFileBytes(folder.File("a.txt"), testing::SampleText(5000));
  testing::WriteFileBytes(folder.File("b.txt"), testing::SampleText(3000));
  testing::WriteFileBytes(folder.File("c.txt"), "skipped");
  const std::string archive = folder.File("peer.zip");
  ASSERT_EQ(testing::RunProgram({"sh", "-c", "cd \"$1\" && zip -q \"$2\" a.txt b.txt c.txt", "sh",
                                 folder.path().string(), archive}),
            0);
  const std::string out = folder.File("out") + "/";
  const std::string moved = folder.File("moved/b.txt");

  auto sink = std::make_shared<testing::ScriptSink>();
  std::vector<int32_t> overall;
  std::vector<std::string> offered;
  sink->onEvent = [&](DispId id, std::span<Variant> a) {
    if (id == eventid::OverallStatus) overall.push_back(a[1].longValue());
    // Other events, progress included, end here, so the checks below see only the arguments of
    // UnzipPreprocessFile.
    if (id != eventid::UnzipPreprocessFile) return SOk;
    EXPECT_TRUE(a[0].isReference() && a[1].isReference() && a[2].isReference() &&
                a[3].isReference());
    const Text& name = a[0].textValue();
    offered.push_back(std::string(name.begin(), name.end()));
    // The new path lies in a folder that does not exist yet, so extraction has to create it.
    if (name == PathText(out + "b.txt")) a[0].Assign(Variant(PathText(moved)));
    // The fourth argument cancels this one file, with -1 as the automation form of true. The walk
    // itself still ends with 0.
    if (name == PathText(out + "c.txt")) a[3].Assign(Variant(int32_t{-1}));
    return SOk;
  };
  testing::ScriptObject control = NewControl();
  auto* container = QueryInterface<ConnectionPointContainer>(control.object());
  auto* classInfo = QueryInterface<ProvideClassInfo>(control.object());
  uint32_t cookie = 0;
  ConnectionPoint* point = container->FindConnectionPoint(classInfo->GetEventInterface()->iid);
  ASSERT_EQ(point->Advise(sink, &cookie), SOk);
  EXPECT_TRUE(control.Get("OpenZip", {Variant(PathText(archive))}) == Variant(0));
  control.Put("BasePath", Variant(PathText(out)));

  EXPECT_TRUE(control.Get("ExtractFile", {Variant(u"*.txt")}) == Variant(0));
  EXPECT_EQ(offered, (std::vector<std::string>{out + "a.txt", out + "b.txt", out + "c.txt"}));
  // The figures are whole percentages with the fraction dropped, and they fit steps of at most
  // 2,048 bytes that restart with each file: 2048, 4096 and 5000 bytes give 25, 51 and 62, then
  // 7048 and 8000 give 88 and 99. The cancelled file stays in the total but adds no progress, so
  // 100 is not reached.
  EXPECT_EQ(overall, (std::vector<int32_t>{25, 51, 62, 88, 99}));  // of 8,007: c.txt counts too
  EXPECT_EQ(testing::ReadFileBytes(out + "a.txt"), testing::SampleText(5000));
  EXPECT_EQ(testing::ReadFileBytes(moved), testing::SampleText(3000));
  EXPECT_FALSE(std::filesystem::exists(out + "c.txt"));
}

}  // namespace
}  // namespace kolvane
