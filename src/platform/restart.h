#pragma once
// Restarting into a freshly installed program: the update asks for it, the event loop ends,
// and the run step then replaces the process with the new executable. GTK-free.
#include <filesystem>
#include <optional>
#include <span>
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

/// The arguments a restart hands on: `args` without the links of the registered `schemes`. A
/// link the process was started with was delivered already, and one like a sign-in answer is
/// good for one use only.
std::vector<std::string> restart_arguments(const std::vector<std::string>& args,
                                           std::span<const std::string> schemes);

/// Replaces the process with `executable`, handing it the process's arguments without its deep
/// links (restart_arguments) and the same environment. Returns only when that failed, with the
/// reason.
std::string exec_restart(const std::filesystem::path& executable);

}  // namespace notes_desktop_lib::platform
