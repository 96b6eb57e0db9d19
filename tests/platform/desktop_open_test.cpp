/*
 * Checks what OpenWithDesktop starts and with which arguments. A fake xdg-open, first on PATH,
 * records its arguments for comparison, and a scan of /proc shows whether a child was left behind.
 */
#include "platform/DesktopOpen.h"

#include <gtest/gtest.h>

#include "platform/FakeDesktopOpener.h"

namespace {

using testing_support::FakeDesktopOpener;

TEST(DesktopOpen, TheTargetIsOneArgumentThatNoShellReads) {
  const FakeDesktopOpener opener;
  // This file appears only if a shell runs one of the touch commands in the third target.
  const std::string marker = (opener.Folder() / "marker").string();
  const std::string targets[] = {
      "/opt/corvane/../corvanehelp.chm",
      "https://www.corvane.invalid/?a=1&b=2",
      "/tmp/a file; touch " + marker + " $(touch " + marker + ") `touch " + marker + "`",
  };
  for (const std::string& target : targets) {
    ASSERT_TRUE(platform::OpenWithDesktop(target)) << target;
    EXPECT_EQ(opener.TakeArguments(), std::vector<std::string>{target});
  }
  EXPECT_FALSE(std::filesystem::exists(marker));
  EXPECT_TRUE(FakeDesktopOpener::NoChildLeft()) << "every opener was reaped";
}

TEST(DesktopOpen, TargetsThatReadAsNothingOrAnOptionStartNothing) {
  const FakeDesktopOpener opener;
  for (const std::string target : {"", "-h", "--manual"}) EXPECT_FALSE(platform::OpenWithDesktop(target)) << target;
  // Waiting for children comes first, because Started looks just once and could miss an opener
  // still running.
  EXPECT_TRUE(FakeDesktopOpener::NoChildLeft());
  EXPECT_FALSE(opener.Started());
}

TEST(DesktopOpen, NoOpenerOnThePathFails) {
  const testing_support::ScratchFolder empty;
  const testing_support::ScopedEnvironmentVariable path("PATH", empty.path().string());
  EXPECT_FALSE(platform::OpenWithDesktop("/tmp/file"));
}

}  // namespace
