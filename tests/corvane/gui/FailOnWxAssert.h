#pragma once
// Test support: a failed assertion of the window library fails the running test instead of
// opening its dialog, which would wait for a click that never comes.
#include <gtest/gtest.h>
#include <wx/debug.h>
#include <wx/string.h>

namespace testing_support {

inline void FailOnWxAssert(const wxString& file, int line, const wxString& function, const wxString& condition,
                           const wxString& message) {
  ADD_FAILURE_AT(file.utf8_string().c_str(), line)
      << "window library assertion in " << function.utf8_string() << ": " << condition.utf8_string() << " "
      << message.utf8_string();
}

// Installed for the whole test program by including this header.
inline const bool FailOnWxAssertInstalled = (wxSetAssertHandler(FailOnWxAssert), true);

}  // namespace testing_support
