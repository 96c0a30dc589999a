// The JSON the shell writes for every type that crosses to the page: member order, wire
// names, and absent values written as null.
#include <map>

#include <gtest/gtest.h>

#include "chrome/window_chrome.h"
#include "deep_link/deep_link.h"
#include "error/ipc_error.h"
#include "ipc/error_conversions.h"
#include "ipc/app_info.h"
#include "ipc/descriptions.h"
#include "ipc/events.h"
#include "menu/menu_action_json.h"
#include "shortcuts/menu_shortcuts_json.h"

namespace notes_desktop_lib::ipc {
namespace {

using platform::Json;
using shortcuts::MenuKey;
using shortcuts::MenuKeyCombo;

// The values are given by position and must follow the member order of `AppInfo`. The two flags
// differ on purpose for the checks: `true` is written as `apiBaseUrlIsDefault` and `false` as
// `secureStorageAvailable`, so swapping them would show in the text.
AppInfo sample_app_info() {
  return {"Orvu", "1.4.1", Platform::Linux, {"orvu"}, "https://api.example.com/", true, false,
          chrome::kLinuxWindowChrome};
}

struct WireCase {
  const char* name;
  // Holds the finished JSON: the conversion of each type runs while the table is being built,
  // before the loop compares anything.
  Json value;
  // Null stands for the JSON of `sample_app_info()`, which saves writing that long text twice.
  const char* expected;
};

// Compares dumped text, not JSON values, so a changed member order or an absent value that is left
// out instead of written as null fails. Enumerations are gathered in arrays so that one row covers
// several names, and optional members appear both empty and filled.
TEST(WireForm, EveryTypeInMemberOrderWithNulls) {
  const WireCase cases[] = {
      {"AppInfo", sample_app_info(),
       R"({"productName":"Orvu","version":"1.4.1","platform":"linux","deepLinkSchemes":["orvu"],)"
       R"("apiBaseUrl":"https://api.example.com/","apiBaseUrlIsDefault":true,"secureStorageAvailable":false,)"
       R"("windowChrome":{"titleBar":"native","backdrop":"none","settings":"window"}})"},
      {"WindowChrome other values",
       chrome::WindowChrome{chrome::TitleBar::Custom, chrome::Backdrop::Mica, chrome::SettingsPresentation::InApp},
       R"({"titleBar":"custom","backdrop":"mica","settings":"inApp"})"},
      {"Platform", Json::array({Platform::Macos, Platform::Windows, Platform::Linux, Platform::Other}),
       R"(["macos","windows","linux","other"])"},
      {"TitleBar overlay", chrome::TitleBar::Overlay, R"("overlay")"},
      {"DeepLink openNote", deep_link::deep_link_to_json(deep_link::OpenNote{"n1"}),
       R"({"kind":"openNote","noteId":"n1"})"},
      {"DeepLink openTag", deep_link::deep_link_to_json(deep_link::OpenTag{"projects/garden"}),
       R"({"kind":"openTag","tag":"projects/garden"})"},
      {"DeepLink authCallback without issuer", deep_link::deep_link_to_json(deep_link::AuthCallback{"c", "s", {}}),
       R"({"kind":"authCallback","code":"c","state":"s","iss":null})"},
      {"DeepLink authCallback with issuer",
       deep_link::deep_link_to_json(deep_link::AuthCallback{"c", "s", "https://id.example"}),
       R"({"kind":"authCallback","code":"c","state":"s","iss":"https://id.example"})"},
      {"AuthCallbackFailure only error", deep_link::AuthCallbackFailure{"access_denied", {}, {}, {}},
       R"({"error":"access_denied","errorDescription":null,"state":null,"iss":null})"},
      {"AuthCallbackFailure full", deep_link::AuthCallbackFailure{"access_denied", "no", "s1", "https://id.example"},
       R"({"error":"access_denied","errorDescription":"no","state":"s1","iss":"https://id.example"})"},
      {"MenuAction",
       Json::array({menu::MenuAction::NewNote, menu::MenuAction::ExportNotes, menu::MenuAction::Find,
                    menu::MenuAction::Settings, menu::MenuAction::ToggleSidebar, menu::MenuAction::About,
                    menu::MenuAction::Help}),
       R"(["newNote","exportNotes","find","settings","toggleSidebar","about","help"])"},
      {"MenuShortcuts with nulls",
       shortcuts::MenuShortcuts{MenuKeyCombo{true, false, false, true, MenuKey::KeyN}, {}, {}, {},
                                MenuKeyCombo{true, false, true, false, MenuKey::Digit0}},
       R"({"newNote":{"primary":true,"ctrl":false,"alt":false,"shift":true,"key":"KeyN"},"find":null,)"
       R"("settings":null,"toggleSidebar":null,"exportNotes":{"primary":true,"ctrl":false,"alt":true,)"
       R"("shift":false,"key":"Digit0"}})"},
      {"MenuKey", Json::array({MenuKey::KeyA, MenuKey::BracketLeft, MenuKey::Backquote, MenuKey::F12}),
       R"(["KeyA","BracketLeft","Backquote","F12"])"},
      {"IpcError", error::ipc_error_to_json(error::IpcError::make(error::IpcErrorKind::SecureStorageDenied, "locked")),
       R"({"kind":"secureStorageDenied","message":"locked"})"},
      {"event AppInfoChanged is its payload", event_payload(AppInfoChanged{sample_app_info()}), nullptr},
      {"event MenuActionTriggered", event_payload(MenuActionTriggered{menu::MenuAction::ToggleSidebar}),
       R"("toggleSidebar")"},
      {"event DeepLinkReceived", event_payload(DeepLinkReceived{deep_link::OpenNote{"n2"}}),
       R"({"kind":"openNote","noteId":"n2"})"},
      {"event AuthCallbackFailed", event_payload(AuthCallbackFailed{{"server_error", {}, "s", {}}}),
       R"({"error":"server_error","errorDescription":null,"state":"s","iss":null})"},
  };
  for (const auto& c : cases) {
    // The `AppInfoChanged` row takes this path: its payload must be exactly the JSON of the info
    // it carries, with no wrapper object around it.
    std::string expected = c.expected ? c.expected : Json(sample_app_info()).dump();
    EXPECT_EQ(c.value.dump(), expected) << c.name;
  }
}

// The 59 are 26 letters, 10 digits, 11 punctuation keys and 12 function keys. Joining the names
// into one text checks the number, the spelling and the order in a single comparison.
TEST(WireForm, MenuKeysAreTheFiftyNineNamesInOrder) {
  const auto& keys = shortcuts::all_menu_keys();
  std::string names;
  // Each name is followed by a space, the last one too, which is why the expected text ends with
  // one.
  for (auto key : keys) names += std::string(shortcuts::menu_key_name(key)) + " ";
  EXPECT_EQ(names,
            "KeyA KeyB KeyC KeyD KeyE KeyF KeyG KeyH KeyI KeyJ KeyK KeyL KeyM KeyN KeyO KeyP KeyQ KeyR KeyS KeyT "
            "KeyU KeyV KeyW KeyX KeyY KeyZ Digit0 Digit1 Digit2 Digit3 Digit4 Digit5 Digit6 Digit7 Digit8 Digit9 "
            "Comma Period Slash Semicolon Quote BracketLeft BracketRight Backslash Minus Equal Backquote F1 F2 F3 "
            "F4 F5 F6 F7 F8 F9 F10 F11 F12 ");
  // The lookup is case-sensitive: `KeyA` is a name and `keya` is not, and an unknown name gives an
  // empty result, not a default key.
  EXPECT_EQ(shortcuts::menu_key_from_name("keya"), std::nullopt);
}

// The descriptions the page's bindings are generated from must say what the shell writes.
TEST(WireForm, DescriptionsMatchWhatTheShellWrites) {
  // One written sample for each type with members. Only the keys are compared, so default values
  // are enough: an empty optional is still written, as null, and its key is there to be counted.
  std::map<std::string_view, Json> written = {
      {"AppInfo", sample_app_info()},
      {"WindowChrome", chrome::kLinuxWindowChrome},
      {"AuthCallbackFailure", deep_link::AuthCallbackFailure{"e", {}, {}, {}}},
      {"MenuShortcuts", shortcuts::MenuShortcuts{}},
      {"MenuKeyCombo", MenuKeyCombo{}},
      {"IpcError", error::ipc_error_to_json(error::IpcError::internal("x"))},
  };
  // The expected wire names stand in the order of the descriptions, because the lists are compared
  // position by position.
  std::map<std::string_view, std::vector<std::string>> enum_values = {
      {"Platform", {"macos", "windows", "linux", "other"}},
      {"TitleBar", {"native", "overlay", "custom"}},
      {"Backdrop", {"none", "mica"}},
      {"SettingsPresentation", {"window", "inApp"}},
      {"MenuAction", {"newNote", "exportNotes", "find", "settings", "toggleSidebar", "about", "help"}},
      {"IpcErrorKind", {"invalidInput", "secureStorageUnavailable", "secureStorageDenied", "internal"}},
  };
  // The loop starts from the exported types and looks each one up in both maps. A type found in
  // neither is passed over, so a new type needs an entry above to be compared.
  for (const auto& type : exported_types()) {
    if (auto it = written.find(type.name); it != written.end()) {
      std::vector<std::string> keys, described;
      // The keys are gathered in a list, not a set, so a description with the right members in
      // another order fails as well.
      for (const auto& [key, value] : it->second.items()) keys.push_back(key);
      for (const auto& member : type.members) described.emplace_back(member.wire);
      EXPECT_EQ(keys, described) << type.name;
    }
    if (auto it = enum_values.find(type.name); it != enum_values.end()) {
      // Only the wire names are compared here; the doc texts of the values play no part.
      std::vector<std::string> described;
      for (const auto& variant : type.variants) described.emplace_back(variant.wire);
      EXPECT_EQ(described, it->second) << type.name;
    }
  }
  // `DeepLink` is described by variants that each have their own members, so it fits neither map
  // and is checked separately.
  auto deep_link = std::find_if(exported_types().begin(), exported_types().end(),
                                [](const auto& t) { return t.name == "DeepLink"; });
  // Stops the test when the type is absent, because the lines below dereference the iterator.
  ASSERT_NE(deep_link, exported_types().end());
  // The issuer is left empty on purpose: its key must still be written, or the lists below would
  // differ in length.
  Json auth = deep_link::deep_link_to_json(deep_link::AuthCallback{"c", "s", {}});
  // The list starts with `kind` because the tag is written as the first key but is not among the
  // variant's own members.
  std::vector<std::string> keys, described = {"kind"};
  for (const auto& [key, value] : auth.items()) keys.push_back(key);
  // Picks the variant by its position, so the order of the descriptions matters here. `at` throws
  // if there are fewer than three, and the last check of this test confirms that the third is the
  // sign-in callback.
  for (const auto& member : deep_link->variants.at(2).members) described.emplace_back(member.wire);
  EXPECT_EQ(keys, described);
  EXPECT_EQ(deep_link->variants.at(2).wire, "authCallback");
}

// The doc texts are what the page's bindings promise about each command; each must say all of
// it (save_export's says where it may write).
TEST(WireForm, CommandDocTextsInFull) {
  // Neighbouring literals are joined with nothing between them, so each piece that continues must
  // end with its own space. The map is searched by command name, so the order of its entries does
  // not matter.
  const std::map<std::string_view, std::string_view> docs = {
      {"app_info", "App name, version, platform and the effective API server."},
      {"set_api_base_url",
       "Points the application at another API server (for example a self-hosted one); `https` is required except "
       "for localhost; sessions are stored per server, so the previous server's token stays put."},
      {"reset_api_base_url", "Returns to the built-in API server."},
      {"session_token_get", "The session token for the current API server, if signed in."},
      {"session_token_set", "Stores the session token for the current API server in the OS keychain."},
      {"session_token_clear", "Signs out locally: deletes the token for the current API server."},
      {"take_pending_deep_links",
       "The deep links received before the page subscribed; call it once, right after starting to listen to "
       "`DeepLinkReceived`; later links arrive as events only."},
      {"open_settings",
       "Opens or focuses the Settings window on macOS and Linux and answers \"window\"; on Windows nothing opens "
       "and it answers \"inApp\", and the page shows its Settings sheet instead."},
      {"open_external",
       "Opens a URL in the system browser: `https` anywhere, `http` only for localhost or the configured API "
       "server; everything else is refused; used for the OAuth sign-in page and for links in notes."},
      {"save_export",
       "Saves an export (\"Export All Notes…\"): shows the native save dialog with `fileName` (a plain \".zip\" "
       "name) suggested and writes `bytes` to the path the user picked, atomically; answers false when the user "
       "cancels; the page never chooses, sees or passes a path, and the command can write nowhere but where the "
       "dialog said."},
      {"set_menu_shortcuts",
       "Sets the accelerators of the five customisable menu items (New Note, Find…, Settings…, Toggle Sidebar, "
       "Export All Notes…) from the Settings pane of keyboard shortcuts; the map is closed and typed and is "
       "validated before anything changes (no command key, ⌃ outside macOS, keys of the system or of a standard "
       "item, duplicates), and only those items' accelerators change; nothing is stored: the main window sends "
       "the full map at start-up and after every change."},
  };
  // The sizes catch a text left here for a command that is gone, and the loop catches a command
  // without a text. With distinct command names, the two together make the sets equal.
  ASSERT_EQ(export_commands().size(), docs.size());
  for (const auto& command : export_commands()) {
    auto it = docs.find(command.name);
    // Must stop the test on a missing name, since the next line reads through the iterator.
    ASSERT_NE(it, docs.end()) << command.name;
    EXPECT_EQ(command.doc, it->second) << command.name;
  }
}

}  // namespace
}  // namespace notes_desktop_lib::ipc
