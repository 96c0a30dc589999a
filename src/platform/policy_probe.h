#pragma once
// The test-only record of content-security-policy violations, active only when automation was
// asked for explicitly, so that an end-to-end test can see what the page's own load broke
// before any test script could listen. GTK-free.

namespace notes_desktop_lib::platform {

struct ShellWindow;

/// In an automation run, adds a document-start script to the window's top document that keeps
/// every `securitypolicyviolation` in `window.__ORVU_POLICY_VIOLATIONS__` ({directive, blocked,
/// source, line, sample} each). Does nothing otherwise. GTK thread.
void install_policy_probe(ShellWindow& window);

}  // namespace notes_desktop_lib::platform
