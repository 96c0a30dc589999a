/*
 * Holds the command, type and event tables as constants, each built on its first request and
 * handed out by const reference from then on. The tables are tied together by name only: a
 * command's argument or answer text names a row of the type table, and an event names a type row
 * whose payload names another, so the compiler does not notice a renamed type. Rows are filled by
 * position, so their values must follow the field order of the header's structs. Text is held as
 * views onto string literals, except for the menu key names, which are built at run time and kept
 * in a static vector.
 */
#include "ipc/descriptions.h"

#include <string>

#include "ipc/command_tasks.h"

namespace notes_desktop_lib::ipc {
namespace {

using Shape = TypeDescription::Shape;

constexpr std::string_view kIpc = "notes_desktop_lib::ipc";

// Pairs each (name, wire) entry with the doc text at the same index and leaves `members` empty, as
// fits an enum. Docs may be shorter than the names or left out: Platform passes none, so its four
// variants get an empty doc. Only views are stored, so callers must pass text that outlives the
// table, such as literals.
std::vector<VariantDescription> plain_variants(
    std::initializer_list<std::pair<std::string_view, std::string_view>> names, std::vector<std::string_view> docs = {}) {
  std::vector<VariantDescription> out;
  std::size_t i = 0;
  // The comma operator pushes first and advances `i` afterwards, so both happen once per turn. For
  // SettingsPresentation, "Window" takes docs[0] and "InApp" takes docs[1]. The size check keeps
  // the index in range when docs run out.
  for (auto [name, wire] : names) out.push_back({name, wire, i < docs.size() ? docs[i] : "", {}}), ++i;
  return out;
}

// Yields 59 variants: 26 letters, 10 digits, 11 punctuation keys and 12 function keys, in that
// order. The refusal text for an unknown key in dispatch_test.cpp lists the names in the same
// order, so keep the two in step.
std::vector<VariantDescription> menu_keys() {
  std::vector<VariantDescription> out;
  // The variants hold views into these strings, so the strings must outlive the call; in a plain
  // local vector they would be gone on return and every view would dangle. Being const, the vector
  // never reallocates once the views are taken.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    // The std::string around the prefix is needed: "Key" + c would be pointer arithmetic on the
    // literal instead of appending the letter. The loop counts on 'A' to 'Z' being contiguous, as
    // in ASCII, and gives "KeyA" to "KeyZ".
    for (char c = 'A'; c <= 'Z'; ++c) n.push_back(std::string("Key") + c);
    for (char c = '0'; c <= '9'; ++c) n.push_back(std::string("Digit") + c);
    // These names follow no pattern that a loop could produce, so they are spelled out.
    for (const char* p : {"Comma", "Period", "Slash", "Semicolon", "Quote", "BracketLeft", "BracketRight",
                          "Backslash", "Minus", "Equal", "Backquote"})
      n.emplace_back(p);
    for (int f = 1; f <= 12; ++f) n.push_back("F" + std::to_string(f));
    return n;
  }();
  // Iterating by reference matters: a copy in the loop variable would die at the end of each turn
  // and take the viewed characters with it. The shell name and the wire name are the same text
  // here.
  for (const auto& name : names) out.push_back({name, name, "", {}});
  return out;
}

}  // namespace

