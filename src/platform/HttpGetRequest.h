#pragma once
// One HTTP or HTTPS GET of one URL, for one transfer. The URL's scheme and port are used as
// written, certificates are checked, and any failure gives an empty result rather than an
// error, so that callers only ask whether something arrived; Failure() says why not.
#include <curl/curl.h>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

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

  // The Last-Modified header of a successful (2xx) GET whose body is not read; empty when
  // the answer has none or the request fails.
  std::string LastModified();

  // From any thread: the transfer stops at once, also while it waits for the network.
  void Cancel();

  // One line saying why the last Perform or LastModified gave nothing; empty after a success.
  const std::string& Failure() const { return failure_; }

 private:
  struct Transfer;
  struct EasyCleanup {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
  };
  using EasyHandle = std::unique_ptr<CURL, EasyCleanup>;

  // A handle for this request's URL, agent, schemes and time-outs; null when none can be made.
  EasyHandle NewTransfer() const;
  // Runs the transfer to its end or to a cancel; false, with Failure() set, unless it completed
  // with `result` (a callback's refusal also completes it).
  bool Run(CURL* easy, CURLcode& result);

  std::string url_;
  std::string userAgent_;
  std::string redirectSchemes_;
  std::string failure_;
  std::atomic<bool> cancel_{false};
  struct MultiCleanup {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
  };
  // The handle whose wait Cancel wakes; it lives as long as the request, so a Cancel from
  // another thread never finds it gone.
  std::unique_ptr<CURLM, MultiCleanup> multi_;
};

}  // namespace platform
