/*
 * Opens a log file in a scratch folder, logs the system information and checks that the report's
 * first and last parts arrived in the file.
 */
#include <gtest/gtest.h>

#include "foundation/Logstream.h"
#include "foundation/SystemInformation.h"
#include "platform/ScratchFolder.h"
#include "platform/TextFile.h"
#include "platform/Utf.h"

namespace {

TEST(LogSystemInformation, ReachesTheLogFileOnceItIsOpen) {
  const testing_support::ScratchFolder folder;
  const std::filesystem::path file = folder / "log.txt";
  Orvex::GetLogstream().OpenFile(platform::Utf8ToWide(file.string()));
  Orvex::LogSystemInformation();
  // A failed read becomes empty text, so both searches below fail instead of the test crashing.
  const std::string text = platform::ReadTextFile(file).value_or("");
  EXPECT_NE(text.find("\n-= System Information =-\nOperating System: "), std::string::npos) << text;
  EXPECT_NE(text.find("\n-===-\n"), std::string::npos) << text;
}

}  // namespace
