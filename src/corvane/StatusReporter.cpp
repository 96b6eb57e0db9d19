/*
 * Shares one client connection between the thread that serves it and the thread that reports
 * progress. The client lock covers both the pointer and each write with its flush, while a second
 * lock covers only the stored progress text, so the status bar can read it during a slow send.
 */
#include "corvane/StatusReporter.h"

#include <sstream>

#include "foundation/StringConversions.h"
#include "interface/commands/ReplyMessages.h"

namespace Orvex {

void StatusReporter::Publish(OrvexIO& connection) {
  const std::lock_guard lock(clientMutex_);
  clientConnection_ = &connection;
}

void StatusReporter::Withdraw() {
  // Waits for a status text being sent, so once this returns OnProgress no longer uses the
  // connection and the caller may disconnect it.
  const std::lock_guard lock(clientMutex_);
  clientConnection_ = nullptr;
}

void StatusReporter::WriteReply(OrvexIO& connection, const std::shared_ptr<Interface::Subclassable>& message) {
  const std::lock_guard lock(clientMutex_);
  connection.WriteMessage(message);
  connection.Flush();
}

bool StatusReporter::OnProgress(const std::wstring& statusText, std::int32_t percent) {
  if (serverStartFailed_) return false;
  std::wostringstream text;
  if (percent != 0 && percent != 100) text << percent << L"% complete - ";
  text << statusText;
  const std::wstring progress = text.str();

  bool changed = false;
  {
    const std::lock_guard lock(progressMutex_);
    if (progress != progressText_) {
      progressText_ = progress;
      changed = true;
    }
  }

  // The render thread never waits for the server thread: a busy lock skips this text.
  const std::unique_lock lock(clientMutex_, std::try_to_lock);
  // Sent even when the text is unchanged; `changed` concerns the status bar only.
  if (lock.owns_lock() && clientConnection_ != nullptr) {
    auto status = std::make_shared<Interface::StatusMessage>();
    status->text = ToUtf8(progress);
    try {
      clientConnection_->WriteMessage(std::move(status));
      clientConnection_->Flush();
    } catch (...) {
      // The next status text tries again; the server thread notices a broken client.
    }
  }
  return changed;
}

std::wstring StatusReporter::ProgressText() const {
  const std::lock_guard lock(progressMutex_);
  return progressText_;
}

}  // namespace Orvex
