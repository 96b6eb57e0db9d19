/*
 * The queries read text from /proc and pass it to the parsers, which touch nothing but the text
 * they are given. Both parsers rest on KilobyteField, and a required field that is missing makes
 * the whole result empty rather than zero. QuerySystemMemory also needs the process's own figures,
 * to work out how much address space is left.
 */
#include "platform/ProcessInfo.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>

#include "platform/TextFile.h"

namespace platform {
namespace {

// The user half of the x86-64 address space (47 bits), the limit when RLIMIT_AS is unlimited.
constexpr std::uint64_t UserAddressSpace = std::uint64_t{1} << 47;

// The value of a "Name:   1234 kB" line, in bytes; empty when the field is missing or malformed.
std::optional<std::uint64_t> KilobyteField(std::string_view text, std::string_view name) {
  std::size_t at = 0;
  while (at < text.size()) {
    // A last line without a newline gives npos, which min turns into the text's end; the next
    // start then lies past the end and the loop stops.
    const std::size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    // The colon must follow at once, so a longer field name with the same beginning does not
    // match. The size test comes first because it makes the index valid.
    if (line.size() <= name.size() || line.substr(0, name.size()) != name || line[name.size()] != ':') continue;
    line.remove_prefix(name.size() + 1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    std::uint64_t value = 0;
    // from_chars accepts no leading blanks, hence the stripping above, and reports a number too
    // large for 64 bits as an error.
    const auto [rest, error] = std::from_chars(line.data(), line.data() + line.size(), value);
    if (error != std::errc() || rest == line.data()) return std::nullopt;
    // For "MemTotal:   16 kB" the value is 16 and the rest " kB", giving 16384. A bare number
    // counts as bytes, and any other unit makes the field malformed.
    const std::string_view unit(rest, static_cast<std::size_t>(line.data() + line.size() - rest));
    if (unit == " kB") return value * 1024;
    if (unit.empty()) return value;
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::optional<SystemMemory> ParseMeminfo(std::string_view meminfo) {
  const auto total = KilobyteField(meminfo, "MemTotal");
  auto available = KilobyteField(meminfo, "MemAvailable");
  if (!available) available = KilobyteField(meminfo, "MemFree");
  if (!total || !available) return std::nullopt;
  SystemMemory memory;
  memory.totalPhysical = *total;
  memory.availablePhysical = *available;
  // Swap is optional: a missing field counts as none.
  memory.totalSwap = KilobyteField(meminfo, "SwapTotal").value_or(0);
  memory.freeSwap = KilobyteField(meminfo, "SwapFree").value_or(0);
  return memory;
}

std::optional<ProcessMemory> ParseProcessStatus(std::string_view status) {
  const auto resident = KilobyteField(status, "VmRSS");
  const auto peak = KilobyteField(status, "VmHWM");
  const auto size = KilobyteField(status, "VmSize");
  if (!resident || !peak || !size) return std::nullopt;
  // The order must match the declaration of ProcessMemory.
  return ProcessMemory{*resident, *peak, *size};
}

std::optional<ProcessMemory> QueryProcessMemory() {
  const auto status = ReadTextFile("/proc/self/status");
  return status ? ParseProcessStatus(*status) : std::nullopt;
}

std::optional<SystemMemory> QuerySystemMemory() {
  const auto meminfo = ReadTextFile("/proc/meminfo");
  auto memory = meminfo ? ParseMeminfo(*meminfo) : std::nullopt;
  const auto process = QueryProcessMemory();
  if (!memory || !process) return std::nullopt;
  rlimit limit{};
  // The soft limit is the one in force. A failed call is treated like an unlimited one.
  memory->totalVirtual = ::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                             ? static_cast<std::uint64_t>(limit.rlim_cur)
                             : UserAddressSpace;
  // The comparison keeps the unsigned subtraction from wrapping when the process is already larger
  // than its limit. A limit of 8 GiB with 3 GiB mapped leaves 5 GiB.
  memory->availableVirtual =
      memory->totalVirtual > process->virtualSize ? memory->totalVirtual - process->virtualSize : 0;
  return memory;
}

unsigned ProcessorCount() {
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf gives -1 when it cannot tell.
  return online > 0 ? static_cast<unsigned>(online) : 1u;
}

}  // namespace platform
