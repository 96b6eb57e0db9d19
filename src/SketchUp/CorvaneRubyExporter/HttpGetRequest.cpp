/*
 * Downloads one URL into memory through libcurl. The constructor checks the URL, settles which
 * schemes a redirect may use and creates the multi handle; Perform then drives a single transfer
 * on it. curl hands the body to Transfer::Write in pieces, and the first piece triggers the check
 * of status and length. Cancel sets a flag that the loop and the write callback both test. A
 * failed or cancelled transfer gives an empty vector.
 */
#include "CorvaneRubyExporter/HttpGetRequest.h"

#include <cstdint>
#include <limits>
#include <mutex>
#include <new>

#include "foundation/Logstream.h"

namespace Orvex {
namespace {

// The longest the request waits for a connection, and for a stalled transfer to move again.
constexpr long ConnectTimeoutSeconds = 60;
constexpr long StallTimeoutSeconds = 30;
constexpr long MaximumRedirects = 10;
// The longest one poll sleeps before the loop looks at the cancel flag again.
constexpr int PollMilliseconds = 1000;

void InitialiseLibrary() {
  static std::once_flag once;
  std::call_once(once, [] {
    // An exception out of call_once leaves the flag unset, so the next request tries the
    // initialisation again.
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw std::bad_alloc();
  });
}

struct UrlCleanup {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct EasyCleanup {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};

// One part of a parsed URL; empty when it is missing.
std::string UrlPart(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK || text == nullptr) return {};
  std::string result(text);
  // The text was allocated by curl and must go back through curl_free once it is copied.
  curl_free(text);
  return result;
}

}  // namespace

// The state of one Perform call. curl holds a plain pointer to it, so it must stay in place until
// the handle is removed.
struct HttpGetRequest::Transfer {
  const HttpGetRequest& request;
  const Progress& progress;
  CURL* easy;
  std::vector<char> body;
  std::size_t length = 0;
  bool started = false;
  // Set when Write turned the answer down, so that Perform does not log curl's resulting write
  // error as well.
  bool refused = false;

  // Refuses anything but a 2xx answer of announced length; sizes the body at once.
  bool Start() {
    long status = 0;
    curl_off_t announced = -1;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    if (status < 200 || status > 299) {
      GetLogstream() << "Download failed: the server answered " << status << std::endl;
      return false;
    }
    // curl reports -1 for an unknown length. 0 is refused too, which also keeps the percentage in
    // Take from dividing by zero.
    if (announced <= 0 || static_cast<std::uint64_t>(announced) > std::numeric_limits<std::uint32_t>::max()) {
      GetLogstream() << "Download failed: the answer has no usable Content-Length" << std::endl;
      return false;
    }
    length = static_cast<std::size_t>(announced);
    // May throw for a large announced length; Write catches it and refuses the answer.
    body.reserve(length);
    if (progress) progress(0);
    return true;
  }

  bool Take(const char* data, std::size_t size) {
    if (!started) {
      started = true;
      if (!Start()) return false;
    }
    // The body never outgrows `length`, so the subtraction cannot wrap. With 10 announced and 8
    // held, a piece of 3 is refused because 3 > 2.
    if (size > length - body.size()) return false;
    body.insert(body.end(), data, data + size);
    if (progress)
      progress(static_cast<int>(static_cast<float>(body.size()) / static_cast<float>(length) * 100.0f));
    return true;
  }

  // curl passes an element size of 1, so the third parameter is the byte count. Returning another
  // number than that makes curl abort the transfer. No exception may travel through curl's C
  // frames, hence the catch.
  static std::size_t Write(char* data, std::size_t, std::size_t size, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    if (transfer.request.cancel_) return 0;
    try {
      if (transfer.Take(data, size)) return size;
    } catch (const std::exception& error) {
      GetLogstream() << "Download failed: " << error.what() << std::endl;
    }
    transfer.refused = true;
    return 0;
  }
};

HttpGetRequest::HttpGetRequest(const std::string& url, const std::string& userAgent) : userAgent_(userAgent) {
  InitialiseLibrary();
  const std::unique_ptr<CURLU, UrlCleanup> parsed(curl_url());
  if (!parsed) throw std::bad_alloc();
  if (curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) throw HTTPException();
  const std::string scheme = UrlPart(parsed.get(), CURLUPART_SCHEME);
  if ((scheme != "http" && scheme != "https") || UrlPart(parsed.get(), CURLUPART_HOST).empty())
    throw HTTPException();
  // Reads the URL back from the parser, so that the transfer uses the form that was checked.
  url_ = UrlPart(parsed.get(), CURLUPART_URL);
  // Redirects may raise plain HTTP to HTTPS, never lower HTTPS to plain HTTP.
  redirectSchemes_ = scheme == "https" ? "https" : "http,https";
  // Created here and not in Perform, so that Cancel has a handle to wake at any time.
  multi_.reset(curl_multi_init());
  if (!multi_) throw std::bad_alloc();
}

HttpGetRequest::~HttpGetRequest() = default;

std::vector<char> HttpGetRequest::Perform(const Progress& progress) {
  const std::unique_ptr<CURL, EasyCleanup> easy(curl_easy_init());
  if (!easy) return {};
  Transfer transfer{*this, progress, easy.get(), {}};
  CURL* const handle = easy.get();
  curl_easy_setopt(handle, CURLOPT_URL, url_.c_str());
  curl_easy_setopt(handle, CURLOPT_USERAGENT, userAgent_.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, redirectSchemes_.c_str());
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, MaximumRedirects);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  // Keeps curl from using signals for its timeouts, which would disturb a host with several
  // threads.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, ConnectTimeoutSeconds);
  // Together with the next option: less than 1 byte per second over 30 seconds ends the transfer.
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, StallTimeoutSeconds);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Transfer::Write);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);

  CURLM* const multi = multi_.get();
  if (curl_multi_add_handle(multi, handle) != CURLM_OK) return {};
  CURLcode result = CURLE_ABORTED_BY_CALLBACK;
  bool done = false;
  while (!done && !cancel_) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) break;
    int queued = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi, &queued))
      if (message->msg == CURLMSG_DONE && message->easy_handle == handle) {
        // Copied at once, because the message does not outlive the handle's removal below.
        result = message->data.result;
        done = true;
      }
    // A wakeup that arrives before the poll begins is kept and ends that poll at once, so a cancel
    // is not slept through.
    if (!done && curl_multi_poll(multi, nullptr, 0, PollMilliseconds, nullptr) != CURLM_OK) break;
  }
  // The easy handle must leave the multi handle before it is cleaned up on return.
  curl_multi_remove_handle(multi, handle);

  // Tested first, since a cancel can also show up as a write error and should not be logged as a
  // failure.
  if (cancel_) {
    GetLogstream() << "Download cancelled" << std::endl;
    return {};
  }
  // An answer without a body never reached the status check, so `started` must be tested too.
  if (!done || result != CURLE_OK || transfer.refused || !transfer.started ||
      transfer.body.size() != transfer.length) {
    if (done && !transfer.refused) GetLogstream() << "Download failed: " << curl_easy_strerror(result) << std::endl;
    return {};
  }
  // A member is not moved implicitly on return; without the move the whole body would be copied.
  return std::move(transfer.body);
}

void HttpGetRequest::Cancel() {
  // Set before the wakeup, so that the woken loop finds it. Perform does not clear it, so a cancel
  // ahead of Perform counts as well.
  cancel_ = true;
  curl_multi_wakeup(multi_.get());
}

}  // namespace Orvex
