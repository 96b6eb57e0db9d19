/*
 * Checks the command line at two levels. Most tests call the parser in this process and look at
 * the filled record, or at the kind and text of the outcome: run, help or error. The
 * CorvaneProgram tests start the built program as a child through RunProgram and check its exit
 * code and which of the two output streams received the text. Parse works on a record owned by the
 * caller, whereas GetOptions keeps one result for the whole process, which is why a single test
 * deals with it.
 */
#include "corvane/CommandLineOptions.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>


#include <gtest/gtest.h>

#include "platform/ScratchFolder.h"
#include "platform/TextFile.h"

// POSIX leaves this declaration to the program; RunProgram hands the variable on so that the child
// inherits the environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Orvex::CommandLineOptions;
using Orvex::ParseOutcome;
using Orvex::Pixel::Position;
using Orvex::Pixel::Region;

// Adds a program name in the place of argv[0], so the tests list only the real arguments.
ParseOutcome Parse(std::vector<const char*> arguments, CommandLineOptions& options) {
  arguments.insert(arguments.begin(), "corvane");
  return Orvex::ParseArguments(arguments, options);
}

// For arguments that must be accepted. The check is an EXPECT because ASSERT needs a function
// returning void; after a failure the record is returned as it stands.
CommandLineOptions Parsed(std::vector<const char*> arguments) {
  CommandLineOptions options;
  const ParseOutcome outcome = Parse(std::move(arguments), options);
  EXPECT_EQ(outcome.kind, ParseOutcome::Kind::Run) << outcome.text;
  return options;
}

TEST(CommandLine, WithoutArgumentsEveryFieldKeepsItsInitialValue) {
  const CommandLineOptions options = Parsed({});
  EXPECT_FALSE(options.pixelInfo || options.logSamples || options.disableSkySpecular || options.noUi ||
               options.banding || options.diagnostics || options.elements || options.clearCaches);
  EXPECT_EQ(options.sampleMemory, 0u);
  // These fields are optionals, so this asks whether a value is present: an alwaysRetrace given as
  // false would count as set.
  EXPECT_FALSE(options.region || options.bucket || options.overlap || options.alwaysRetrace || options.seed ||
               options.interfacePath || options.skyVisualisationPath || options.sketchUpVersion);
  EXPECT_TRUE(options.instanceName.empty());
}

TEST(CommandLine, StructuredValuesAreReadAndTheRegionNormalised) {
  struct Case {
    std::vector<const char*> arguments;
    std::optional<Region> region;
    std::optional<Position> bucket;
  };
  // Numbers may be parted by a comma, semicolon, "x" or blank, even mixed. Corners given in
  // reverse are swapped, 4294967295 is the largest 32-bit value, and "--buck" shows that a
  // shortened name is accepted.
  const Case cases[] = {
      {{"--region=0,0,640,480"}, Region(0, 0, 640, 480), std::nullopt},
      {{"--region=100,100,0,0"}, Region(0, 0, 100, 100), std::nullopt},
      {{"--region", "10;20x30 40"}, Region(10, 20, 30, 40), std::nullopt},
      {{"--region=0,0,4294967295,1"}, Region(0, 0, 4294967295u, 1), std::nullopt},
      {{"--bucket", "64x32"}, std::nullopt, Position(64, 32)},
      {{"--bucket=32,64"}, std::nullopt, Position(32, 64)},
      {{"--buck=8,8"}, std::nullopt, Position(8, 8)},
  };
  for (const Case& c : cases) {
    const CommandLineOptions options = Parsed(c.arguments);
    EXPECT_EQ(options.region, c.region) << c.arguments[0];
    EXPECT_EQ(options.bucket, c.bucket) << c.arguments[0];
  }
  // Each axis is ordered by itself: x runs from 100 to 0 and is swapped, y from 5 to 50 and is
  // kept.
  const Region region = *Parsed({"--region=100,5,0,50"}).region;
  EXPECT_EQ(region, Region(0, 5, 100, 50));
}

