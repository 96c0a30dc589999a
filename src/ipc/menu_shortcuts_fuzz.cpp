// Fuzz target: any JSON text as the `shortcuts` argument of set_menu_shortcuts. A map the
// reader and the checks accept keeps every rule: no control modifier, the command key except
// on function keys, no reserved combo, no combo twice; its accelerator texts name the combos.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ipc/args.h"
#include "shortcuts/menu_shortcuts.h"

namespace orvu_fuzz {

int menu_shortcuts(const std::uint8_t* data, std::size_t size) {
  namespace shortcuts = notes_desktop_lib::shortcuts;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The bridge bounds nesting before anything is read; so does this target.
  if (size > 4096) return 0;
  auto json = notes_desktop_lib::platform::Json::parse(text, nullptr, false);
  if (json.is_discarded()) return 0;
  auto map = notes_desktop_lib::ipc::args::read_menu_shortcuts(json);
  if (!map) {
    if (map.error().empty()) std::abort();
    return 0;
  }
  if (!shortcuts::validate_menu_shortcuts(*map)) return 0;
  std::vector<shortcuts::MenuKeyCombo> seen;
  for (const auto& combo : {map->new_note, map->find, map->settings, map->toggle_sidebar, map->export_notes}) {
    if (!combo) continue;
    const auto key = static_cast<int>(combo->key);
    const bool function_key = key >= static_cast<int>(shortcuts::MenuKey::F1);
    if (combo->ctrl || (!combo->primary && !function_key)) std::abort();
    for (const auto& reserved : shortcuts::RESERVED_MENU_COMBOS) {
      if (*combo == reserved) std::abort();
    }
    for (const auto& before : seen) {
      if (*combo == before) std::abort();
    }
    seen.push_back(*combo);
    const std::string accel = shortcuts::combo_accelerator_text(*combo);
    const std::string_view name = shortcuts::menu_key_name(combo->key);
    if (accel.size() < name.size() || accel.compare(accel.size() - name.size(), name.size(), name) != 0) std::abort();
    if ((accel.find("CmdOrCtrl+") == 0) != combo->primary) std::abort();
  }
  return 0;
}

}  // namespace orvu_fuzz
