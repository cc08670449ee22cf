// The rewrite lock: rewrites of one file exclude each other (also two in one process), a
// waiting rewrite reports it and gives up at the time limit, and a lock file removed by its
// last holder is never shared by two later ones.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/rewrite_lock.h"
#include "support/test_files.h"

namespace kolvane::platform {
namespace {

using testing::TempDir;

// The notices in order, repeats left out; waiting threads report from their own threads.
std::mutex g_noticesGuard;
std::vector<RewriteNotice> g_notices;

bool RecordNotice(RewriteNotice notice, const std::string&, long) {
  std::lock_guard<std::mutex> guard(g_noticesGuard);
  if (g_notices.empty() || g_notices.back() != notice) g_notices.push_back(notice);
  return true;
}

class RewriteLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_notices.clear();
    SetRewriteNoticeHook(RecordNotice);
    testing::WriteFileBytes(archive, "archive");
  }
  void TearDown() override {
    SetRewriteNoticeHook(nullptr);
    SetRewriteLockTimeout(60);
  }
  TempDir dir;
  std::string archive = dir.File("a.zip");
};

TEST_F(RewriteLockTest, ASecondLockWaitsUntilTheFirstIsReleased) {
  RewriteLock first;
  ASSERT_EQ(first.Acquire(archive), LockOutcome::Locked);
  std::atomic<bool> secondHeld{false};
  std::thread other([&] {
    RewriteLock second;
    EXPECT_EQ(second.Acquire(archive), LockOutcome::Locked);
    secondHeld = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(secondHeld);
  first.Release();
  other.join();
  EXPECT_TRUE(secondHeld);
  EXPECT_EQ(g_notices.front(), RewriteNotice::Waiting);
  // The last holder removed the lock file.
  EXPECT_FALSE(std::filesystem::exists(dir.File(".a.zip.kolvane-lock")));
}

TEST_F(RewriteLockTest, GivesUpAtTheTimeLimit) {
  SetRewriteLockTimeout(1);
  RewriteLock holder;
  ASSERT_EQ(holder.Acquire(archive), LockOutcome::Locked);
  RewriteLock waiter;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(waiter.Acquire(archive), LockOutcome::TimedOut);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
  EXPECT_FALSE(waiter.Held());
  EXPECT_EQ(g_notices, (std::vector<RewriteNotice>{RewriteNotice::Waiting,
                                                   RewriteNotice::StillWaiting,
                                                   RewriteNotice::GaveUp}));
}

// What killed rewrites left is removed by the next holder of the lock; a temporary archive
// that a live operation still holds, and files of other archives, are left alone.
TEST_F(RewriteLockTest, RemovesOnlyTemporaryFilesWhoseMakerIsGone) {
  PendingTemp live;
  ASSERT_TRUE(live.Create(archive));
  // A rewrite's temporary file whose maker is gone, a pending one of the same form as the
  // live one that nobody holds, and a file of a rewrite of that temporary file.
  TempFile left = CreateRewriteTemp(archive);
  ASSERT_NE(left.stream, nullptr);
  fclose(left.stream);
  std::string abandonedPending = live.Path();
  // Another last letter, also ignoring case: on Windows 'a' and 'A' name the same file.
  const char last = abandonedPending.back();
  abandonedPending.back() = last == 'A' || last == 'a' ? 'B' : 'A';
  const std::filesystem::path leftName = std::filesystem::path(left.path).filename();
  // Built by appending: GCC 12 warns falsely (-Wrestrict) on a literal + std::string.
  const std::string nested =
      dir.File(std::string(".").append(leftName.string()).append(".kolvane-lock"));
  const std::string abandoned[] = {left.path, abandonedPending, nested};
  const std::string others[] = {dir.File(".b.zip.kolvane-tmp-CCCCCC"), dir.File("a.zip.kolvane-tmp-DDDDDD")};
  for (const std::string& path : {abandonedPending, nested}) testing::WriteFileBytes(path, "left");
  for (const std::string& path : others) testing::WriteFileBytes(path, "not ours");
  RewriteLock lock;
  ASSERT_EQ(lock.Acquire(archive), LockOutcome::Locked);
  EXPECT_TRUE(std::filesystem::exists(live.Path()));
  for (const std::string& path : abandoned) EXPECT_FALSE(std::filesystem::exists(path)) << path;
  for (const std::string& path : others) EXPECT_TRUE(std::filesystem::exists(path)) << path;
  lock.Release();
  const std::string livePath = live.Path();
  live.Remove();
  EXPECT_FALSE(std::filesystem::exists(livePath));
}

// Many threads each take the lock a number of times; inside it each checks that nobody else
// is inside.
TEST_F(RewriteLockTest, NeverHeldByTwoAtOnce) {
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&] {
      for (int round = 0; round < 20; ++round) {
        RewriteLock lock;
        if (lock.Acquire(archive) != LockOutcome::Locked) {
          ++overlaps;
          continue;
        }
        if (++inside != 1) ++overlaps;
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        --inside;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(overlaps, 0);
}

}  // namespace
}  // namespace kolvane::platform
