/*
 * Performs a blocking GET on libcurl's multi interface, whose wait another thread can interrupt.
 * The constructor checks the URL and makes the multi handle; Perform and LastModified each take a
 * new easy handle from NewTransfer, attach their callbacks and drive it through Run. The callbacks
 * run on the calling thread, inside Run, and leave their outcome in a Transfer or HeadOnly on the
 * caller's stack, which is judged after Run returns. Nothing resets cancel_, so a cancelled
 * request stays cancelled.
 */
#include "platform/HttpGetRequest.h"

#include <strings.h>

#include <cstdint>
#include <limits>
#include <mutex>
#include <new>
#include <string_view>

namespace platform {
namespace {

// The longest the request waits for a connection, and for a stalled transfer to move again.
constexpr long ConnectTimeoutSeconds = 60;
// Works with the limit of one byte per second set in NewTransfer: a slow transfer that keeps
// moving is not cut off, however long it takes.
constexpr long StallTimeoutSeconds = 30;
constexpr long MaximumRedirects = 10;
// The longest single wait in Run; network activity or a wakeup ends it sooner.
constexpr int PollMilliseconds = 1000;

// When the initialisation throws, call_once does not count it as done, so the next request tries
// again.
void InitialiseLibrary() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw std::bad_alloc();
  });
}

struct UrlCleanup {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// One part of a parsed URL; empty when it is missing.
std::string UrlPart(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK || text == nullptr) return {};
  std::string result(text);
  curl_free(text);
  return result;
}

long ResponseStatus(CURL* easy) {
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

bool IsSuccess(long status) { return status >= 200 && status <= 299; }

std::string StatusFailure(long status) { return "Download failed: the server answered " + std::to_string(status); }

std::string Trimmed(const char* data, std::size_t size) {
  std::size_t begin = 0;
  while (begin < size && (data[begin] == ' ' || data[begin] == '\t')) ++begin;
  while (size > begin && (data[size - 1] == '\r' || data[size - 1] == '\n' || data[size - 1] == ' ' ||
                          data[size - 1] == '\t'))
    --size;
  return std::string(data + begin, size - begin);
}

// Keeps the Last-Modified value of the latest response head (a redirect's head is replaced by
// the next one's) and stops the transfer at the first body byte.
struct HeadOnly {
  std::string lastModified;
  bool bodyStarted = false;

  // libcurl passes one whole header line at a time without a terminating null, so each comparison
  // checks the size first.
  static std::size_t Header(char* data, std::size_t, std::size_t size, void* user) {
    auto& head = *static_cast<HeadOnly*>(user);
    static constexpr char StatusLine[] = "HTTP/";
    static constexpr char Name[] = "Last-Modified:";
    if (size >= sizeof StatusLine - 1 && std::string_view(data, sizeof StatusLine - 1) == StatusLine)
      head.lastModified.clear();
    else if (size >= sizeof Name - 1 && ::strncasecmp(data, Name, sizeof Name - 1) == 0)
      head.lastModified = Trimmed(data + sizeof Name - 1, size - (sizeof Name - 1));
    return size;
  }

  // Taking 0 bytes of a chunk makes libcurl end with CURLE_WRITE_ERROR, which LastModified accepts
  // once bodyStarted is set.
  static std::size_t Write(char*, std::size_t, std::size_t, void* user) {
    static_cast<HeadOnly*>(user)->bodyStarted = true;
    return 0;
  }
};

}  // namespace

// Collects the body for Perform. Start runs once, at the first chunk or, when none came, from
// Perform after the run. refused tells Perform that the reason is in this struct's failure text.
struct HttpGetRequest::Transfer {
  const HttpGetRequest& request;
  const Progress& progress;
  CURL* easy;
  std::string failure;
  std::vector<char> body;
  std::size_t length = 0;
  bool started = false;
  bool refused = false;

  // Refuses anything but a 2xx answer of announced length; sizes the body at once.
  bool Start() {
    started = true;
    const long status = ResponseStatus(easy);
    curl_off_t announced = -1;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    if (!IsSuccess(status)) {
      failure = StatusFailure(status);
      return false;
    }
    // libcurl reports -1 for an unknown length, so that is refused here together with 0 and
    // anything above 4294967295. Take relies on a length above zero, since it divides by it.
    if (announced <= 0 || static_cast<std::uint64_t>(announced) > std::numeric_limits<std::uint32_t>::max()) {
      failure = "Download failed: the answer has no usable Content-Length";
      return false;
    }
    length = static_cast<std::size_t>(announced);
    body.reserve(length);
    if (progress) progress(0);
    return true;
  }

  // The body never exceeds length, so the subtraction cannot wrap. With 100 bytes announced and 90
  // held, a chunk of 11 is refused, while one of 10 is kept and reports 100 percent.
  bool Take(const char* data, std::size_t size) {
    if (!started && !Start()) return false;
    // More than announced fails the transfer rather than growing the body.
    if (size > length - body.size()) {
      failure = "Download failed: the server sent more than it announced";
      return false;
    }
    body.insert(body.end(), data, data + size);
    if (progress)
      progress(static_cast<int>(static_cast<float>(body.size()) / static_cast<float>(length) * 100.0f));
    return true;
  }

  static std::size_t Write(char* data, std::size_t, std::size_t size, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    // refused stays false here, because Run sees the cancel itself and sets the failure text.
    if (transfer.request.cancel_) return 0;
    // Exceptions must not unwind through libcurl's C code, so one from the allocation or from the
    // progress callback becomes a failure text.
    try {
      if (transfer.Take(data, size)) return size;
    } catch (const std::exception& error) {
      transfer.failure = std::string("Download failed: ") + error.what();
    }
    transfer.refused = true;
    return 0;
  }
};

