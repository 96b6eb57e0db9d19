/*
 * Parses the command line into one CommandLineOptions record with Boost.Program_options.
 * GetOptions collects the arguments, ParseCommandLine parses them once per process and ends the
 * program on help or an error, and ParseArguments does the parsing without exiting. Numbers,
 * regions and instance names have their own wrapper types, whose validate overloads refuse
 * malformed text while the library stores the values. Fill copies the values into the record once
 * everything has been accepted.
 */
#include "corvane/CommandLineOptions.h"

#include <boost/program_options.hpp>

#include <array>
#include <charconv>
#include <cstdlib>
#include <iostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "foundation/Logstream.h"
#include "platform/SafeName.h"

namespace Orvex {
namespace {

namespace po = boost::program_options;

// Value types with strict formats: digits only (no sign, blank or base prefix), in range.
template <typename T>
struct Unsigned {
  T value = 0;
};
struct RegionText {
  Pixel::Region value;
};
struct PositionText {
  Pixel::Position value;
};
// A type of its own, so that the library calls the name check below instead of its plain string
// conversion.
struct InstanceNameText {
  std::string value;
};

// Reads one decimal number from the front of `text`.
template <typename T>
std::optional<T> TakeNumber(std::string_view& text) {
  T value = 0;
  // Refuses a sign or blank at the front, and empty text before front() is read.
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  const auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Also reached when the number does not fit: 4294967296 is refused for a 32-bit T. The caller's
  // text is then left unchanged.
  if (error != std::errc()) return std::nullopt;
  // Drops just the digits that were read, so the caller can see what follows them.
  text.remove_prefix(static_cast<std::size_t>(rest - text.data()));
  return value;
}

// `count` 32-bit numbers with exactly one separator character between each pair, nothing else.
template <std::size_t count>
std::optional<std::array<std::uint32_t, count>> ParseNumberList(std::string_view text) {
  std::array<std::uint32_t, count> numbers{};
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) {
      if (text.empty()) return std::nullopt;
      // Whatever single character stands here is skipped, so "96,54" and "96x54" both give 96 and
      // 54. It cannot be a digit, because TakeNumber has taken them all. In "96, 54" the blank is
      // left over and the next number fails.
      text.remove_prefix(1);
    }
    const auto number = TakeNumber<std::uint32_t>(text);
    if (!number) return std::nullopt;
    numbers[i] = *number;
  }
  // Left-over text means too many numbers or a trailing character, as in "1,2,3" for a pair.
  if (!text.empty()) return std::nullopt;
  return numbers;
}

// The library finds these overloads through the wrapper type's namespace, and the final int
// parameter makes them a better match than its own template, which takes a long. A bare
// std::uint32_t would get the library's conversion instead.
template <typename T>
void validate(boost::any& slot, const std::vector<std::string>& values, Unsigned<T>*, int) {
  std::string_view text = po::validators::get_single_string(values);
  const auto number = TakeNumber<T>(text);
  // The error fetches the text again because TakeNumber has shortened the view: for "12ab" just
  // "ab" is left.
  if (!number || !text.empty()) throw po::invalid_option_value(po::validators::get_single_string(values));
  slot = Unsigned<T>{*number};
}

void validate(boost::any& slot, const std::vector<std::string>& values, RegionText*, int) {
  const std::string& text = po::validators::get_single_string(values);
  const auto numbers = ParseNumberList<4>(text);
  if (!numbers) throw po::invalid_option_value(text);
  // The numbers go to the region in the order they were typed.
  slot = RegionText{Pixel::Region((*numbers)[0], (*numbers)[1], (*numbers)[2], (*numbers)[3])};
}

void validate(boost::any& slot, const std::vector<std::string>& values, PositionText*, int) {
  const std::string& text = po::validators::get_single_string(values);
  const auto numbers = ParseNumberList<2>(text);
  if (!numbers) throw po::invalid_option_value(text);
  slot = PositionText{Pixel::Position((*numbers)[0], (*numbers)[1])};
}

