#pragma once
// Thread messages in the window's event loop: any thread queues a thread event whose id is the
// message number; the GUI thread hands it to the application's handlers.
#include <wx/event.h>

#include "corvane/ServerApp.h"

namespace Orvex {

class ThreadMessagePoster final : public wxEvtHandler {
 public:
  // Becomes the application's message sink until destroyed.
  explicit ThreadMessagePoster(COrvexServerApp& app);
  ~ThreadMessagePoster() override;
  ThreadMessagePoster(const ThreadMessagePoster&) = delete;
  ThreadMessagePoster& operator=(const ThreadMessagePoster&) = delete;

 private:
  void OnThreadMessage(wxThreadEvent& event);

  COrvexServerApp& app_;
};

}  // namespace Orvex
