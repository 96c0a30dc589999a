#include "platform/policy_probe.h"

#include <string>

#include "platform/main_thread.h"
#include "platform/shell_gtk.h"

namespace notes_desktop_lib::platform {
namespace {

// Installed before the page's first script; a user script is not subject to the page policy.
constexpr const char* kRecorder = R"JS((() => {
  "use strict";
  const seen = [];
  Object.defineProperty(window, "__ORVU_POLICY_VIOLATIONS__", { value: seen, enumerable: false });
  document.addEventListener("securitypolicyviolation", (e) => {
    seen.push({ directive: e.violatedDirective, blocked: e.blockedURI, source: e.sourceFile, line: e.lineNumber,
                sample: e.sample });
  }, true);
})();
)JS";

}  // namespace

void install_policy_probe(ShellWindow& window) {
  assert_main_thread("install_policy_probe");
  if (!automation_enabled()) return;
  const std::string pattern = page_url_pattern();
  const char* allow[] = {pattern.c_str(), nullptr};
  WebKitUserScript* script = webkit_user_script_new(kRecorder, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(window.content, script);
  webkit_user_script_unref(script);
}

}  // namespace notes_desktop_lib::platform