// The name becomes part of folder, file and socket names.
void validate(boost::any& slot, const std::vector<std::string>& values, InstanceNameText*, int) {
  const std::string& text = po::validators::get_single_string(values);
  // An empty name is accepted without the check, since it stands for the main instance.
  if (!text.empty()) {
    try {
      platform::RequireSafeName(text, "instance name");
    } catch (const std::invalid_argument& refused) {
      // Rethrown as a library error, so that the library can put the option's name in place of the
      // placeholder.
      throw po::error_with_option_name(std::string("option '%canonical_option%': ") + refused.what());
    }
  }
  slot = InstanceNameText{text};
}

po::options_description OptionTable() {
  po::options_description table("Command-line options", 80, 40);
  // A flag may stand alone or carry a value: "--banding" means true and "--banding=false" means
  // false.
  const auto flag = [] { return po::value<bool>()->implicit_value(true); };
  // clang-format off
  table.add_options()
    ("help,?", "show this help message")
    ("samplemem", po::value<Unsigned<std::uint32_t>>(), "specify the maximum number of megabytes to use for interactive samples")
    ("fps", "display frame rate")
    ("debug,d", "override output resolution to 96x54")
    ("log-samples", "prints the number of samples in the log after each render")
    ("region", po::value<RegionText>(), "specify min and max positions of render region")
    ("bucket", po::value<PositionText>(), "renderer plugin bucket size")
    ("overlap", po::value<Unsigned<std::uint64_t>>(), "bucket rendering pixel overlap")
    ("seed", po::value<Unsigned<std::uint32_t>>(), "seed to use for random number generators")
    ("accel", "use hardware acceleration")
    ("always-retrace", flag(), "any change causes a retrace")
    ("pixelinfo,p", "enable pixel info dialog")
    ("disableskyspec", "disable skylight specular")
    ("instance-name", po::value<InstanceNameText>(), "name of the corvane instance. appended to IO interface name and texture cache directory.")
    ("noui", "run corvane without any user interface")
    ("banding", flag(), "Select alternative GI technique")
    ("interface-path", po::value<std::string>(), "the location for the Corvane communication socket. Defaults to the user's temporary files directory.")
    ("diagnostics", flag(), "Show diagnostics menu option")
    ("elements", flag(), "Show elements menu option")
    ("skyvis", po::value<std::string>(), "Save skylight sampling visualisations to the specified path")
    ("clear-caches", flag(), "clear the cache folders on launch - used for testing")
    ("sketchup-version", po::value<std::string>(), "the version of SketchUp launching Corvane.");
  // clang-format on
  return table;
}

// Moves what the map holds into the record, in the order of the option table's effects.
void Fill(const po::variables_map& map, CommandLineOptions& options) {
  // No option has a default value, so the map holds just what was typed, and fields of absent
  // options keep what the record already had.
  const auto has = [&map](const char* name) { return map.count(name) > 0; };
  if (has("region")) options.region = map["region"].as<RegionText>().value;
  if (has("bucket")) options.bucket = map["bucket"].as<PositionText>().value;
  if (has("overlap")) options.overlap = map["overlap"].as<Unsigned<std::uint64_t>>().value;
  if (has("fps")) options.pixelInfo = true;
  if (has("samplemem")) options.sampleMemory = map["samplemem"].as<Unsigned<std::uint32_t>>().value;
  if (has("log-samples")) options.logSamples = true;
  if (has("seed")) options.seed = map["seed"].as<Unsigned<std::uint32_t>>().value;
  if (has("always-retrace")) options.alwaysRetrace = map["always-retrace"].as<bool>();
  if (has("disableskyspec")) options.disableSkySpecular = true;
  if (has("instance-name")) options.instanceName = map["instance-name"].as<InstanceNameText>().value;
  if (has("noui")) options.noUi = true;
  if (has("pixelinfo")) options.pixelInfo = true;
  if (has("banding")) options.banding = map["banding"].as<bool>();
  if (has("interface-path")) options.interfacePath = map["interface-path"].as<std::string>();
  if (has("diagnostics")) options.diagnostics = map["diagnostics"].as<bool>();
  if (has("elements")) options.elements = map["elements"].as<bool>();
  if (has("skyvis")) options.skyVisualisationPath = map["skyvis"].as<std::string>();
  if (has("clear-caches")) options.clearCaches = map["clear-caches"].as<bool>();
  if (has("sketchup-version")) options.sketchUpVersion = map["sketchup-version"].as<std::string>();
}