HttpGetRequest::HttpGetRequest(const std::string& url, const std::string& userAgent) : userAgent_(userAgent) {
  InitialiseLibrary();
  const std::unique_ptr<CURLU, UrlCleanup> parsed(curl_url());
  if (!parsed) throw std::bad_alloc();
  // No flags are passed, so a URL without a scheme fails here instead of having one guessed.
  if (curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) throw HTTPException();
  const std::string scheme = UrlPart(parsed.get(), CURLUPART_SCHEME);
  if ((scheme != "http" && scheme != "https") || UrlPart(parsed.get(), CURLUPART_HOST).empty())
    throw HTTPException();
  url_ = UrlPart(parsed.get(), CURLUPART_URL);
  // Redirects may raise plain HTTP to HTTPS, never lower HTTPS to plain HTTP.
  redirectSchemes_ = scheme == "https" ? "https" : "http,https";
  multi_.reset(curl_multi_init());
  if (!multi_) throw std::bad_alloc();
}

HttpGetRequest::~HttpGetRequest() = default;

HttpGetRequest::EasyHandle HttpGetRequest::NewTransfer() const {
  EasyHandle easy(curl_easy_init());
  if (!easy) return easy;
  CURL* const handle = easy.get();
  curl_easy_setopt(handle, CURLOPT_URL, url_.c_str());
  curl_easy_setopt(handle, CURLOPT_USERAGENT, userAgent_.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, redirectSchemes_.c_str());
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, MaximumRedirects);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  // The value 2 requires the certificate to name the host; the peer check alone covers only the
  // chain of trust.
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  // Keeps libcurl from using signals for its time-outs, which would affect the whole process and
  // its other threads.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, ConnectTimeoutSeconds);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, StallTimeoutSeconds);
  return easy;
}

bool HttpGetRequest::Run(CURL* easy, CURLcode& result) {
  CURLM* const multi = multi_.get();
  if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
    failure_ = "Download failed: the transfer could not start";
    return false;
  }
  bool done = false;
  while (!done && !cancel_) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) break;
    int queued = 0;
    // A message is valid only until its handle is removed, so the result is copied out at once.
    while (const CURLMsg* message = curl_multi_info_read(multi, &queued))
      if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
        result = message->data.result;
        done = true;
      }
    if (!done && curl_multi_poll(multi, nullptr, 0, PollMilliseconds, nullptr) != CURLM_OK) break;
  }
  // Every way out of the loop passes here, because the easy handle must leave the multi handle
  // before its owner cleans it up.
  curl_multi_remove_handle(multi, easy);
  // A cancel wins even over a transfer that has just completed.
  if (cancel_) {
    failure_ = "Download cancelled";
    return false;
  }
  if (!done) failure_ = "Download failed: the transfer could not go on";
  return done;
}

std::vector<char> HttpGetRequest::Perform(const Progress& progress) {
  failure_.clear();
  const EasyHandle easy = NewTransfer();
  if (!easy) {
    failure_ = "Download failed: out of memory";
    return {};
  }
  Transfer transfer{*this, progress, easy.get(), {}, {}};
  curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &Transfer::Write);
  curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &transfer);
  CURLcode result = CURLE_OK;
  if (!Run(easy.get(), result)) return {};
  // Comes before the check of result: a refusal also shows up there as a write error, whose
  // general text would hide the real reason.
  if (transfer.refused) {
    failure_ = transfer.failure;
    return {};
  }
  if (result != CURLE_OK) {
    failure_ = std::string("Download failed: ") + curl_easy_strerror(result);
    return {};
  }
  // An answer without a body never reached the write function.
  if (!transfer.started && !transfer.Start()) {
    failure_ = transfer.failure;
    return {};
  }
  if (transfer.body.size() != transfer.length) {
    failure_ = "Download failed: the body is shorter than announced";
    return {};
  }
  return std::move(transfer.body);
}

std::string HttpGetRequest::LastModified() {
  failure_.clear();
  const EasyHandle easy = NewTransfer();
  if (!easy) {
    failure_ = "Download failed: out of memory";
    return {};
  }
  HeadOnly head;
  curl_easy_setopt(easy.get(), CURLOPT_HEADERFUNCTION, &HeadOnly::Header);
  curl_easy_setopt(easy.get(), CURLOPT_HEADERDATA, &head);
  curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &HeadOnly::Write);
  curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &head);
  CURLcode result = CURLE_OK;
  if (!Run(easy.get(), result)) return {};
  // Stopping at the body is how this transfer ends on purpose.
  if (result != CURLE_OK && !(result == CURLE_WRITE_ERROR && head.bodyStarted)) {
    failure_ = std::string("Download failed: ") + curl_easy_strerror(result);
    return {};
  }
  if (const long status = ResponseStatus(easy.get()); !IsSuccess(status)) {
    failure_ = StatusFailure(status);
    return {};
  }
  return head.lastModified;
}

void HttpGetRequest::Cancel() {
  // Set before the wakeup, so that Run finds it when its poll returns; the other way round, Run
  // could start another wait of up to a second. A wakeup sent between two polls is not lost, as it
  // ends the next one at once.
  cancel_ = true;
  curl_multi_wakeup(multi_.get());
}

}  // namespace platform
