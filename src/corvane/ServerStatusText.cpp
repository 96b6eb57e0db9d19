/*
 * Turns a ServerStatus into one line of text: the times above zero come first, each ending in a
 * space, then exactly one state, where a failed start hides the waiting flag.
 */
#include "corvane/ServerStatusText.h"

#include <cstdio>

namespace Orvex {

std::wstring SignificantDigitsText(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.5g", value);
  std::string text = buffer;
  const std::size_t exponent = text.find('e');
  const std::size_t mantissaEnd = exponent == std::string::npos ? text.size() : exponent;
  // The point goes before the exponent, or at the end when there is none: 100000 prints as "1e+05"
  // and becomes "1.e+05". Text without a digit, such as "inf", stays as it is.
  if (text.find('.') == std::string::npos && text.find_first_of("0123456789") < mantissaEnd)
    text.insert(mantissaEnd, 1, '.');
  return std::wstring(text.begin(), text.end());
}

std::wstring ServerStatusText(const ServerStatus& status) {
  std::wstring text;
  if (status.lastRenderSeconds > 0) text += L"Finished in " + SignificantDigitsText(status.lastRenderSeconds) + L"s. ";
  if (status.giTreeSeconds > 0) text += L"GI tree computed in " + SignificantDigitsText(status.giTreeSeconds) + L"s. ";
  if (status.serverStartFailed)
    text += L"Failed to start server...";
  else if (status.waitingForClient)
    text += L"Waiting for connection...";
  else
    text += L"Importing scene...";
  return text;
}

}  // namespace Orvex
