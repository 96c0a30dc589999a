#pragma once
// The update check run: the quiet start-up check and the one the user asks for, the four
// message boxes, and the gate that lets one run at a time. GTK-free: the runtime, the message
// box and the restart come in through UpdateHost.
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "error/result.h"
#include "updates/updater.h"

namespace notes_desktop_lib::updates {

/// True while a check runs. Registered once by the setup step.
struct UpdateGate {
  std::atomic<bool> running{false};
};

/// One information message box without a parent window: OK only, or two custom buttons of
/// which the first accepts.
struct MessageBox {
  std::string title;
  std::string message;
  std::optional<std::string> accept_label;   // none: a single OK button
  std::optional<std::string> decline_label;
};

/// What a check run needs from the application.
struct UpdateHost {
  std::string product_name;
  std::string running_version;
  /// Builds the update component from the update settings (30-second request timeout).
  std::function<Result<std::shared_ptr<const Updater>, std::string>()> build_updater;
  /// Starts a task on the async runtime without waiting for it.
  std::function<void(std::function<void()>)> spawn;
  /// Runs a job on the blocking pool and waits; an error when the job failed (threw).
  std::function<Result<void, std::string>(std::function<void()>)> run_blocking;
  /// Shows one message box and waits for the answer: true when the accepting button was chosen.
  std::function<Result<bool, std::string>(const MessageBox&)> show_message;
  /// The wait before the start-up check (5 seconds); runs on the blocking pool.
  std::function<void()> delay;
  /// Quits the application as the user would (each page saves what it holds first) and then
  /// starts `executable` in its place; nothing of the run continues after it.
  std::function<void(const std::filesystem::path& executable)> restart;
};

/// Starts a check unless one runs (then it only logs "update check already running").
/// Returns at once; the run is a task on the async runtime.
void start_update_check(std::shared_ptr<const UpdateHost> host, std::shared_ptr<UpdateGate> gate, bool interactive);

/// The check run itself; clears the gate on every way out.
void run_update_check(const UpdateHost& host, bool interactive, UpdateGate& gate);

/// Shows one message box on the blocking pool and waits; false when it was declined, closed
/// or could not be shown ("update dialog failed: {}").
bool show_update_dialog(const UpdateHost& host, const MessageBox& box);

/// The "Update available" message: versions, the notes block (trimmed, at most 1200
/// characters then "…", followed by a blank line; nothing when there are no notes), the question.
std::string update_available_message(std::string_view product_name, std::string_view offered,
                                     std::string_view running, std::string_view notes);

}  // namespace notes_desktop_lib::updates
