/*
 * Gathers a description of the machine once, in the constructor, and formats it as a labelled text
 * report for the log. Each source is read independently, so one that cannot be read leaves its
 * members at their defaults and the rest still fill in. The report is put together as UTF-8 and
 * widened at the end; logging turns it back into UTF-8.
 */
#include "foundation/SystemInformation.h"

#include <charconv>
#include <cmath>
#include <ostream>

#include "foundation/Logstream.h"
#include "platform/ProcessInfo.h"
#include "platform/SystemInfo.h"
#include "platform/TextFile.h"
#include "platform/Utf.h"

namespace Orvex {
namespace {

std::string OsNameFrom(const SystemInformation::Sources& sources) {
  auto text = platform::ReadTextFile(sources.osRelease);
  // The fallback is read only when the first file cannot be read, not when that file lacks a name.
  if (!text) text = platform::ReadTextFile(sources.osReleaseFallback);
  if (!text) return "<Unknown>";
  const auto values = platform::ParseOsRelease(*text);
  const auto value = [&values](std::string_view key) {
    const auto found = values.find(key);
    return found == values.end() ? std::string() : found->second;
  };
  // PRETTY_NAME wins when it is present and not empty; otherwise NAME "Foo" with VERSION "12"
  // gives "Foo 12", and NAME alone is used when there is no version.
  if (std::string pretty = value("PRETTY_NAME"); !pretty.empty()) return pretty;
  std::string name = value("NAME");
  if (name.empty()) return "<Unknown>";
  if (const std::string version = value("VERSION"); !version.empty()) name += " " + version;
  return name;
}

// "2394.454" becomes "2394"; anything that is not a number gives an empty text.
std::string WholeMegahertz(const std::string& mhz) {
  double value = 0.0;
  const auto [rest, error] = std::from_chars(mhz.data(), mhz.data() + mhz.size(), value);
  // Parsing stops at the first character that is not part of the number, so trailing text is
  // accepted. The negated comparison rejects NaN as well as negative values.
  if (error != std::errc() || rest == mhz.data() || !(value >= 0.0)) return {};
  // Rounds to the nearest whole number, so "2394.5" becomes "2395".
  return std::to_string(static_cast<std::uint64_t>(std::lround(value)));
}

std::string ProcessorIdText(const platform::ProcessorDescription& processor) {
  // All three parts or none: a partial identification would leave gaps in the text.
  if (processor.family.empty() || processor.modelId.empty() || processor.stepping.empty()) return {};
  return "Family " + processor.family + " Model " + processor.modelId + " Stepping " + processor.stepping;
}

}  // namespace

SystemInformation::SystemInformation() : SystemInformation(Sources{}) {}

SystemInformation::SystemInformation(const Sources& sources) : osName(OsNameFrom(sources)) {
  if (const auto uname = platform::QueryKernel()) {
    kernel = uname->name + " " + uname->release + " " + uname->version;
    architecture = ArchitectureText(uname->machine);
  } else {
    // An empty machine name yields "Unknown", so the architecture line has a value even when the
    // kernel query fails.
    architecture = ArchitectureText({});
  }
  if (const auto meminfo = platform::ReadTextFile(sources.memInfo)) {
    // Both sizes are set together; if the file cannot be read or parsed they stay 0 and the report
    // shows 0 MB.
    if (const auto memory = platform::ParseMeminfo(*meminfo)) {
      physicalBytes = memory->totalPhysical;
      swapBytes = memory->totalSwap;
    }
  }
  // Does not depend on the cpuinfo file, so the count is set even when vendor and model stay
  // empty.
  processorCount = platform::ProcessorCount();
  if (const auto cpuinfo = platform::ReadTextFile(sources.cpuInfo)) {
    const platform::ProcessorDescription processor = platform::ParseCpuInfo(*cpuinfo);
    processorVendor = processor.vendor;
    processorModel = processor.model;
    processorId = ProcessorIdText(processor);
    processorSpeed = WholeMegahertz(processor.mhz);
  }
  // The names are files inside dmiFolder, so pointing that one path elsewhere redirects all six
  // board and firmware values.
  const auto dmi = [&sources](const char* name) { return platform::ReadFirstLine(sources.dmiFolder / name); };
  boardVendor = dmi("board_vendor");
  boardModel = dmi("board_name");
  boardVersion = dmi("board_version");
  biosVendor = dmi("bios_vendor");
  biosVersion = dmi("bios_version");
  biosDate = dmi("bios_date");
}

std::string SystemInformation::ArchitectureText(const std::string& machine) {
  // Names are matched exactly, including case; anything not listed here falls through unchanged.
  if (machine == "x86_64") return "x64";
  if (machine == "i386" || machine == "i486" || machine == "i586" || machine == "i686") return "x86";
  if (machine == "ia64") return "IA64";
  if (machine.empty()) return "Unknown";
  return machine;
}

std::wstring SystemInformationReport(const SystemInformation& information) {
  std::string text;
  const auto line = [&text](std::string_view label, const std::string& value) {
    text.append(label).append(value).append("\n");
  };
  const std::string speed = information.GetProcessorSpeed();
  line("", "");
  line("-= System Information =-", "");
  line("Operating System: ", information.GetOsName());
  line("Kernel: ", information.GetKernelText());
  line("Architecture: ", information.GetArchitectureText());
  // The getter shifts right by 20 bits and so rounds down: one byte short of 8 GiB is reported as
  // 8191 MB.
  line("Physical Memory: ", std::to_string(information.GetTotalPhysicalMegabytes()) + " MB");
  line("Swap: ", std::to_string(information.GetTotalSwapMegabytes()) + " MB");
  line("", "");
  line("Processor Count: ", std::to_string(information.GetProcessorCount()));
  line("Vendor: ", information.GetProcessorVendor());
  line("Model: ", information.GetProcessorModel());
  line("ID: ", information.GetProcessorId());
  // The unit is added only to a known speed; otherwise the line would read " MHz" with no number.
  line("Speed: ", speed.empty() ? speed : speed + " MHz");
  line("", "");
  line("MotherBoard: ", "");
  line("Vendor: ", information.GetMotherboardVendor());
  line("Model: ", information.GetMotherboardModel());
  line("Version: ", information.GetMotherboardVersion());
  line("", "");
  line("Bios: ", "");
  line("Vendor: ", information.GetBiosVendor());
  line("Version: ", information.GetBiosVersion());
  line("Date: ", information.GetBiosDate());
  line("-===-", "");
  return platform::Utf8ToWide(text);
}

void LogSystemInformation() {
  // Written as UTF-8 rather than through the locale, which may not hold the machine's texts.
  GetLogstream() << platform::WideToUtf8(SystemInformationReport(SystemInformation())) << std::endl;
}

}  // namespace Orvex
