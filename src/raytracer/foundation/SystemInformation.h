#pragma once
// A description of the machine for the log: distribution, kernel, architecture, memory,
// processor, board and firmware, read once when the object is built.
#include <cstdint>
#include <filesystem>
#include <string>

namespace Orvex {

class SystemInformation {
 public:
  // Where the descriptions are read from; tests point these at fixtures.
  struct Sources {
    std::filesystem::path osRelease = "/etc/os-release";
    std::filesystem::path osReleaseFallback = "/usr/lib/os-release";
    std::filesystem::path cpuInfo = "/proc/cpuinfo";
    std::filesystem::path memInfo = "/proc/meminfo";
    std::filesystem::path dmiFolder = "/sys/class/dmi/id";
  };

  SystemInformation();
  explicit SystemInformation(const Sources& sources);

  const std::string& GetOsName() const { return osName; }  // "<Unknown>" when no os-release names it
  const std::string& GetKernelText() const { return kernel; }
  const std::string& GetArchitectureText() const { return architecture; }
  std::uint64_t GetTotalPhysicalMegabytes() const { return physicalBytes >> 20; }
  std::uint64_t GetTotalSwapMegabytes() const { return swapBytes >> 20; }
  unsigned GetProcessorCount() const { return processorCount; }

  const std::string& GetProcessorVendor() const { return processorVendor; }
  const std::string& GetProcessorModel() const { return processorModel; }
  const std::string& GetProcessorId() const { return processorId; }
  const std::string& GetProcessorSpeed() const { return processorSpeed; }  // whole MHz, or empty
  const std::string& GetMotherboardVendor() const { return boardVendor; }
  const std::string& GetMotherboardModel() const { return boardModel; }
  const std::string& GetMotherboardVersion() const { return boardVersion; }
  const std::string& GetBiosVendor() const { return biosVendor; }
  const std::string& GetBiosVersion() const { return biosVersion; }
  const std::string& GetBiosDate() const { return biosDate; }

  // uname's machine name as the report shows it: "x64", "x86", "IA64", "Unknown" for none,
  // and any other name as it is.
  static std::string ArchitectureText(const std::string& machine);

 private:
  std::string osName;
  std::string kernel;
  std::string architecture;
  std::uint64_t physicalBytes = 0;
  std::uint64_t swapBytes = 0;
  unsigned processorCount = 1;
  std::string processorVendor, processorModel, processorId, processorSpeed;
  std::string boardVendor, boardModel, boardVersion;
  std::string biosVendor, biosVersion, biosDate;
};

// The report, one item a line, between "-= System Information =-" and "-===-". A value that
// cannot be read leaves its label alone on its line.
std::wstring SystemInformationReport(const SystemInformation& information);

// Writes the report of this machine to the log stream. Call it after Logstream::OpenFile:
// text written before the file is open is dropped.
void LogSystemInformation();

}  // namespace Orvex
