/*
 * Turns status texts into progress output. Status splits off the percentage, books the time since
 * the last call to the stage that was running, then either redraws one line in place or prints a
 * plain line when a new 5 percent step is reached. Finish brings the output to 100 percent and
 * adds the summary. The time is passed in by the caller, so the class reads no clock itself.
 */
#include "scene-client/ProgressLine.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace scene_client {
namespace {

constexpr int BarWidth = 20;
constexpr int PlainStep = 5;
constexpr std::string_view Complete = "% complete - ";

}  // namespace

StatusParts SplitStatus(const std::string& text) {
  const std::size_t mark = text.find(Complete);
  int percent = 0;
  if (mark != std::string::npos && mark > 0) {
    // The number must fill everything before the mark. "41% complete - Ray tracing" has its mark
    // at 2 and gives 41, whereas "Pass 3% complete - x" stops at the P and is kept whole as a
    // stage, as is a number too large for an int.
    const auto [end, error] = std::from_chars(text.data(), text.data() + mark, percent);
    if (error == std::errc() && end == text.data() + mark) return {percent, text.substr(mark + Complete.size())};
  }
  return {std::nullopt, text};
}

std::string ClockText(std::chrono::steady_clock::duration elapsed) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
  const auto rest = seconds % 60;
  // Hours are not split off: 67 seconds give "1:07" and 3661 give "61:01".
  return std::to_string(seconds / 60) + (rest < 10 ? ":0" : ":") + std::to_string(rest);
}

ProgressLine::ProgressLine(std::ostream& out, bool inPlace, Clock::time_point start)
    : out_(out), inPlace_(inPlace), start_(start), stageStart_(start) {}

std::string ProgressLine::LongestStage() const {
  // On equal times the first in the map's order wins, that is, by stage name.
  const auto longest = std::max_element(spent_.begin(), spent_.end(),
                                        [](const auto& a, const auto& b) { return a.second < b.second; });
  return longest == spent_.end() ? stage_ : longest->first;
}

std::string ProgressLine::Line(const std::string& stage, Clock::time_point now) const {
  // Rounded down: 41 percent fills 8 of 20 places. The percentage must lie within 0 to 100, which
  // the clamp in Status ensures, or the count of dashes below would wrap around.
  const auto filled = static_cast<std::size_t>(percent_ * BarWidth / 100);
  const std::string number = std::to_string(percent_) + "%";
  // Appended piece by piece: joins onto a literal make the optimising compiler warn of overlap.
  std::string line(1, '[');
  line.append(filled, '#').append(BarWidth - filled, '-').append("] ");
  // Pads the number to four characters so that the stage names line up: "7%" gets two spaces and
  // "100%" none.
  line.append(4 - std::min<std::size_t>(4, number.size()), ' ').append(number);
  return line.append("  ").append(stage).append("  ").append(ClockText(now - start_));
}

void ProgressLine::Status(const std::string& text, Clock::time_point now) {
  const StatusParts parts = SplitStatus(text);
  // Must come before the stage is replaced below: the time that has passed belongs to the old
  // stage.
  if (!stage_.empty()) spent_[stage_] += now - stageStart_;
  stageStart_ = now;
  // A text without a percentage changes the stage but keeps the last percentage.
  if (parts.percent) percent_ = std::clamp(*parts.percent, 0, 100);
  // The stage's own trailer ("... completed in 0 seconds") says nothing the clock does not.
  stage_ = parts.stage.substr(0, parts.stage.find(" completed in "));
  while (!stage_.empty() && (stage_.back() == ' ' || stage_.back() == '.')) stage_.pop_back();
  if (inPlace_) {
    const std::string line = Line(stage_, now);
    // Spaces over what is left of a longer line before.
    out_ << '\r' << line << std::string(drawnWidth_ > line.size() ? drawnWidth_ - line.size() : 0, ' ')
         << std::flush;
    drawnWidth_ = line.size();
    return;
  }
  const int step = percent_ / PlainStep;
  // Starting from -1, even 0 percent prints a line. A jump from 12 to 41 prints one line, not one
  // for each step between, and a percentage that falls back prints nothing.
  if (step <= printedStep_) return;
  printedStep_ = step;
  out_ << Line(LongestStage(), now) << '\n' << std::flush;
  // The next plain line is to weigh only the time spent after this one.
  spent_.clear();
}

void ProgressLine::Finish(const std::string& imagePath, Clock::time_point now) {
  // Set before the call to Status, because "Done" carries no percentage and leaves this value as
  // it is.
  percent_ = 100;
  if (inPlace_) {
    Status("Done", now);
    out_ << '\n';
  } else if (printedStep_ < 100 / PlainStep) {
    out_ << Line("Done", now) << '\n';
  }
  const std::chrono::duration<double> elapsed = now - start_;
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f s", elapsed.count());
  out_ << "Elapsed time: " << seconds << '\n' << "Rendered image: " << imagePath << std::endl;
}

}  // namespace scene_client
