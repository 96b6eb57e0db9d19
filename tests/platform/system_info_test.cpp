/*
 * Feeds the os-release and cpuinfo parsers fixed text, so their results do not depend on the
 * machine, then reads a scratch file and finally the live kernel and host name. The live values
 * differ between machines, so beyond the system name they are only checked for being there.
 */
#include "platform/SystemInfo.h"

#include <fstream>

#include <gtest/gtest.h>

#include "platform/ScratchFolder.h"

namespace {

TEST(ParseOsRelease, UnquotesValuesAndSkipsComments) {
  const auto values = platform::ParseOsRelease(
      "# a comment\n"
      "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
      "NAME='Debian'\n"
      "ID=debian\n"
      "QUOTED=\"say \\\"hi\\\" \\\\ \\$HOME\"\n"
      "\n"
      "=nokey\n"
      "EMPTY=\n");
  EXPECT_EQ(values.at("PRETTY_NAME"), "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(values.at("NAME"), "Debian");
  EXPECT_EQ(values.at("ID"), "debian");
  EXPECT_EQ(values.at("QUOTED"), "say \"hi\" \\ $HOME");
  EXPECT_EQ(values.at("EMPTY"), "");
  // The comment, the blank line and the line without a key add nothing, while EMPTY counts as a
  // key with an empty value.
  EXPECT_EQ(values.size(), 5u);
}

TEST(ParseCpuInfo, TakesTheFirstProcessorOnly) {
  const auto processor = platform::ParseCpuInfo(
      "processor\t: 0\n"
      "vendor_id\t: GenuineIntel\n"
      "cpu family\t: 6\n"
      "model\t\t: 85\n"
      "model name\t: Intel(R) Xeon(R) CPU @ 2.00GHz\n"
      "stepping\t: 7\n"
      "cpu MHz\t\t: 2000.152\n"
      "\n"
      "processor\t: 1\n"
      "vendor_id\t: OtherVendor\n"
      "cpu MHz\t\t: 1200.000\n");
  // The values of processor 0 must survive the second block, which repeats vendor_id and cpu MHz
  // with other values.
  EXPECT_EQ(processor.vendor, "GenuineIntel");
  EXPECT_EQ(processor.model, "Intel(R) Xeon(R) CPU @ 2.00GHz");
  EXPECT_EQ(processor.family, "6");
  EXPECT_EQ(processor.modelId, "85");
  EXPECT_EQ(processor.stepping, "7");
  EXPECT_EQ(processor.mhz, "2000.152");

  const auto arm = platform::ParseCpuInfo("processor\t: 0\nBogoMIPS\t: 50.00\nCPU implementer\t: 0x41\n");
  EXPECT_TRUE(arm.vendor.empty() && arm.model.empty() && arm.mhz.empty());
}

TEST(ReadFirstLine, TrimsAndReportsUnreadableFilesAsEmpty) {
  const testing_support::ScratchFolder scratch;
  std::ofstream(scratch / "bios_vendor") << "  American Megatrends Inc.  \nsecond\n";
  EXPECT_EQ(platform::ReadFirstLine(scratch / "bios_vendor"), "American Megatrends Inc.");
  // A missing file gives the same result as a blank first line, so a caller cannot tell the two
  // apart.
  EXPECT_EQ(platform::ReadFirstLine(scratch / "missing"), "");
}

TEST(KernelAndHost, AreReadFromTheRunningSystem) {
  const auto kernel = platform::QueryKernel();
  ASSERT_TRUE(kernel);
  EXPECT_EQ(kernel->name, "Linux");
  EXPECT_FALSE(kernel->release.empty());
  EXPECT_FALSE(platform::HostName().empty());
}

}  // namespace