TEST(CommandLine, NumbersSwitchesAndFlagsFillTheirFields) {
  // Mixes values joined by "=" with values in the next argument. The overlap is 2^64 - 1 and the
  // seed 2^32 - 1, the largest values of their widths.
  const CommandLineOptions options =
      Parsed({"--samplemem=512", "--overlap", "18446744073709551615", "--seed=4294967295", "--log-samples",
              "--disableskyspec", "--instance-name", "preview1", "--noui", "--banding", "--interface-path=/run/x",
              "--diagnostics=yes", "--elements", "off", "--skyvis=/tmp/sky", "--clear-caches=1",
              "--sketchup-version", "8.0.1", "--always-retrace=false", "-d", "--accel"});
  EXPECT_EQ(options.sampleMemory, 512u);
  EXPECT_EQ(options.overlap, 18446744073709551615u);
  EXPECT_EQ(options.seed, 4294967295u);
  EXPECT_TRUE(options.logSamples);
  EXPECT_TRUE(options.disableSkySpecular);
  EXPECT_EQ(options.instanceName, "preview1");
  EXPECT_TRUE(options.noUi);
  EXPECT_TRUE(options.banding);
  EXPECT_EQ(options.interfacePath, "/run/x");
  EXPECT_TRUE(options.diagnostics);
  EXPECT_FALSE(options.elements);
  EXPECT_EQ(options.skyVisualisationPath, "/tmp/sky");
  EXPECT_TRUE(options.clearCaches);
  EXPECT_EQ(options.sketchUpVersion, "8.0.1");
  // Holds only when the option was given and is false; an empty optional does not equal false.
  EXPECT_EQ(options.alwaysRetrace, false);
  EXPECT_FALSE(options.pixelInfo);
}

TEST(CommandLine, FlagsStandAloneAsTrueAndTakeBooleanWords) {
  struct Case {
    std::vector<const char*> arguments;
    bool elements;
  };
  // A flag alone means true. A value can be joined or follow as the next argument, so a word after
  // a flag is read as its value.
  const Case cases[] = {{{"--elements"}, true},         {{"--elements=false"}, false}, {{"--elements=true"}, true},
                        {{"--elements=on"}, true},      {{"--elements=0"}, false},     {{"--elem"}, true},
                        {{"--elements", "no"}, false}};
  for (const Case& c : cases)
    EXPECT_EQ(Parsed(c.arguments).elements, c.elements) << c.arguments.back();
  EXPECT_EQ(Parsed({"--always-retrace"}).alwaysRetrace, true);
}

TEST(CommandLine, FpsAndPixelInfoBothTurnOnThePixelInfo) {
  // "-dp" joins the two short switches -d and -p in one argument.
  for (const auto& arguments : std::vector<std::vector<const char*>>{{"--fps"}, {"-p"}, {"--pixelinfo"}, {"-dp"}})
    EXPECT_TRUE(Parsed(arguments).pixelInfo) << arguments[0];
}

TEST(CommandLine, ThePreviewInstancesArguments) {
  const CommandLineOptions options = Parsed({"--noui", "--disableskyspec", "--instance-name", "preview_7"});
  EXPECT_TRUE(options.noUi);
  EXPECT_TRUE(options.disableSkySpecular);
  EXPECT_EQ(options.instanceName, "preview_7");
}

