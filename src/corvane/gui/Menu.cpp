/*
 * Builds a frame's menu bar from the menu resource and then takes out the entries this run does
 * not offer. Building recurses through the entries; pruning runs afterwards on the finished bar,
 * by command id in the base constructor and by label or position in the derived one. The frame
 * owns the bar once it is attached, so the class holds both through weak references and its
 * methods do nothing after the bar is gone. Command ids pass through MenuItemId before they reach
 * wxWidgets.
 */
#include "corvane/gui/Menu.h"

#include "corvane/HardwareAcceleration.h"
#include "corvane/MenuResource.h"
#include "foundation/GlobalOptions.h"

namespace Orvex {
namespace {

wxString FromUtf8(std::string_view text) { return wxString::FromUTF8(text.data(), text.size()); }

// Recurses once per nested popup. The caller owns the returned menu until it is appended to a bar
// or to another menu, which then deletes it.
wxMenu* BuildPopup(const std::vector<MenuEntry>& entries) {
  auto* menu = new wxMenu;
  for (const MenuEntry& entry : entries) {
    switch (entry.kind) {
      case MenuEntry::Kind::Separator:
        menu->AppendSeparator();
        break;
      case MenuEntry::Kind::Popup:
        menu->AppendSubMenu(BuildPopup(entry.items), FromUtf8(entry.text));
        break;
      case MenuEntry::Kind::Command: {
        wxMenuItem* item = menu->Append(MenuItemId(entry.id), FromUtf8(entry.text), FromUtf8(MenuPrompt(entry.id)),
                                        entry.checkable ? wxITEM_CHECK : wxITEM_NORMAL);
        // wxWidgets accepts a tick on checkable items only, so an entry marked checked must be
        // marked checkable too.
        if (entry.checked) item->Check(true);
        break;
      }
    }
  }
  return menu;
}

// Removes a command wherever it sits, submenus included.
void DeleteCommand(wxMenuBar& bar, int command) {
  wxMenu* owner = nullptr;
  // FindItem searches submenus and reports the menu that directly holds the item. Destroy has to
  // be called on that menu, because a menu destroys just its own entries.
  if (wxMenuItem* item = bar.FindItem(MenuItemId(command), &owner)) owner->Destroy(item);
}

template <typename Label>
int FindLabel(std::size_t count, const std::string& name, Label label) {
  // `label` is called with positions below `count` only, and the first match wins when labels
  // repeat.
  for (std::size_t position = 0; position < count; ++position) {
    if (label(position).utf8_string() == name) return static_cast<int>(position);
  }
  throw Menu::MenuNotFoundException();
}

}  // namespace

const char* Menu::MenuNotFoundException::what() const noexcept {
  return "A menu with the specified name was not found";
}

Menu::Menu(wxFrame& frame, bool pixelInfo, bool alwaysOnTop) : frame_(&frame) {
  auto* bar = new wxMenuBar;
  for (const MenuEntry& popup : MainMenuResource()) bar->Append(BuildPopup(popup.items), FromUtf8(popup.text));
  frame.SetMenuBar(bar);
  // Set before the Check calls below, which reach the bar through this reference and would
  // otherwise do nothing.
  menuBar_ = bar;

  if (!pixelInfo) DeleteCommand(*bar, MenuCommand::PixelInfo);
  if (IsHardwareAccelerationEnabled()) Check(MenuCommand::HardwareAcceleration, true);
  if (alwaysOnTop) Check(MenuCommand::AlwaysOnTop, true);
  for (const int id : {MenuCommand::PhotonVisualizer, MenuCommand::DebugResolution,
                       MenuCommand::DisplayStatistics, MenuCommand::DiagnosticsConvergenceFloat}) {
    DeleteCommand(*bar, id);
  }
  // No command serves the render elements: they are shown but cannot be chosen.
  bar->Enable(MenuItemId(MenuCommand::ElementBeauty), false);
  bar->Enable(MenuItemId(MenuCommand::ElementNoBackground), false);
}

Menu::~Menu() {
  wxMenuBar* bar = menuBar_.get();
  if (bar == nullptr) return;
  // The frame must let go of the bar before it is deleted, or it would keep a dangling pointer. A
  // different bar installed since then is left in place.
  if (wxFrame* frame = frame_.get(); frame != nullptr && frame->GetMenuBar() == bar) frame->SetMenuBar(nullptr);
  delete bar;
}

int Menu::FindItem(const wxMenuBar& menu, const std::string& name) {
  return FindLabel(menu.GetMenuCount(), name, [&](std::size_t position) { return menu.GetMenuLabel(position); });
}

int Menu::FindItem(const wxMenu& menu, const std::string& name) {
  return FindLabel(menu.GetMenuItemCount(), name,
                   [&](std::size_t position) { return menu.FindItemByPosition(position)->GetItemLabel(); });
}

void Menu::Check(int command, bool checked) {
  wxMenuBar* bar = menuBar_.get();
  if (bar == nullptr) return;
  if (wxMenuItem* item = bar->FindItem(MenuItemId(command)); item != nullptr && item->IsCheckable()) {
    item->Check(checked);
  }
}

bool Menu::IsChecked(int command) const {
  const wxMenuBar* bar = menuBar_.get();
  const wxMenuItem* item = bar == nullptr ? nullptr : bar->FindItem(MenuItemId(command));
  return item != nullptr && item->IsCheckable() && item->IsChecked();
}

void Menu::RemoveSubItem(const std::string& popupName, const std::string& itemName) {
  wxMenuBar* bar = menuBar_.get();
  if (bar == nullptr) return;
  try {
    // FindItem throws for an unknown name before anything is destroyed, so a miss leaves the menu
    // unchanged.
    wxMenu* popup = bar->GetMenu(FindItem(*bar, popupName));
    popup->Destroy(popup->FindItemByPosition(FindItem(*popup, itemName)));
  } catch (const MenuNotFoundException&) {
  }
}

void Menu::RemoveItemAt(const std::string& popupName, int position) {
  wxMenuBar* bar = menuBar_.get();
  if (bar == nullptr) return;
  try {
    wxMenu* popup = bar->GetMenu(FindItem(*bar, popupName));
    // Positions count from 0, separators included: a popup with 7 entries accepts 0 to 6.
    if (position >= 0 && static_cast<std::size_t>(position) < popup->GetMenuItemCount()) {
      popup->Destroy(popup->FindItemByPosition(position));
    }
  } catch (const MenuNotFoundException&) {
  }
}

SketchUpMenu::SketchUpMenu(wxFrame& frame, bool pixelInfo, bool alwaysOnTop) : Menu(frame, pixelInfo, alwaysOnTop) {
  const GlobalOptionFlags options = GetGlobalOptionFlags();
  if (!options.diagnostics) RemoveSubItem("&View", "Diagnostics");
  RemoveSubItem("&View", "&Filter");
  // The separator after "Always on top".
  RemoveItemAt("&View", pixelInfo ? 7 : 6);
  if (!options.elements) RemoveSubItem("&View", "&Element");
}

}  // namespace Orvex
