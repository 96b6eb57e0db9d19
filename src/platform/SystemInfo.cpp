/*
 * Gathers facts about the machine from system calls (kernel, host name) and from the text of
 * system files. The two parsers take text, not a path, so reading the file is the caller's step.
 * Both walk the text through ForEachLine and clean its parts with Trim. Failure shows as an empty
 * value or nullopt, and no state is kept between calls.
 */
#include "platform/SystemInfo.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

#include "platform/TextFile.h"

namespace platform {
namespace {

std::string_view Trim(std::string_view text) {
  const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

// Calls `line` with each line of `text` until it returns false.
template <typename Visitor>
void ForEachLine(std::string_view text, Visitor&& line) {
  while (!text.empty()) {
    // Without a newline find gives npos, which is cut to the size, so an unfinished last line is
    // still visited. For "a\nb" the visitor gets "a", then "b"; a trailing newline adds no empty
    // line.
    const std::size_t end = std::min(text.find('\n'), text.size());
    if (!line(text.substr(0, end))) return;
    text.remove_prefix(std::min(end + 1, text.size()));
  }
}

std::string Unquote(std::string_view value) {
  // Text in single quotes is literal: its backslashes stay.
  if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'')
    return std::string(value.substr(1, value.size() - 2));
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::string(value);
  value = value.substr(1, value.size() - 2);
  std::string plain;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // The backslash is dropped and the next character kept, even a quote or another backslash; a
    // lone backslash at the end is kept.
    if (value[i] == '\\' && i + 1 < value.size()) ++i;
    plain += value[i];
  }
  return plain;
}

}  // namespace

std::optional<KernelInfo> QueryKernel() {
  utsname names{};
  if (::uname(&names) != 0) return std::nullopt;
  return KernelInfo{names.sysname, names.release, names.version, names.machine};
}

std::string HostName() {
  char name[HOST_NAME_MAX + 1] = {};
  // The length is one short of the zeroed array, so the last byte stays zero and ends the name.
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

std::map<std::string, std::string, std::less<>> ParseOsRelease(std::string_view text) {
  std::map<std::string, std::string, std::less<>> values;
  ForEachLine(text, [&values](std::string_view line) {
    line = Trim(line);
    // Only the first equals sign splits, so a value may contain more; a repeated key keeps its
    // last value.
    const std::size_t equals = line.find('=');
    if (!line.empty() && line.front() != '#' && equals != std::string_view::npos && equals > 0)
      values.insert_or_assign(std::string(line.substr(0, equals)), Unquote(line.substr(equals + 1)));
    return true;
  });
  return values;
}

ProcessorDescription ParseCpuInfo(std::string_view text) {
  ProcessorDescription processor;
  const std::pair<std::string_view, std::string*> fields[] = {
      {"vendor_id", &processor.vendor}, {"model name", &processor.model}, {"cpu family", &processor.family},
      {"model", &processor.modelId},    {"stepping", &processor.stepping}, {"cpu MHz", &processor.mhz}};
  ForEachLine(text, [&fields](std::string_view line) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return true;
    const std::string_view key = Trim(line.substr(0, colon));
    // The line that opens the first block comes while all fields are still empty, so it does not
    // stop the walk.
    if (key == "processor" && std::any_of(std::begin(fields), std::end(fields),
                                          [](const auto& field) { return !field.second->empty(); }))
      return false;  // the second processor's block begins
    // Keys are compared whole, so "model" does not match "model name".
    for (const auto& [name, value] : fields)
      if (key == name && value->empty()) *value = std::string(Trim(line.substr(colon + 1)));
    return true;
  });
  return processor;
}

std::string ReadFirstLine(const std::filesystem::path& file) {
  const auto text = ReadTextFile(file);
  if (!text) return {};
  const std::string_view content(*text);
  return std::string(Trim(content.substr(0, content.find('\n'))));
}

}  // namespace platform
