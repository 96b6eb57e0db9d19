#pragma once
// The renderer's status texts as one progress line: on a terminal a bar that is redrawn in
// place with the latest stage, elsewhere a plain line at most every 5 percent, which names the
// stage that took the most time since the line before. The end gives the elapsed time and the
// image's path.
#include <chrono>
#include <map>
#include <optional>
#include <ostream>
#include <string>

namespace scene_client {

// "41% complete - Ray tracing" is 41 and "Ray tracing"; a text without a percentage has none.
struct StatusParts {
  std::optional<int> percent;
  std::string stage;
};
StatusParts SplitStatus(const std::string& text);

// Minutes and seconds: "0:07", "12:30".
std::string ClockText(std::chrono::steady_clock::duration elapsed);

class ProgressLine {
 public:
  using Clock = std::chrono::steady_clock;

  ProgressLine(std::ostream& out, bool inPlace, Clock::time_point start);

  void Status(const std::string& text, Clock::time_point now);
  // Completes the line, then "Elapsed time: 41.8 s" and "Rendered image: <path>".
  void Finish(const std::string& imagePath, Clock::time_point now);

 private:
  std::string Line(const std::string& stage, Clock::time_point now) const;
  // The stage that took longest since the last plain line; the latest one at the start.
  std::string LongestStage() const;

  std::ostream& out_;
  const bool inPlace_;
  const Clock::time_point start_;
  int percent_ = 0;
  std::string stage_;
  Clock::time_point stageStart_;
  std::map<std::string, Clock::duration> spent_;
  // The last 5 percent step printed as a plain line.
  int printedStep_ = -1;
  std::size_t drawnWidth_ = 0;
};

}  // namespace scene_client
