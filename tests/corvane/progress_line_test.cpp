// The scene client's progress line: status texts split into percentage and stage, redrawn in
// place on a terminal, thinned elsewhere to one plain line per 5 percent that names the stage
// that took longest, and the closing lines.
#include "scene-client/ProgressLine.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace {

using namespace std::chrono_literals;
using scene_client::ProgressLine;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(ProgressLine, SplitsThePercentageFromTheStage) {
  struct Case {
    std::string text;
    std::optional<int> percent;
    std::string stage;
  };
  for (const Case& c : std::vector<Case>{{"41% complete - Ray tracing", 41, "Ray tracing"},
                                         {"5% complete - Generating GI ", 5, "Generating GI "},
                                         {"Finished rendering.", std::nullopt, "Finished rendering."},
                                         {"% complete - Ray tracing", std::nullopt, "% complete - Ray tracing"},
                                         {"4x% complete - Ray tracing", std::nullopt, "4x% complete - Ray tracing"}}) {
    const scene_client::StatusParts parts = scene_client::SplitStatus(c.text);
    EXPECT_EQ(parts.percent, c.percent) << c.text;
    EXPECT_EQ(parts.stage, c.stage) << c.text;
  }
  EXPECT_EQ(scene_client::ClockText(7s), "0:07");
  EXPECT_EQ(scene_client::ClockText(750s + 900ms), "12:30");
}

TEST(ProgressLine, APlainLineAtMostEveryFivePercentNamesTheLongestStage) {
  std::ostringstream out;
  const auto start = ProgressLine::Clock::time_point{};
  ProgressLine progress(out, false, start);
  progress.Status("Applying scene changes...", start);
  // Several texts a percent, as the renderer sends them: a short stage first, then the long one.
  for (int percent = 1; percent < 100; ++percent) {
    const auto at = start + percent * 100ms;
    const std::string prefix = std::to_string(percent) + "% complete - ";
    progress.Status(prefix + "Clearing framebuffer...", at);
    progress.Status(prefix + "Ray tracing", at + 5ms);
    progress.Status(prefix + "Updating pixels completed in 0 seconds", at + 95ms);
  }
  // A stage that starts lower adds no line.
  progress.Status("3% complete - Ray tracing", start + 10s);
  progress.Status("Finished rendering.", start + 10s);
  progress.Finish("/tmp/showcase.png", start + 10s + 200ms);

  const std::vector<std::string> lines = Lines(out.str());
  ASSERT_EQ(lines.size(), 23u) << out.str();
  EXPECT_EQ(lines[0], "[--------------------]   0%  Applying scene changes  0:00");
  EXPECT_EQ(lines[1], "[#-------------------]   5%  Ray tracing  0:00");
  EXPECT_EQ(lines[8], "[########------------]  40%  Ray tracing  0:04");
  EXPECT_EQ(lines[19], "[###################-]  95%  Ray tracing  0:09");
  EXPECT_EQ(lines[20], "[####################] 100%  Done  0:10");
  EXPECT_EQ(lines[21], "Elapsed time: 10.2 s");
  EXPECT_EQ(lines[22], "Rendered image: /tmp/showcase.png");
  EXPECT_EQ(out.str().find('\r'), std::string::npos);
}

TEST(ProgressLine, OnATerminalTheLineIsRedrawnInPlace) {
  std::ostringstream out;
  const auto start = ProgressLine::Clock::time_point{};
  ProgressLine progress(out, true, start);
  progress.Status("12% complete - Updating pixels completed in 0 seconds", start + 7s);
  progress.Status("Ray tracing", start + 8s);
  const std::string drawn = out.str();
  EXPECT_EQ(drawn.find('\n'), std::string::npos);
  // The shorter second line covers the rest of the first with spaces.
  EXPECT_EQ(drawn, "\r[##------------------]  12%  Updating pixels  0:07"
                   "\r[##------------------]  12%  Ray tracing  0:08    ");
  progress.Finish("image.png", start + 9s);
  const std::vector<std::string> lines = Lines(out.str());
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].substr(lines[0].rfind('\r') + 1), "[####################] 100%  Done  0:09       ");
  EXPECT_EQ(lines[1], "Elapsed time: 9.0 s");
  EXPECT_EQ(lines[2], "Rendered image: image.png");
}

}  // namespace
