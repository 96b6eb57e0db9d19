// The download request against a loopback server: bodies taken only when complete and as
// announced, the Last-Modified header without the body, progress, and cancels that end a
// stalled transfer at once rather than at the next time-out.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/HttpGetRequest.h"
#include "platform/LoopbackHttpServer.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing_support::DrainUntilClosed;
using testing_support::LoopbackHttpServer;
using testing_support::OkHead;
using testing_support::SendAll;

// Turns the bytes into a string, which compares easily with literals and prints readably on
// failure.
std::string Text(const std::vector<char>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Each case closes the connection after its answer, so "shorter than announced" ends after 5 of 10
// bytes. An answer without a length or with length 0 counts as a failure as well, even with status
// 200.
TEST(HttpGetRequest, ABodyIsTakenOnlyWhenItIsWhatTheAnswerAnnounced) {
  const struct {
    const char* name;
    std::string answer;
    std::string body;
  } cases[] = {
      {"exact length", OkHead(5) + "hello", "hello"},
      {"shorter than announced", OkHead(10) + "hello", ""},
      {"no Content-Length", "HTTP/1.0 200 OK\r\n\r\nhello", ""},
      {"Content-Length 0", OkHead(0), ""},
      {"an error page", "HTTP/1.1 404 Not Found\r\nContent-Length: 5\r\n\r\nerror", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackHttpServer server([&](int fd, const std::string&) { SendAll(fd, c.answer); });
    platform::HttpGetRequest request(server.Url(), "test");
    EXPECT_EQ(c.body, Text(request.Perform({})));
    // An empty body and a failure text must come together: neither a silent failure nor a text
    // beside a good body passes.
    EXPECT_EQ(c.body.empty(), !request.Failure().empty()) << request.Failure();
  }
}

TEST(HttpGetRequest, MoreBytesThanAnnouncedNeverGrowTheBody) {
  LoopbackHttpServer server([](int fd, const std::string&) { SendAll(fd, OkHead(4) + std::string(4096, 'x')); });
  platform::HttpGetRequest request(server.Url(), "test");
  const std::string body = Text(request.Perform({}));
  // The request may either reject the answer or keep the 4 announced bytes; anything longer fails.
  EXPECT_TRUE(body.empty() || body == "xxxx") << body.size();
}

TEST(HttpGetRequest, SendsOneGetWithTheAgentToTheUrlsOwnPort) {
  LoopbackHttpServer server([](int fd, const std::string&) { SendAll(fd, OkHead(2) + "ok"); });
  platform::HttpGetRequest request(server.Url("/a/b.png?x=1"), "Corvane/8.0.0 (Linux 6.1)");
  EXPECT_EQ("ok", Text(request.Perform({})));
  // An assertion, since front on an empty list would be undefined.
  ASSERT_EQ(1u, server.Heads().size());
  const std::string head = server.Heads().front();
  EXPECT_EQ(0u, head.find("GET /a/b.png?x=1 HTTP/1.1\r\n")) << head;
  // The leading line break makes sure that the header starts its own line and is not part of
  // another value.
  EXPECT_NE(std::string::npos, head.find("\r\nUser-Agent: Corvane/8.0.0 (Linux 6.1)\r\n")) << head;
}

// The second case has a lower-case name, no space after the colon and two spaces at the end, so
// the value must be found in any case and trimmed. In the last case the 404 carries a stamp that
// must be ignored.
TEST(HttpGetRequest, LastModifiedIsTheFinalAnswersHeaderAndEmptyOnFailure) {
  const std::string stamp = "Wed, 21 Oct 2015 07:28:00 GMT";
  const struct {
    const char* name;
    std::string answer;
    std::string expected;
  } cases[] = {
      {"header present", OkHead(3, "Last-Modified: " + stamp + "\r\n") + "abc", stamp},
      {"any case, no body", OkHead(0, "last-modified:" + stamp + "  \r\n"), stamp},
      {"no header", OkHead(3) + "abc", ""},
      {"an error answer", "HTTP/1.1 404 Not Found\r\nLast-Modified: " + stamp + "\r\nContent-Length: 0\r\n\r\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackHttpServer server([&](int fd, const std::string&) { SendAll(fd, c.answer); });
    platform::HttpGetRequest request(server.Url(), "test");
    EXPECT_EQ(c.expected, request.LastModified());
    // The server counts a request before it answers, so the count is up to date once the reply is
    // here.
    EXPECT_EQ(1, server.Requests());
    EXPECT_EQ(0u, server.Heads().front().find("GET "));
  }
}

// The redirect carries a Last-Modified of its own, "old", which must not be taken for the final
// one.
TEST(HttpGetRequest, LastModifiedFollowsARedirectToTheFinalHeader) {
  LoopbackHttpServer server([](int fd, const std::string& head) {
    if (head.find("GET /old ") == 0)
      SendAll(fd, "HTTP/1.1 302 Found\r\nLocation: /new\r\nLast-Modified: old\r\nContent-Length: 0\r\n\r\n");
    else
      SendAll(fd, OkHead(0, "Last-Modified: new\r\n"));
  });
  platform::HttpGetRequest request(server.Url("/old"), "test");
  EXPECT_EQ("new", request.LastModified());
}

TEST(HttpGetRequest, LastModifiedDoesNotWaitForTheBody) {
  // The body never completes: reading it would wait for the stall time-out.
  LoopbackHttpServer server([](int fd, const std::string&) {
    // Announces 1048576 bytes but sends ten, then holds the connection open until the client
    // closes it.
    SendAll(fd, OkHead(1 << 20, "Last-Modified: then\r\n") + "0123456789");
    DrainUntilClosed(fd);
  });
  platform::HttpGetRequest request(server.Url(), "test");
  // Runs on a second thread so that the wait for it can be given a limit.
  auto header = std::async(std::launch::async, [&] { return request.LastModified(); });
  ASSERT_EQ(std::future_status::ready, header.wait_for(5s));
  EXPECT_EQ("then", header.get());
}

TEST(HttpGetRequest, ARefusedConnectionGivesNothing) {
  platform::HttpGetRequest request(testing_support::RefusedUrl(), "test");
  EXPECT_TRUE(request.Perform({}).empty());
  EXPECT_NE("", request.Failure());
  // The same request object is used again after a failure, and the second call must fail with a
  // text of its own kind of check: empty result, non-empty Failure.
  EXPECT_EQ("", request.LastModified());
  EXPECT_NE("", request.Failure());
}

TEST(HttpGetRequest, ProgressRunsFromZeroToAHundredOverTheChunks) {
  const std::string body(1 << 20, 'b');
  LoopbackHttpServer server([&](int fd, const std::string&) {
    SendAll(fd, OkHead(body.size()));
    // The body goes out as 16 pieces of 64 KiB with short pauses, so that it does not arrive all
    // at once.
    for (std::size_t at = 0; at < body.size(); at += 64 * 1024) {
      SendAll(fd, body.substr(at, 64 * 1024));
      std::this_thread::sleep_for(1ms);
    }
  });
  platform::HttpGetRequest request(server.Url(), "test");
  std::vector<int> reports;
  const std::vector<char> bytes = request.Perform([&](int percent) { reports.push_back(percent); });
  EXPECT_EQ(body, Text(bytes));
  // At least three reports means that something came between the first and the last. The sort
  // check allows repeated values but no step back.
  ASSERT_GE(reports.size(), 3u);
  EXPECT_EQ(0, reports.front());
  EXPECT_EQ(100, reports.back());
  EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
}

TEST(HttpGetRequest, ACancelEndsAStalledTransferAtOnce) {
  // The first stall sends nothing at all; the second sends a complete head and 10 of 1000 body
  // bytes.
  const struct {
    const char* name;
    std::string sent;
  } stalls[] = {{"waiting for the answer", ""}, {"in the middle of the body", OkHead(1000) + "0123456789"}};
  for (const auto& stall : stalls) {
    SCOPED_TRACE(stall.name);
    // Declared before the request, so it is destroyed after it. Its destructor joins the serving
    // thread, which stays in DrainUntilClosed until the client's end is closed.
    LoopbackHttpServer server([&](int fd, const std::string&) {
      SendAll(fd, stall.sent);
      DrainUntilClosed(fd);
    });
    platform::HttpGetRequest request(server.Url(), "test");
    auto transfer = std::async(std::launch::async, [&] { return request.Perform({}); });
    while (!server.Requested()) std::this_thread::sleep_for(5ms);
    // Requested turns true before the answer function runs, so this pause lets the partial body
    // arrive and the transfer settle into waiting.
    std::this_thread::sleep_for(100ms);
    const auto cancelled = Clock::now();
    request.Cancel();
    // The 2 s limit only bounds a failing run; the real requirement is the 500 ms below.
    ASSERT_EQ(std::future_status::ready, transfer.wait_for(2s));
    EXPECT_LT(Clock::now() - cancelled, 500ms);
    // Body bytes that had already arrived are dropped, not returned as a partial result.
    EXPECT_TRUE(transfer.get().empty());
    EXPECT_EQ("Download cancelled", request.Failure());
  }
}

TEST(HttpGetRequest, ACancelBeforeTheTransferSendsNothing) {
  LoopbackHttpServer server([](int fd, const std::string&) { SendAll(fd, OkHead(1) + "x"); });
  platform::HttpGetRequest request(server.Url(), "test");
  // The cancel must be remembered: Perform starts afterwards and still has to give up before it
  // connects.
  request.Cancel();
  EXPECT_TRUE(request.Perform({}).empty());
  // Requests are counted on the server's thread, so a stray one gets a moment to show up.
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(server.Requested());
}

// The constructor itself throws, so no request object exists for such a URL. The cases are an
// empty string, a missing scheme, two schemes other than HTTP, and a missing host.
TEST(HttpGetRequest, RefusesUrlsItCannotUse) {
  for (const char* url : {"", "example.com/file", "ftp://127.0.0.1/file", "file:///etc/hostname", "http://"})
    EXPECT_THROW(platform::HttpGetRequest(url, "test"), platform::HTTPException) << url;
}

}  // namespace
