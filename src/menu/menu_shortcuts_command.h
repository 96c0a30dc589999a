#pragma once
// Replacing the accelerators of the five customizable menu items at run time.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "error/result.h"
#include "platform/framework_error.h"
#include "platform/menu.h"
#include "shortcuts/menu_key.h"

namespace notes_desktop_lib::menu {

/// The menu operations the command makes.
class MenuLayer {
 public:
  virtual ~MenuLayer() = default;
  /// The application menu's items, or none when the application has no menu.
  virtual std::optional<std::vector<platform::Submenu>> items() = 0;
  /// Sets (or with none removes) the accelerator of the ordinary item `id`.
  virtual Result<void, platform::FrameworkError> set_accelerator(std::string_view id,
                                                                 std::optional<std::string> accelerator) = 0;
};

/// The menu layer of the running application. Used on the GTK thread only (the command runs
/// its whole pass there as one job).
class PlatformMenuLayer : public MenuLayer {
 public:
  std::optional<std::vector<platform::Submenu>> items() override;
  Result<void, platform::FrameworkError> set_accelerator(std::string_view id,
                                                         std::optional<std::string> accelerator) override;
};

/// Sets the accelerators of the five customizable items from `shortcuts`, in the order newNote,
/// find, settings, toggleSidebar, exportNotes; items that are not found are skipped; the first
/// error of the menu layer stops the pass.
Result<void, platform::FrameworkError> apply_menu_shortcuts(MenuLayer& menu, const shortcuts::MenuShortcuts& shortcuts);

/// Why `set_menu_shortcuts` refused: a message for the caller (invalid input), or the menu
/// layer's error after the defaults were restored.
using SetMenuShortcutsError = std::variant<std::string, platform::FrameworkError>;

/// The body of `set_menu_shortcuts`: only the window labelled "main" may call it; the map is
/// validated before anything changes; a failed pass is rolled back to the defaults.
Result<void, SetMenuShortcutsError> set_menu_shortcuts(std::string_view window_label,
                                                       const shortcuts::MenuShortcuts& shortcuts, MenuLayer& menu);

}  // namespace notes_desktop_lib::menu
