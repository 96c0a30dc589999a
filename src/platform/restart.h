#pragma once
// Restarting into a freshly installed program: the update asks for it, the event loop ends,
// and the run step then replaces the process with the new executable. GTK-free.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace notes_desktop_lib::platform {

/// Records that the process should start `executable` again once the event loop has ended.
/// The replacement happens when the process exits after the loop. Thread-safe; the caller
/// ends the loop.
void request_restart(std::filesystem::path executable);

/// The executable asked for by request_restart, if any.
std::optional<std::filesystem::path> pending_restart();

/// The command-line arguments after the program name, as the process was started.
std::vector<std::string> process_arguments();

/// Replaces the process with `executable`, handing it the same arguments and environment.
/// Returns only when that failed, with the reason.
std::string exec_restart(const std::filesystem::path& executable);

}  // namespace notes_desktop_lib::platform
