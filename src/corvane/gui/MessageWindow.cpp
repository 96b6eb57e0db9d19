/*
 * Collects log text from the log's signal and moves it into a read-only text control when asked.
 * The slot appends to a shared buffer under its mutex and touches no window, so logging threads
 * stay clear of the GUI. UpdateData drains that buffer on the GUI thread through TextCtrlEdit,
 * which adapts the wxWidgets control to the EditText operations that MovePendingText works with.
 */
#include "corvane/gui/MessageWindow.h"

#include "corvane/MessageText.h"
#include "corvane/gui/DialogUnits.h"
#include "foundation/Logstream.h"

namespace Orvex {
namespace {

// The edit operations over the window library's text control.
class TextCtrlEdit final : public EditText {
 public:
  explicit TextCtrlEdit(wxTextCtrl& control) : control_(control) {}

  long LineCount() const override { return control_.GetNumberOfLines(); }
  long LineIndex(long line) const override { return control_.XYToPosition(0, line); }
  long LineLength(long line) const override { return control_.GetLineLength(line); }
  std::pair<long, long> Selection() const override {
    long start = 0;
    long end = 0;
    control_.GetSelection(&start, &end);
    return {start, end};
  }
  void Select(long start, long end) override { control_.SetSelection(start, end); }
  // At the selection, without moving the view: Replace would scroll to its insertion point.
  void ReplaceSelection(const std::wstring& text) override {
    const auto [start, end] = Selection();
    // Remove leaves the insertion point at `start`, where WriteText then puts the new text. With
    // an empty selection the text goes in at the caret.
    if (start != end) control_.Remove(start, end);
    if (!text.empty()) control_.WriteText(wxString(text));
  }
  bool ShowsEnd() const override {
    const long last = control_.GetNumberOfLines() - 1;
    // With one line or none, the end counts as shown.
    if (last <= 0) return true;
    const wxPoint where = control_.PositionToCoords(control_.XYToPosition(0, last));
    // `where` is the top of the last line, so a line that is partly cut off at the bottom still
    // counts as shown.
    return where != wxDefaultPosition && where.y < control_.GetClientSize().y;
  }
  void ShowEnd() override { control_.ShowPosition(control_.GetLastPosition()); }

 private:
  wxTextCtrl& control_;
};

}  // namespace

MessageWindow::MessageWindow(std::function<void()> closeCommand, wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Messages"), closeCommand_(std::move(closeCommand)) {
  SetDialogClientSize(*this, 527, 296);
  edit_ = new wxTextCtrl(this, EditId, wxEmptyString, DialogPoint(*this, 7, 7), DialogSize(*this, 513, 281),
                         wxTE_MULTILINE | wxTE_READONLY);
  Bind(wxEVT_CLOSE_WINDOW, &MessageWindow::OnClose, this);

  // The slot takes a plain pointer because a captured shared_ptr would keep the buffer alive as
  // long as the connection. track_foreign holds it weakly and locks it for the length of each
  // call.
  Pending* pending = pending_.get();
  logConnection_ = GetLogstream().Connect(
      Logstream::TextSignal::slot_type([pending](const std::string& text) { Append(*pending, text); })
          .track_foreign(pending_));
}

// Members go in reverse order of declaration: logConnection_ disconnects before pending_ gives up
// its share of the buffer.
MessageWindow::~MessageWindow() = default;

void MessageWindow::Append(Pending& pending, std::string_view text) {
  const std::lock_guard lock(pending.mutex);
  AppendLogText(pending.text, text);
}

void MessageWindow::OnLogText(std::string_view text) { Append(*pending_, text); }

void MessageWindow::UpdateData() {
  const std::lock_guard lock(pending_->mutex);
  // While the window is hidden the text stays pending and is moved by a later call.
  if (!IsShown() || !edit_->IsShown()) return;
  TextCtrlEdit edit(*edit_);
  MovePendingText(edit, pending_->text);
}

std::wstring MessageWindow::GetPendingText() const {
  const std::lock_guard lock(pending_->mutex);
  return pending_->text;
}

void MessageWindow::OnClose(wxCloseEvent& event) {
  // A close that cannot be vetoed has to destroy the window. Any other close is refused and left
  // to the command.
  if (!event.CanVeto()) {
    Destroy();
    return;
  }
  event.Veto();
  if (closeCommand_) closeCommand_();
}

}  // namespace Orvex
