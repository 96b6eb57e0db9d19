#pragma once
// One HTTP or HTTPS GET of one URL, for one transfer. The URL's scheme and port are used as
// written, certificates are checked, and any failure gives an empty body rather than an
// error, so that callers only ask whether bytes arrived.
#include <curl/curl.h>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Orvex {

// A URL the request cannot use: unparsable, without a host, or of another scheme than
// http and https. Has no text of its own.
class HTTPException : public std::exception {};

class HttpGetRequest {
 public:
  using Progress = std::function<void(int)>;

  // Throws HTTPException when the URL cannot be used.
  HttpGetRequest(const std::string& url, const std::string& userAgent);
  ~HttpGetRequest();
  HttpGetRequest(const HttpGetRequest&) = delete;
  HttpGetRequest& operator=(const HttpGetRequest&) = delete;

  // The whole body of a successful (2xx) response that announced its Content-Length and
  // delivered exactly that many bytes; else empty, also after a cancel. `progress`, when
  // set, gets 0 once the length is known and the percentage read after each chunk.
  std::vector<char> Perform(const Progress& progress);

  // From any thread: the transfer stops at once, also while it waits for the network.
  void Cancel();

 private:
  struct Transfer;

  std::string url_;
  std::string userAgent_;
  std::string redirectSchemes_;
  std::atomic<bool> cancel_{false};
  struct MultiCleanup {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
  };
  // The handle whose wait Cancel wakes; it lives as long as the request, so a Cancel from
  // another thread never finds it gone.
  std::unique_ptr<CURLM, MultiCleanup> multi_;
};

}  // namespace Orvex
