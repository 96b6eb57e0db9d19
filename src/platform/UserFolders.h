#pragma once
// The per-user and program folders of the freedesktop layout.
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace platform {

// $XDG_DATA_HOME, else $HOME/.local/share; empty when neither can be found.
std::filesystem::path UserDataFolder();
// The first entry of $XDG_DATA_DIRS, else /usr/local/share.
std::filesystem::path SharedDataFolder();
// $XDG_CONFIG_HOME, else $HOME/.config; empty when neither can be found.
std::filesystem::path UserConfigFolder();
// The first entry of $XDG_CONFIG_DIRS, else /etc/xdg.
std::filesystem::path SharedConfigFolder();
// $TMPDIR, else /tmp.
std::filesystem::path TempFolder();
// The running program's file (/proc/self/exe); empty when it cannot be read.
std::filesystem::path ProgramFile();

// A folder that the user's own files must be kept in, found to be another user's (or no
// folder at all). Its text: "<folder> is not the user's own folder".
class ForeignFolder : public std::system_error {
 public:
  explicit ForeignFolder(const std::filesystem::path& folder);
  const char* what() const noexcept override { return text_.c_str(); }
  const std::filesystem::path& Folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
  std::string text_;
};

// The runtime folder used without $XDG_RUNTIME_DIR: $TMPDIR (else /tmp) and "corvane-<uid>".
std::filesystem::path FallbackRuntimeFolder();

// $XDG_RUNTIME_DIR, else /tmp/corvane-<uid>, which is made with mode 0700 when missing.
// The fallback is refused (with the reason in `error`) when it is not a real directory
// owned by this user and closed to everyone else.
std::optional<std::filesystem::path> UserRuntimeFolder(std::error_code& error);

}  // namespace platform
