#pragma once
// The modeless "Messages" window: mirrors the log. Log text from any thread collects as pending
// text; UpdateData moves it into the edit control while the window is shown.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <boost/signals2/connection.hpp>
#include <wx/dialog.h>
#include <wx/textctrl.h>

namespace Orvex {

class MessageWindow : public wxDialog {
 public:
  static constexpr int EditId = 1005;

  // Created hidden and connected to the log. `closeCommand` runs when the user closes the
  // window: the application's Message Window command, which hides it and clears its check.
  explicit MessageWindow(std::function<void()> closeCommand, wxWindow* parent = nullptr);
  ~MessageWindow() override;

  // Any thread: the log's text slot.
  void OnLogText(std::string_view text);
  // GUI thread: while the window is shown, moves the pending text into the edit control.
  void UpdateData();

  wxTextCtrl& GetEdit() const { return *edit_; }
  std::wstring GetPendingText() const;

 private:
  struct Pending {
    mutable std::mutex mutex;
    std::wstring text;
  };

  static void Append(Pending& pending, std::string_view text);
  void OnClose(wxCloseEvent& event);

  wxTextCtrl* edit_;
  std::function<void()> closeCommand_;
  // Shared with the log's slot, which keeps it alive while a call is running.
  const std::shared_ptr<Pending> pending_ = std::make_shared<Pending>();
  boost::signals2::scoped_connection logConnection_;
};

}  // namespace Orvex