TEST(CommandLine, MalformedArgumentsAreErrors) {
  // Each row is one whole argument list. The big numbers are one above their limits: 4294967296
  // for 32 bits and 18446744073709551616 for 64. "--d" fails because debug, disableskyspec and
  // diagnostics all begin that way, and "--fps=1" because this switch takes no value. "10, 20" has
  // two separators in a row. Repeating an option is an error even with the same value, also when
  // it is named once as -p and once as --pixelinfo. A malformed region wins over --help.
  const std::vector<std::vector<const char*>> cases = {
      {"--region=10,20,30"},
      {"--region=10, 20,30,40"},
      {"--region=10,20,30,40,"},
      {"--region=10,,20,30,40"},
      {"--region= 10,20,30,40"},
      {"--region=-1,0,5,5"},
      {"--region=4294967296,0,1,1"},
      {"--region"},
      {"--bucket=64"},
      {"--bucket=64x"},
      {"--bucket=64x32x"},
      {"--bucket=+64x32"},
      {"--samplemem=-1"},
      {"--samplemem=4294967296"},
      {"--samplemem=+5"},
      {"--samplemem=0x10"},
      {"--samplemem=12MB"},
      {"--samplemem="},
      {"--overlap=18446744073709551616"},
      {"--seed=abc"},
      {"--elements=maybe"},
      {"--fps=1"},
      {"--unknown"},
      {"-x"},
      {"--d"},
      {"stray"},
      {"--instance-name", "a", "--instance-name", "b"},
      {"--region=1,1,2,2", "--region=1,1,2,2"},
      {"--bucket=1,1", "--bucket=2,2"},
      {"--seed=1", "--seed=1"},
      {"--elements", "--elements"},
      {"--fps", "--fps"},
      {"-p", "--pixelinfo"},
      {"--instance-name", "../escape"},
      {"--instance-name", ".."},
      {"--instance-name", "a/b"},
      {"--instance-name", "has space"},
      {"--help", "--region=1"},
  };
  for (const auto& arguments : cases) {
    // A new record for each row, so nothing carries over from the one before.
    CommandLineOptions options;
    const ParseOutcome outcome = Parse(arguments, options);
    EXPECT_EQ(outcome.kind, ParseOutcome::Kind::Error) << arguments[0] << (arguments.size() > 1 ? arguments[1] : "");
    EXPECT_FALSE(outcome.text.empty());
  }
}

TEST(CommandLine, ARefusedInstanceNameSaysWhy) {
  CommandLineOptions options;
  const ParseOutcome outcome = Parse({"--instance-name=../x"}, options);
  ASSERT_EQ(outcome.kind, ParseOutcome::Kind::Error);
  // The text must name the option and say which characters are allowed.
  EXPECT_NE(outcome.text.find("--instance-name"), std::string::npos) << outcome.text;
  EXPECT_NE(outcome.text.find("letters, digits"), std::string::npos) << outcome.text;
}

TEST(CommandLine, HelpListsEveryOptionWithItsText) {
  CommandLineOptions options;
  const ParseOutcome outcome = Parse({"-?"}, options);
  ASSERT_EQ(outcome.kind, ParseOutcome::Kind::Help);
  const std::string& table = outcome.text;
  // rfind with position 0 can match only at the very start, so this means "begins with".
  EXPECT_EQ(table.rfind("Command-line options", 0), 0u);
  // The 22 long names in the order in which the table must show them.
  const char* const options22[] = {"help", "samplemem", "fps", "debug", "log-samples", "region", "bucket", "overlap",
                                   "seed", "accel", "always-retrace", "pixelinfo", "disableskyspec", "instance-name",
                                   "noui", "banding", "interface-path", "diagnostics", "elements", "skyvis",
                                   "clear-caches", "sketchup-version"};
  // The heading fills the start of the table, so even the first option is found above 0.
  std::size_t previous = 0;
  for (const char* name : options22) {
    // The blank after the name keeps a longer name with the same beginning from matching.
    const std::size_t at = table.find(std::string("--") + name + " ");
    const std::size_t atValue = table.find(std::string("--") + name + " [");
    const std::size_t found = std::min(at, atValue);
    ASSERT_NE(found, std::string::npos) << name;
    EXPECT_GT(found, previous) << name << " is out of order";
    previous = found;
  }
  for (const char* text : {"show this help message", "override output resolution to 96x54",
                           "seed to use for random number generators", "-? [ --help ]", "-p [ --pixelinfo ]",
                           "-d [ --debug ]"})
    EXPECT_NE(table.find(text), std::string::npos) << text;
  std::size_t at = 0;
  // Walks from newline to newline; the measured length leaves the newline out, so 80 visible
  // characters are still allowed.
  for (std::size_t end; (end = table.find('\n', at)) != std::string::npos; at = end + 1)
    EXPECT_LE(end - at, 80u) << table.substr(at, end - at);
}

