/*
 * Sends SIGTERM and SIGINT to the test process itself and checks that each comes out of the queue
 * as Quit, by way of the callback given to QuitSignals.
 */
#include "corvane/QuitSignals.h"

#include <signal.h>
#include <unistd.h>

#include <future>

#include <gtest/gtest.h>

#include "corvane/ThreadMessageQueue.h"

namespace {

TEST(QuitSignals, TermAndInterruptPostQuitToTheMainThreadsQueue) {
  Orvex::ThreadMessageQueue queue;
  {
    Orvex::QuitSignals signals([&queue] { queue.Post(Orvex::AppThreadMessage::Quit); });
    for (const int signal : {SIGTERM, SIGINT}) {
      ASSERT_EQ(::kill(::getpid(), signal), 0);
      auto taken = std::async(std::launch::async, [&queue] { return queue.Take(); });
      ASSERT_EQ(taken.wait_for(std::chrono::seconds(5)), std::future_status::ready);
      EXPECT_EQ(taken.get(), Orvex::AppThreadMessage::Quit);
    }
  }
  // Its own stop is no quit.
  queue.Post(Orvex::AppThreadMessage::Redraw);
  // Had the destructor of signals posted a Quit, it would be taken here ahead of Redraw.
  EXPECT_EQ(queue.Take(), Orvex::AppThreadMessage::Redraw);
}

}  // namespace
