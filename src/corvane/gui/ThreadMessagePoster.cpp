#include "corvane/gui/ThreadMessagePoster.h"

namespace Orvex {

ThreadMessagePoster::ThreadMessagePoster(COrvexServerApp& app) : app_(app) {
  Bind(wxEVT_THREAD, &ThreadMessagePoster::OnThreadMessage, this);
  app_.SetMessageSink([this](AppThreadMessage message) {
    wxQueueEvent(this, new wxThreadEvent(wxEVT_THREAD, static_cast<int>(message)));
  });
}

// Later messages wait in the application's own queue, where nothing takes them.
ThreadMessagePoster::~ThreadMessagePoster() { app_.SetMessageSink({}); }

void ThreadMessagePoster::OnThreadMessage(wxThreadEvent& event) {
  app_.HandleThreadMessage(static_cast<AppThreadMessage>(event.GetId()));
}

}  // namespace Orvex
