#pragma once
// Descriptions of the machine: kernel (uname), host name, distribution (os-release),
// processor (/proc/cpuinfo) and board and firmware (/sys/class/dmi/id).
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct KernelInfo {
  std::string name;     // "Linux"
  std::string release;  // "6.1.0-18-amd64"
  std::string version;  // "#1 SMP PREEMPT_DYNAMIC Debian 6.1.76-1 (2024-02-01)"
  std::string machine;  // "x86_64"
};

std::optional<KernelInfo> QueryKernel();

// The host name; empty when it cannot be read.
std::string HostName();

// KEY=value lines; quoted values are unquoted and unescaped, comments and blank lines skipped.
std::map<std::string, std::string, std::less<>> ParseOsRelease(std::string_view text);

// The first processor's block of /proc/cpuinfo; fields it lacks stay empty.
struct ProcessorDescription {
  std::string vendor;    // "vendor_id"
  std::string model;     // "model name"
  std::string family;    // "cpu family"
  std::string modelId;   // "model"
  std::string stepping;  // "stepping"
  std::string mhz;       // "cpu MHz"
};

ProcessorDescription ParseCpuInfo(std::string_view text);

// The first line of a text file such as a DMI attribute, without surrounding white space;
// empty when the file cannot be read.
std::string ReadFirstLine(const std::filesystem::path& file);

}  // namespace platform
