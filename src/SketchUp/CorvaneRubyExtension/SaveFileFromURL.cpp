// SaveFileFromURL: fetches one resource over HTTP(S) behind the progress dialog and stores
// its bytes at a path, replacing the file there only once the whole body is written.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "CorvaneRubyExporter/Converters.h"
#include "CorvaneRubyExporter/ProgressTask.h"
#include "CorvaneRubyExtension/RubyOutcome.h"
#include "CorvaneRubyExtension/RubyRegistry.h"
#include "CorvaneRubyExtension/RubyStrings.h"
#include "corvane/AppFolders.h"
#include "foundation/ClientIdentification.h"
#include "foundation/Logstream.h"
#include "interface/ProtocolErrors.h"
#include "platform/HttpGetRequest.h"
#include "platform/ReplacingFile.h"

namespace CorvaneRubyExtension {
namespace {

const char* const ClientName = "CorvaneExporter";
const char* const ClientVersion = "8.0.0";

class DownloadException : public std::exception {
 public:
  const char* what() const noexcept override { return "DownloadException"; }
};

class FileWritingException : public std::exception {
 public:
  const char* what() const noexcept override { return "FileWritingException"; }
};

// A URL that names no scheme ("host/file" for "http://host/file"): the request could only
// refuse it, so the text says what is missing.
class UrlWithoutScheme : public std::exception {
 public:
  const char* what() const noexcept override { return "the URL has no scheme; it must begin with http:// or https://"; }
};

// "scheme://" at the start: a letter, then letters, digits, '+', '-' or '.'.
bool HasScheme(const std::string& url) {
  const std::size_t end = url.find("://");
  if (end == std::string::npos || end == 0 || !std::isalpha(static_cast<unsigned char>(url[0]))) return false;
  return std::all_of(url.begin(), url.begin() + static_cast<std::ptrdiff_t>(end), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
  });
}

class DownloadFileTask final : public Orvex::IProgressTask {
 public:
  DownloadFileTask(const std::string& url, const std::string& hostVersion)
      : request_(url, Orvex::ClientIdentification(ClientName, ClientVersion, hostVersion)) {}

  void Run(const Progress& progress) override {
    bytes_ = request_.Perform(progress);
    if (bytes_.empty() && !request_.Failure().empty()) Orvex::GetLogstream() << request_.Failure() << std::endl;
  }
  void Cancel() override { request_.Cancel(); }

  const std::vector<char>& Bytes() const { return bytes_; }

 private:
  platform::HttpGetRequest request_;
  std::vector<char> bytes_;
};

// Written beside the target and renamed over it, so a failed write keeps the previous file.
void WriteDownloadedFile(const std::filesystem::path& target, const std::vector<char>& bytes) {
  // A file the user may not write stays as it is, although the folder would allow the rename.
  if (::access(target.c_str(), F_OK) == 0 && ::access(target.c_str(), W_OK) != 0) throw FileWritingException();
  platform::ReplacingFile file(target);
  if (!file.Opened()) throw FileWritingException();
  std::ofstream stream(file.TemporaryPath(), std::ios::binary | std::ios::trunc);
  stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  stream.close();
  if (!stream || file.Commit()) throw FileWritingException();
}

RubyOutcome Download(VALUE path, const std::string& url) {
  try {
    if (!HasScheme(url)) throw UrlWithoutScheme();
    DownloadFileTask task(url, Orvex::HostVersionText());
    RunProgressTask(task, "Download file", "Downloading...", true);
    if (task.cancelled) throw Orvex::UserCancelledException();
    if (task.Bytes().empty()) throw DownloadException();
    // The path is only looked at once the bytes are here.
    RequireString(path);
    WriteDownloadedFile(Orvex::NativePath(Utf8ToWide(StringBytes(path))), task.Bytes());
    return RubyOutcome::FromValue(Qnil);
  } catch (const Orvex::UserCancelledException&) {
    return MakeRubyError("CVUserCancelledException", "User cancelled download of proxy");
  } catch (const ProgressDialogException& error) {
    return MakeRubyError(
        "CVIOError",
        std::string("Could not display progress dialog (CorvaneRubyExtension::ProgressDialogException): ") +
            error.what());
  } catch (const std::system_error& error) {
    return MakeRubyError("CVFileAccessError",
                         std::string("Could not save file to disk (boost::system::system_error):") + error.what());
  } catch (const DownloadException& error) {
    return MakeRubyError("CVFileAccessError", std::string("Could not save file to disk (") + error.what() + ")");
  } catch (const FileWritingException& error) {
    return MakeRubyError("CVFileAccessError",
                         std::string("Could not save file to disk (FileWritingException):") + error.what());
  } catch (const std::exception& error) {
    return MakeRubyError("CVFileAccessError", std::string("Could not save file to disk (std::exception):") + error.what());
  } catch (const RubyJump&) {
    throw;
  } catch (...) {
    return MakeRubyError("CVUnknownException", "Could not save file to disk (unknown exception)");
  }
}

VALUE SaveFileFromURL(VALUE, VALUE path, VALUE url) {
  return RubyMethod([path, url]() mutable {
    RequireString(url);
    return Download(path, StringBytes(url));
  });
}

class SaveFileFromURLExtension final : public Vexmod::CorvaneModuleExtension {
 public:
  SaveFileFromURLExtension() : CorvaneModuleExtension(Vexmod::RegistrationOrder::SaveFileFromURL) {}
  void DefineMethods(VALUE submodule) override {
    rb_define_singleton_method(submodule, "SaveFileFromURL", SaveFileFromURL, 2);
  }
};

const SaveFileFromURLExtension Registration;

}  // namespace
}  // namespace CorvaneRubyExtension
