#pragma once
// Menu commands by their command ids, on the menu items that carry them.
#include <wx/event.h>

#include <utility>

#include "corvane/gui/Menu.h"

namespace Orvex {

template <class Handler>
void BindCommand(wxEvtHandler& target, int command, Handler handler) {
  target.Bind(wxEVT_MENU, [handler = std::move(handler)](wxCommandEvent&) { handler(); }, MenuItemId(command));
}

// `handler` gets the command id of the item chosen in [first, last].
template <class Handler>
void BindCommandRange(wxEvtHandler& target, int first, int last, Handler handler) {
  target.Bind(
      wxEVT_MENU, [handler = std::move(handler)](wxCommandEvent& event) { handler(MenuCommandId(event.GetId())); },
      MenuItemId(first), MenuItemId(last));
}

template <class Handler>
void BindCommandUpdate(wxEvtHandler& target, int first, int last, Handler handler) {
  target.Bind(wxEVT_UPDATE_UI, std::move(handler), MenuItemId(first), MenuItemId(last));
}

}  // namespace Orvex
