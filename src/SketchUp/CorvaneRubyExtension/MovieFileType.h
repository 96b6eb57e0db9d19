#pragma once

namespace CorvaneRubyExtension {

// True when FFmpeg's format, codec and utility libraries load and their entry points
// resolve; they are released again before it returns.
bool MovieLibrariesPresent();

}  // namespace CorvaneRubyExtension
