// `cat` of an encrypted entry writes the decrypted data straight to standard output: at no
// moment does a file hold it, not even while the reader of the output is slow.
#include <gtest/gtest.h>

#include <string>

#include "cli_runner.h"

namespace kolvane::cli_test {
namespace {

TEST(CliCat, DecryptedDataIsNeverStagedInAFile) {
  CliSandbox box;
  std::string secret;
  for (int i = 0; secret.size() < 2000000; ++i) secret += "CAT-SECRET " + std::to_string(i) + "\n";
  box.WriteFile("secret.txt", secret);
  box.WriteFile("pw", "pw\n");
  ASSERT_EQ(box.Run({"create", "enc.zip", "secret.txt", "--password-file", "pw", "-q"}).status, 0);
  ASSERT_EQ(box.Shell("rm secret.txt && mkdir tmp"), 0);
  // The pipe fills and cat waits on it while the folders are searched for the secret.
  int found = box.Shell("TMPDIR=$PWD/tmp " + ShellQuote(ProgramPath()) +
                        " cat enc.zip secret.txt --password-file pw | { sleep 1; cat > out.txt; } & "
                        "sleep 0.5; grep -rlq CAT-SECRET tmp . --exclude=out.txt; found=$?; wait; "
                        "exit $found");
  EXPECT_EQ(found, 1) << "a file held the decrypted data";
  EXPECT_EQ(box.ReadFile("out.txt"), secret);
}

}  // namespace
}  // namespace kolvane::cli_test