// The local static is initialised once even when threads race for the first call, and later calls
// return the same vector. References and views taken from it therefore stay valid while the
// program runs.
const std::vector<CommandDescription>& export_commands() {
  // Each row gives name, module, doc, arguments, answer and task; `{}` in fourth place means no
  // arguments. Argument order shows in refusals: `save_export` called with nothing complains about
  // `fileName`, and about `bytes` only once `fileName` is there. The dispatcher's test compares
  // the order of the rows as well as their number.
  static const std::vector<CommandDescription> commands = {
      {"app_info", kIpc, "App name, version, platform and the effective API server.", {}, "AppInfo", task_app_info},
      {"set_api_base_url", kIpc,
       "Points the application at another API server (for example a self-hosted one); `https` is required "
       "except for localhost; sessions are stored per server, so the previous server's token stays put.",
       {{"url", "string"}},
       "AppInfo", task_set_api_base_url},
      {"reset_api_base_url", kIpc, "Returns to the built-in API server.", {}, "AppInfo", task_reset_api_base_url},
      {"session_token_get", kIpc, "The session token for the current API server, if signed in.", {},
       "Option<string>", task_session_token_get},
      {"session_token_set", kIpc, "Stores the session token for the current API server in the OS keychain.",
       {{"token", "string"}},
       "()", task_session_token_set},
      {"session_token_clear", kIpc, "Signs out locally: deletes the token for the current API server.", {}, "()",
       task_session_token_clear},
      {"take_pending_deep_links", kIpc,
       "The deep links received before the page subscribed; call it once, right after starting to listen to "
       "`DeepLinkReceived`; later links arrive as events only.",
       {},
       "Vec<DeepLink>", task_take_pending_deep_links},
      {"open_settings", kIpc,
       "Opens or focuses the Settings window on macOS and Linux and answers \"window\"; on Windows nothing "
       "opens and it answers \"inApp\", and the page shows its Settings sheet instead.",
       {},
       "SettingsPresentation", task_open_settings},
      {"open_external", kIpc,
       "Opens a URL in the system browser: `https` anywhere, `http` only for localhost or the configured "
       "API server; everything else is refused; used for the OAuth sign-in page and for links in notes.",
       {{"url", "string"}},
       "()", task_open_external},
      {"save_export", kIpc,
       "Saves an export (\"Export All Notes…\"): shows the native save dialog with `fileName` (a plain "
       "\".zip\" name) suggested and writes `bytes` to the path the user picked, atomically; answers false "
       "when the user cancels; the page never chooses, sees or passes a path, and the command can write "
       "nowhere but where the dialog said.",
       {{"fileName", "string"}, {"bytes", "Vec<u8>"}},
       "bool", task_save_export},
      {"set_menu_shortcuts", kIpc,
       "Sets the accelerators of the five customisable menu items (New Note, Find…, Settings…, Toggle "
       "Sidebar, Export All Notes…) from the Settings pane of keyboard shortcuts; the map is closed and "
       "typed and is validated before anything changes (no command key, ⌃ outside macOS, keys of the "
       "system or of a standard item, duplicates), and only those items' accelerators change; nothing is "
       "stored: the main window sends the full map at start-up and after every change.",
       {{"shortcuts", "MenuShortcuts"}},
       "()", task_set_menu_shortcuts},
  };
  return commands;
}

