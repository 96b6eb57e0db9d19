#pragma once
// The status-bar text of the server's state, with the last render's times.
#include <string>

namespace Orvex {

struct ServerStatus {
  double lastRenderSeconds = 0;  // 0 until a render was timed
  double giTreeSeconds = 0;
  bool serverStartFailed = false;
  bool waitingForClient = false;
};

// "Finished in <t>s. " and "GI tree computed in <t>s. " for times above 0, then the state:
// "Failed to start server...", "Waiting for connection..." or "Importing scene...".
std::wstring ServerStatusText(const ServerStatus& status);

// The number with 5 significant digits, always with a decimal point ("12.", "3.1416",
// "1.e+05"), as the status bar has always shown times.
std::wstring SignificantDigitsText(double value);

}  // namespace Orvex
