#pragma once
// The main menu: menu 128 built as the frame's menu bar, then pruned to what this run offers.
#include <exception>
#include <string>

#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/weakref.h>

namespace Orvex {

// The window library takes item ids below 0x7FFF only, so a command's menu item (and its menu
// and update events) carries the command id less this offset. Bind handlers to
// MenuItemId(MenuCommand::...) and read the command back with MenuCommandId(event.GetId()).
inline constexpr int MenuItemIdOffset = 30000;
constexpr int MenuItemId(int command) { return command - MenuItemIdOffset; }
constexpr int MenuCommandId(int itemId) { return itemId + MenuItemIdOffset; }

class Menu {
 public:
  class MenuNotFoundException : public std::exception {
   public:
    const char* what() const noexcept override;
  };

  // Builds menu 128 as a menu bar and attaches it to `frame`; without `pixelInfo` there is no
  // "Pixel Info"; "Always on top" is ticked with `alwaysOnTop`, "Hardware Acceleration" while
  // it is enabled; the items no run offers are removed.
  Menu(wxFrame& frame, bool pixelInfo, bool alwaysOnTop);
  // Detaches the menu bar from the frame when it is still the frame's, and destroys it.
  virtual ~Menu();
  Menu(const Menu&) = delete;
  Menu& operator=(const Menu&) = delete;

  // The position of the first entry whose label equals `name` exactly ("&" and any "\t"
  // accelerator included). Throws MenuNotFoundException when none does.
  static int FindItem(const wxMenuBar& menu, const std::string& name);
  static int FindItem(const wxMenu& menu, const std::string& name);

  // Remove one entry of a top-level popup; a popup or item that is not found is ignored.
  void RemoveSubItem(const std::string& popupName, const std::string& itemName);
  void RemoveItemAt(const std::string& popupName, int position);

  // Tick or untick a command's item, by command id; a command the menu does not hold is ignored.
  void Check(int command, bool checked);
  // False for a command the menu does not hold.
  bool IsChecked(int command) const;

  // Null once the frame has destroyed it.
  wxMenuBar* GetMenuBar() const { return menuBar_.get(); }

 private:
  wxWeakRef<wxFrame> frame_;
  wxWeakRef<wxMenuBar> menuBar_;
};

// The menu the program installs: "Diagnostics" only with the "diagnostics" option, "&Element"
// only with "elements", never the filter submenu.
class SketchUpMenu : public Menu {
 public:
  SketchUpMenu(wxFrame& frame, bool pixelInfo, bool alwaysOnTop);
};

}  // namespace Orvex