// The shape decides which of the last four values a row fills, and the rest stay `{}`: members for
// Struct, variants for Enum, variants and tag for TaggedUnion, payload for Event. With the tag
// "kind", an OpenNote link has the form {"kind": "openNote", "noteId": "..."}.
const std::vector<TypeDescription>& exported_types() {
  // A row may name types described further down, as AppInfo does with Platform and WindowChrome,
  // so readers must look names up in the whole table. The call to menu_keys() completes its static
  // strings before this vector is complete, so they are destroyed after it and the views hold to
  // the end.
  static const std::vector<TypeDescription> types = {
      {"AppInfo",
       kIpc,
       "Static and configured facts the frontend needs at startup.",
       Shape::Struct,
       {{"product_name", "productName", "string", "The product name."},
        {"version", "version", "string", "The application version."},
        {"platform", "platform", "Platform", "The operating system family."},
        {"deep_link_schemes", "deepLinkSchemes", "Vec<string>", "The deep-link schemes the app registers, in order."},
        {"api_base_url", "apiBaseUrl", "string", "The effective API server, normalised."},
        {"api_base_url_is_default", "apiBaseUrlIsDefault", "bool", "True when no override is stored."},
        {"secure_storage_available", "secureStorageAvailable", "bool",
         "False when the secret store could not be opened at startup."},
        {"window_chrome", "windowChrome", "WindowChrome", "How the windows are drawn."}},
       {},
       {},
       {}},
      {"Platform",
       kIpc,
       "Operating system family, for platform-specific chrome.",
       Shape::Enum,
       {},
       plain_variants({{"Macos", "macos"}, {"Windows", "windows"}, {"Linux", "linux"}, {"Other", "other"}}),
       {},
       {}},
      {"WindowChrome",
       "notes_desktop_lib::chrome",
       "Window chrome facts the frontend needs to draw the right title bar and surfaces.",
       Shape::Struct,
       {{"title_bar", "titleBar", "TitleBar", ""},
        {"backdrop", "backdrop", "Backdrop", ""},
        {"settings", "settings", "SettingsPresentation", ""}},
       {},
       {},
       {}},
      {"TitleBar",
       "notes_desktop_lib::chrome",
       "Who draws the title bar of the main window.",
       Shape::Enum,
       {},
       plain_variants({{"Native", "native"}, {"Overlay", "overlay"}, {"Custom", "custom"}},
                      {"The operating system's decorations (Linux).",
                       "The native window buttons lie over the web content, which leaves room at the top left "
                       "(macOS).",
                       "No decorations: the page draws the caption buttons and its own drag region (Windows)."}),
       {},
       {}},
      {"Backdrop",
       "notes_desktop_lib::chrome",
       "System backdrop material behind transparent web content.",
       Shape::Enum,
       {},
       plain_variants({{"None", "none"}, {"Mica", "mica"}},
                      {"Opaque: the page paints its own window background.",
                       "The system's Mica material is active; chrome surfaces may be translucent to let it show "
                       "through (Windows 11)."}),
       {},
       {}},
      {"SettingsPresentation",
       "notes_desktop_lib::chrome",
       "How Settings is presented on this platform.",
       Shape::Enum,
       {},
       plain_variants({{"Window", "window"}, {"InApp", "inApp"}},
                      {"A separate native window labelled \"settings\" (macOS, Linux).",
                       "A sheet inside the main window, drawn by the page (Windows)."}),
       {},
       {}},
      {"DeepLink",
       "notes_desktop_lib::deep_link",
       "A route the app understands.",
       Shape::TaggedUnion,
       {},
       {{"OpenNote", "openNote", "`<scheme>://note/<id>`: open a note.", {{"note_id", "noteId", "string", ""}}},
        {"OpenTag", "openTag", "`<scheme>://tag/<a>/<b>`: show a (nested) tag, e.g. `projects/garden`.",
         {{"tag", "tag", "string", ""}}},
        {"AuthCallback", "authCallback",
         "The OAuth/PKCE redirect of the native sign-in, `<scheme>://auth/callback?code=…&state=…[&iss=…]`; "
         "`iss` (RFC 9207) is forwarded so the page can check the issuer.",
         {{"code", "code", "string", ""}, {"state", "state", "string", ""}, {"iss", "iss", "Option<string>", ""}}}},
       "kind",
       {}},
      {"AuthCallbackFailure",
       "notes_desktop_lib::deep_link",
       "An OAuth error redirect (RFC 6749 §4.1.2.1): `<scheme>://auth/callback?error=…`.",
       Shape::Struct,
       {{"error", "error", "string", "The OAuth error code, e.g. `access_denied`."},
        {"error_description", "errorDescription", "Option<string>", "Human-readable detail from the server, if any."},
        {"state", "state", "Option<string>",
         "The `state` the request carried, so the frontend can match it to its pending sign-in."},
        {"iss", "iss", "Option<string>", "The issuer (RFC 9207), if the server sent one."}},
       {},
       {},
       {}},
      {"MenuAction",
       "notes_desktop_lib::menu",
       "An app command triggered from the menu bar.",
       Shape::Enum,
       {},
       plain_variants({{"NewNote", "newNote"},
                       {"ExportNotes", "exportNotes"},
                       {"Find", "find"},
                       {"Settings", "settings"},
                       {"ToggleSidebar", "toggleSidebar"},
                       {"About", "about"},
                       {"Help", "help"}}),
       {},
       {}},
      {"MenuShortcuts",
       "notes_desktop_lib::shortcuts",
       "The accelerators of the five customizable menu items; `None` shows no shortcut.",
       Shape::Struct,
       {{"new_note", "newNote", "Option<MenuKeyCombo>", ""},
        {"find", "find", "Option<MenuKeyCombo>", ""},
        {"settings", "settings", "Option<MenuKeyCombo>", ""},
        {"toggle_sidebar", "toggleSidebar", "Option<MenuKeyCombo>", ""},
        {"export_notes", "exportNotes", "Option<MenuKeyCombo>", ""}},
       {},
       {},
       {}},
      {"MenuKeyCombo",
       "notes_desktop_lib::shortcuts",
       "One shortcut: `primary` is ⌘ on macOS and Ctrl elsewhere; `ctrl` is ⌃ (macOS only).",
       Shape::Struct,
       {{"primary", "primary", "bool", ""},
        {"ctrl", "ctrl", "bool", ""},
        {"alt", "alt", "bool", ""},
        {"shift", "shift", "bool", ""},
        {"key", "key", "MenuKey", ""}},
       {},
       {},
       {}},
      {"MenuKey",
       "notes_desktop_lib::shortcuts",
       "A key a menu shortcut can use, named like DOM `KeyboardEvent.code`.",
       Shape::Enum,
       {},
       menu_keys(),
       {},
       {}},
      {"IpcError",
       "notes_desktop_lib::error",
       "The one error a command answers with. Serialized as `{ kind, message }`.",
       Shape::Struct,
       {{"kind", "kind", "IpcErrorKind", ""},
        {"message", "message", "string", "A short English sentence for people."}},
       {},
       {},
       {}},
      {"IpcErrorKind",
       "notes_desktop_lib::error",
       "Error categories the frontend can handle.",
       Shape::Enum,
       {},
       plain_variants({{"InvalidInput", "invalidInput"},
                       {"SecureStorageUnavailable", "secureStorageUnavailable"},
                       {"SecureStorageDenied", "secureStorageDenied"},
                       {"Internal", "internal"}}),
       {},
       {}},
      {"AppInfoChanged",
       kIpc,
       "The API server changed (possibly from the Settings window); every window should reload.",
       Shape::Event,
       {},
       {},
       {},
       "AppInfo"},
      {"DeepLinkReceived",
       kIpc,
       "A validated deep link arrived (warm start or second instance).",
       Shape::Event,
       {},
       {},
       {},
       "DeepLink"},
      {"AuthCallbackFailed",
       kIpc,
       "The browser came back from sign-in with an OAuth error (the route auth/callback with `error`); it "
       "is delivered live only, since a sign-in in progress always runs in a running application.",
       Shape::Event,
       {},
       {},
       {},
       "AuthCallbackFailure"},
      {"MenuActionTriggered",
       kIpc,
       "The user picked an app item in the native menu.",
       Shape::Event,
       {},
       {},
       {},
       "MenuAction"},
  };
  return types;
}

// An event reaches its payload in two steps: "app-info-changed" names AppInfoChanged, and that row
// of the type table has the payload AppInfo.
const std::vector<EventDescription>& exported_events() {
  // Each second value must name a row of shape Event. The order here differs from that of the
  // event rows in the type table, where AppInfoChanged comes first, so match the two by name and
  // never by index.
  static const std::vector<EventDescription> events = {
      {"deep-link-received", "DeepLinkReceived"},
      {"menu-action-triggered", "MenuActionTriggered"},
      {"app-info-changed", "AppInfoChanged"},
      {"auth-callback-failed", "AuthCallbackFailed"},
  };
  return events;
}

}  // namespace notes_desktop_lib::ipc
