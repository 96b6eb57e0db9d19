#include "foundation/SystemInformation.h"

#include <fstream>

#include <gtest/gtest.h>

#include "foundation/ClientIdentification.h"
#include "platform/ScratchFolder.h"
#include "platform/Utf.h"

namespace {

namespace fs = std::filesystem;
using Orvex::SystemInformation;
using testing_support::ScratchFolder;

// Creates missing parent folders first, as the board files lie one level deeper than the others.
// Writing to an existing file replaces its text, which lets a test override one fixture. The
// temporary stream closes at the end of the statement, so the text is on disk before anything
// reads it.
void Write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

// A machine described by fixture files.
struct Machine {
  ScratchFolder folder;
  // Built from the folder above, so it must stay declared after it. The second path, the release
  // fallback, is left without a file by the constructor.
  SystemInformation::Sources sources{folder / "os-release", folder / "usr-os-release", folder / "cpuinfo",
                                     folder / "meminfo", folder / "dmi"};

  Machine() {
    Write(sources.osRelease, "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n");
    Write(sources.cpuInfo,
          "processor\t: 0\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel\t\t: 85\n"
          "model name\t: Intel(R) Xeon(R) Gold\nstepping\t: 7\ncpu MHz\t\t: 2393.6\n");
    Write(sources.memInfo, "MemTotal: 16777216 kB\nMemAvailable: 1 kB\nSwapTotal: 2097152 kB\nSwapFree: 0 kB\n");
    Write(sources.dmiFolder / "board_vendor", "Board Maker\n");
    Write(sources.dmiFolder / "board_name", "X11\n");
    Write(sources.dmiFolder / "board_version", "1.02\n");
    Write(sources.dmiFolder / "bios_vendor", "BIOS Maker\n");
    Write(sources.dmiFolder / "bios_version", "3.1\n");
    Write(sources.dmiFolder / "bios_date", "05/07/2021\n");
  }

  std::vector<std::string> ReportLines() const {
    const std::string text = platform::WideToUtf8(Orvex::SystemInformationReport(SystemInformation(sources)));
    std::vector<std::string> lines;
    std::size_t at = 0;
    // After each pass, at is one past the last line end found. Text after the final line end would
    // leave it short of the size, which the check below reports.
    for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
      lines.push_back(text.substr(at, end - at));
    EXPECT_EQ(at, text.size()) << "every line ends with a line end";
    return lines;
  }
};

TEST(SystemInformationReport, DescribesTheMachineLineByLine) {
  const Machine machine;
  const auto lines = machine.ReportLines();
  ASSERT_EQ(lines.size(), 24u);
  // Kernel, architecture and processor count have no fixture file, so their expected texts come
  // from this object.
  const SystemInformation live(machine.sources);
  // Sizes are given in kB and reported in MB: 16777216 / 1024 = 16384 and 2097152 / 1024 = 2048.
  // The clock is rounded, not cut off: 2393.6 gives 2394.
  const std::vector<std::string> expected = {
      "",
      "-= System Information =-",
      "Operating System: Debian GNU/Linux 12 (bookworm)",
      "Kernel: " + live.GetKernelText(),
      "Architecture: " + live.GetArchitectureText(),
      "Physical Memory: 16384 MB",
      "Swap: 2048 MB",
      "",
      "Processor Count: " + std::to_string(live.GetProcessorCount()),
      "Vendor: GenuineIntel",
      "Model: Intel(R) Xeon(R) Gold",
      "ID: Family 6 Model 85 Stepping 7",
      "Speed: 2394 MHz",
      "",
      "MotherBoard: ",
      "Vendor: Board Maker",
      "Model: X11",
      "Version: 1.02",
      "",
      "Bios: ",
      "Vendor: BIOS Maker",
      "Version: 3.1",
      "Date: 05/07/2021",
      "-===-",
  };
  EXPECT_EQ(lines, expected);
  // Searching backwards from position 0 can only match at the start, so this tests for a prefix.
  EXPECT_EQ(live.GetKernelText().rfind("Linux ", 0), 0u);
}

TEST(SystemInformationReport, UnreadableValuesLeaveTheirLabelsAlone) {
  Machine machine;
  fs::remove_all(machine.sources.dmiFolder);
  fs::remove(machine.sources.osRelease);
  Write(machine.sources.cpuInfo, "processor\t: 0\nBogoMIPS\t: 50.00\n");
  const auto lines = machine.ReportLines();
  // A missing value must not drop its line, otherwise the fixed indexes below would point at other
  // labels.
  ASSERT_EQ(lines.size(), 24u);
  EXPECT_EQ(lines[2], "Operating System: <Unknown>");
  // These are the processor, board and BIOS values. The first ": " must also be the end of the
  // line, which proves that nothing follows the label.
  for (const std::size_t i : {9, 10, 11, 12, 15, 16, 17, 20, 21, 22}) {
    EXPECT_EQ(lines[i].back(), ' ') << lines[i];
    EXPECT_EQ(lines[i].find(": "), lines[i].size() - 2) << lines[i];
  }
  EXPECT_EQ(lines[12], "Speed: ");
}

TEST(SystemInformation, OsNameFallsBackToTheSecondFileAndToNameAndVersion) {
  Machine machine;
  fs::remove(machine.sources.osRelease);
  // Without PRETTY_NAME the name and version are joined by a space. One value is quoted and the
  // other is not, and the quotes must not show in the result.
  Write(machine.sources.osReleaseFallback, "NAME=Distro\nVERSION=\"7 (Seven)\"\n");
  EXPECT_EQ(SystemInformation(machine.sources).GetOsName(), "Distro 7 (Seven)");
  Write(machine.sources.osReleaseFallback, "ID=distro\n");
  EXPECT_EQ(SystemInformation(machine.sources).GetOsName(), "<Unknown>");
}

TEST(SystemInformation, ArchitectureTexts) {
  // An unlisted machine name passes through unchanged, while an empty one becomes "Unknown".
  const std::pair<std::string, std::string> cases[] = {
      {"x86_64", "x64"}, {"i686", "x86"}, {"i386", "x86"}, {"ia64", "IA64"}, {"", "Unknown"}, {"aarch64", "aarch64"}};
  for (const auto& [machine, text] : cases) EXPECT_EQ(SystemInformation::ArchitectureText(machine), text) << machine;
}

TEST(ClientIdentification, NamesTheHostOnlyWhenOneIsGiven) {
  const std::string os = Orvex::OsVersionText();
  EXPECT_FALSE(os.empty());
  EXPECT_EQ(Orvex::ClientIdentification("R", "1.2", std::string("8")), "R/1.2 (Linux " + os + "; SketchUp 8)");
  const std::string plain = Orvex::ClientIdentification("R", "1.2", std::nullopt);
  EXPECT_EQ(plain, "R/1.2 (Linux " + os + ")");
  EXPECT_EQ(plain.find("; SketchUp "), std::string::npos);
  EXPECT_FALSE(Orvex::GetComputerNameText().empty());
}

}  // namespace
