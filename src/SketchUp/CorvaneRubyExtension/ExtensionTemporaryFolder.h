#pragma once
// The extension's own folder in the shared temporary folder: "com.kivoran.Corvane", mode 0700
// and this user's.
#include <filesystem>

namespace CorvaneRubyExtension {

// Makes the folder when missing. A file or symbolic link of ours in its place is removed first
// (a link is never followed); another user's entry is refused with platform::ForeignFolder.
// Other failures throw std::filesystem::filesystem_error.
std::filesystem::path ExtensionTemporaryFolder();

}  // namespace CorvaneRubyExtension