// Every option, switch or not, may be given once; the library checks only some kinds.
void RefuseRepeats(const po::parsed_options& parsed) {
  std::set<std::string> seen;
  for (const po::option& option : parsed.options) {
    // The parser has already replaced short names by long ones, so "-p --pixelinfo" counts as a
    // repeat. Entries without a key are not named options and are passed over.
    if (option.string_key.empty() || seen.insert(option.string_key).second) continue;
    po::multiple_occurrences repeated;
    repeated.set_option_name(option.string_key);
    // Makes the message show the name with its two dashes.
    repeated.set_prefix(po::command_line_style::allow_long);
    throw repeated;
  }
}

// The single record of the process, built on first use; callers get a reference to it and see
// later changes.
CommandLineOptions& Record() {
  static CommandLineOptions record;
  return record;
}

}  // namespace

ParseOutcome ParseArguments(const std::vector<const char*>& arguments, CommandLineOptions& options) {
  const po::options_description table = OptionTable();
  po::variables_map map;
  try {
    // The parser skips the first element as the program's name, so the list must begin with it.
    const int count = static_cast<int>(arguments.size());
    // No positional arguments: a stray word is an error rather than silently dropped.
    const po::positional_options_description none;
    const po::parsed_options parsed = po::command_line_parser(count, arguments.data()).options(table).positional(none).run();
    // Has to look at the parsed list, because the map keeps one entry per name and could not show
    // a repeated switch.
    RefuseRepeats(parsed);
    // The validate overloads run in here, so their exceptions end in the catch below.
    po::store(parsed, map);
    po::notify(map);
  } catch (const std::exception& error) {
    return {ParseOutcome::Kind::Error, error.what()};
  }
  // Help is looked at after all values have been checked, so "--help --seed=x" reports the bad
  // seed.
  if (map.count("help")) {
    std::ostringstream text;
    text << table;
    return {ParseOutcome::Kind::Help, text.str()};
  }
  // Reached just on success; help and errors leave the caller's options untouched.
  Fill(map, options);
  return {};
}

CommandLineOptions& ParseCommandLine(const std::vector<const char*>& arguments) {
  static bool parsed = false;
  // Later calls get the first call's result, and their arguments are ignored.
  if (parsed) return Record();
  parsed = true;
  const ParseOutcome outcome = ParseArguments(arguments, Record());
  switch (outcome.kind) {
    case ParseOutcome::Kind::Error:
      GetLogstream() << outcome.text << std::endl;
      std::cerr << outcome.text << std::endl;
      // Errors go to the log and standard error with status 1; help goes to standard output with
      // status 0.
      std::exit(1);
    case ParseOutcome::Kind::Help:
      std::cout << outcome.text << std::endl;
      std::exit(0);
    case ParseOutcome::Kind::Run:
      break;
  }
  return Record();
}

CommandLineOptions& GetOptions(int argc, const char* const* argv) {
  std::string launch = "Corvane launched with command-line:";
  // Holds pointers into argv, not copies, so argv must stay valid until parsing is done.
  std::vector<const char*> arguments;
  for (int i = 0; i < argc; ++i) {
    launch += " ";
    launch += argv[i];
    arguments.push_back(argv[i]);
  }
  CommandLineOptions& options = ParseCommandLine(arguments);
  // Set on every call, even when the parse itself was skipped. The arguments "corvane --noui" give
  // "Corvane launched with command-line: corvane --noui" and a line break.
  options.commandLineText = launch + "\n";
  return options;
}

}  // namespace Orvex
