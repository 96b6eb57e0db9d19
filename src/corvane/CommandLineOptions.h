#pragma once
// The renderer's command line: the option table, its parsing into the process-wide record,
// and the launch text for the log.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Pixel.h"

namespace Orvex {

struct CommandLineOptions {
  bool pixelInfo = false;
  std::uint32_t sampleMemory = 0;  // megabytes; 0 = not given
  bool logSamples = false;
  std::optional<Pixel::Region> region;
  std::optional<Pixel::Position> bucket;
  std::optional<std::uint64_t> overlap;
  std::optional<bool> alwaysRetrace;
  std::optional<std::uint32_t> seed;
  bool disableSkySpecular = false;
  std::string instanceName;
  bool noUi = false;
  std::string commandLineText;
  bool banding = false;
  bool diagnostics = false;
  bool elements = false;
  std::optional<std::string> interfacePath;
  std::optional<std::string> skyVisualisationPath;
  bool clearCaches = false;
  std::optional<std::string> sketchUpVersion;
};

// What parsing an argument vector came to.
struct ParseOutcome {
  enum class Kind { Run, Help, Error };
  Kind kind = Kind::Run;
  std::string text;  // the option table for Help, the error for Error
};

// Parses the arguments after the program path (arguments[0]) into `options`. Pure: it
// prints nothing and never ends the process.
ParseOutcome ParseArguments(const std::vector<const char*>& arguments, CommandLineOptions& options);

// On its first call: parses into the process-wide record; on an error writes it to the log
// stream and standard error and exits with 1; for "help" prints the option table to
// standard output and exits with 0. Later calls return the record unchanged.
CommandLineOptions& ParseCommandLine(const std::vector<const char*>& arguments);

// The launch text "Corvane launched with command-line:" with each argument after a space,
// then ParseCommandLine; the text, with a line end, is kept in commandLineText.
CommandLineOptions& GetOptions(int argc, const char* const* argv);

// Hands the options to the render settings, the seed, the instance name, the global flags
// and, for "clear-caches", empties this instance's caches. Called once at start-up.
void ApplyGlobalOptions(const CommandLineOptions& options);

}  // namespace Orvex