TEST(CommandLine, TheLaunchTextListsEveryArgument) {
  const char* const argv[] = {"/opt/corvane/corvane", "--noui", "--seed=5"};
  // Has to be the first use of the stored options in this process, since that call alone parses.
  // ParseCommandLine below returns the same record, so the seed stays 5 and the 9 is ignored.
  const CommandLineOptions& options = Orvex::GetOptions(3, argv);
  EXPECT_EQ(options.commandLineText, "Corvane launched with command-line: /opt/corvane/corvane --noui --seed=5\n");
  EXPECT_EQ(options.seed, 5u);
  const char* const later[] = {"corvane", "--seed=9"};
  EXPECT_EQ(Orvex::ParseCommandLine({later, later + 2}).seed, 5u) << "only the first call parses";
}

// The real program, run with an argument vector; its exit code and both output streams.
struct ProgramRun {
  // Stays -1 when the child could not be started, and is -1 too when it did not exit by itself,
  // for instance after a signal.
  int exitCode = -1;
  std::string out, err;
};

// Starts the program with its output sent to two files, waits for its end and then reads them
// back. With files, unlike pipes that nobody empties, the child cannot block on a long output.
ProgramRun RunProgram(const std::vector<std::string>& arguments) {
  // The program is expected one level above the folder of the test binary: for /build/tests/t this
  // gives /build/corvane.
  const fs::path program = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "corvane";
  EXPECT_TRUE(fs::exists(program)) << "build the corvane target first: " << program;
  // Must live until both files have been read at the end of the function.
  const testing_support::ScratchFolder scratch;
  const fs::path outFile = scratch / "out", errFile = scratch / "err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptors 1 and 2 are replaced in the child only; the test's own streams stay as they are.
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // posix_spawn takes pointers to non-const characters but does not change the strings. They
  // belong to program and arguments, which outlive the call.
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  // The argument vector must end with a null pointer.
  argv.push_back(nullptr);
  pid_t child = 0;
  ProgramRun run;
  // The return value is 0 on success and otherwise an error number; in that case there is no child
  // to wait for.
  if (posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    ::waitpid(child, &status, 0);
    // The exit code has a meaning only when the child ended by exiting.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  // A file that could not be read counts as empty output.
  run.out = platform::ReadTextFile(outFile).value_or("");
  run.err = platform::ReadTextFile(errFile).value_or("");
  return run;
}

TEST(CorvaneProgram, HelpPrintsTheTableAndExitsZero) {
  const ProgramRun run = RunProgram({"--help"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out.rfind("Command-line options", 0), 0u) << run.out;
  EXPECT_NE(run.out.find("--sketchup-version"), std::string::npos);
  EXPECT_TRUE(run.err.empty()) << run.err;
}

TEST(CorvaneProgram, EveryMalformedValueExitsOneWithTheErrorOnStandardError) {
  // No shell is involved, so "--region=10, 20,30,40" arrives as one argument with its blank.
  const std::vector<std::vector<std::string>> cases = {
      {"--region=10,20,30"}, {"--region=10, 20,30,40"}, {"--bucket=64"},       {"--samplemem=-1"},
      {"--overlap=x"},       {"--seed=99999999999"},     {"--elements=maybe"}, {"--bogus"},
      {"--noui", "--noui"},  {"--instance-name=../up"},  {"stray"},
  };
  for (const auto& arguments : cases) {
    const ProgramRun run = RunProgram(arguments);
    EXPECT_EQ(run.exitCode, 1) << arguments[0];
    EXPECT_FALSE(run.err.empty()) << arguments[0];
    EXPECT_EQ(run.err.back(), '\n') << arguments[0];
    // Errors leave standard output empty, the reverse of --help, which leaves standard error
    // empty.
    EXPECT_TRUE(run.out.empty()) << arguments[0] << ": " << run.out;
  }
}

}  // namespace
