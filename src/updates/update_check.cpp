/*
 * Runs one update check from the optional delay to the restart, with dialogs, waiting and threads
 * supplied by UpdateHost. start_update_check claims the gate and spawns run_update_check, which
 * builds an updater, asks for an offer, gets the user's consent, installs and restarts. The gate
 * stays claimed until that run ends, so a second request meanwhile is logged and dropped. Failures
 * before an offer is found reach the user only in interactive runs and otherwise go to the log.
 */
#include "updates/update_check.h"

#include <fmt/format.h>

#include "platform/log.h"
#include "platform/utf8.h"

namespace notes_desktop_lib::updates {
namespace {

// Counted in code points, not bytes, so the cut never splits a UTF-8 sequence.
constexpr std::size_t max_notes_characters = 1200;

auto logger() { return platform::log::get("notes_desktop_lib::updates"); }

// Byte length of the first `count` characters (code points) of UTF-8 text.
std::size_t prefix_bytes(std::string_view s, std::size_t count) {
  std::size_t i = 0;
  // Each round takes one lead byte and then its continuation bytes. For "aé" and a count of 2, i
  // goes to 1, then past both bytes of é to 3.
  for (std::size_t n = 0; i < s.size() && n < count; ++n) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  }
  return i;
}

MessageBox ok_box(std::string title, std::string message) { return {std::move(title), std::move(message), {}, {}}; }

// Clears the gate however the run ends, also when it unwinds.
struct GateRelease {
  // Held by reference, so the gate must outlive the guard.
  UpdateGate& gate;
  ~GateRelease() { gate.running.store(false); }
};

}  // namespace

// Notes that are blank after trimming leave block empty, so the message has no gap where they
// would stand. The ellipsis is added only if something was cut off.
std::string update_available_message(std::string_view product_name, std::string_view offered, std::string_view running,
                                     std::string_view notes) {
  std::string block;
  auto trimmed = platform::trim_white_space(notes);
  if (!trimmed.empty()) {
    auto cut = prefix_bytes(trimmed, max_notes_characters);
    block = std::string(trimmed.substr(0, cut));
    if (cut < trimmed.size()) block += "…";
    block += "\n\n";
  }
  return fmt::format("{} {} is available. You have {}.\n\n{}Install it now? {} restarts to finish.", product_name,
                     offered, running, block, product_name);
}

bool show_update_dialog(const UpdateHost& host, const MessageBox& box) {
  // Starts as an error so that a host which reports success without running the function counts as
  // a failure, not as consent.
  Result<bool, std::string> answer = Err(std::string("the message box was not shown"));
  // The function writes to a local by reference, so run_blocking must not return while it is still
  // running.
  auto ran = host.run_blocking([&] { answer = host.show_message(box); });
  if (!ran) {
    logger()->warn("update dialog failed: {}", ran.error());
    return false;
  }
  if (!answer) {
    logger()->warn("update dialog failed: {}", answer.error());
    return false;
  }
  return *answer;
}

void run_update_check(const UpdateHost& host, bool interactive, UpdateGate& gate) {
  // Expects the gate to be claimed already. Declared outside the try block, it releases the gate
  // after the dialogs and the handlers below are done.
  GateRelease release{gate};
  try {
    if (!interactive) {
      // A failed delay is logged and the check goes on without it.
      auto waited = host.run_blocking(host.delay);
      if (!waited) logger()->warn("update check failed: {}", waited.error());
    }

    auto failed = [&](const std::string& error) {
      logger()->warn("update check failed: {}", error);
      if (interactive)
        show_update_dialog(host, ok_box("Couldn’t check for updates",
                                        fmt::format("{} couldn’t reach the update server. Check your connection and "
                                                    "try again later.",
                                                    host.product_name)));
    };
    auto updater = host.build_updater();
    if (!updater) return failed(updater.error());
    auto offer = (*updater)->check(host.running_version);
    if (!offer) return failed(offer.error());

    if (!offer->has_value()) {
      logger()->info("no update available (running {})", host.running_version);
      if (interactive)
        show_update_dialog(host, ok_box("You’re up to date", fmt::format("{} {} is the latest version.",
                                                                          host.product_name, host.running_version)));
      return;
    }
    // Refers into offer, which stays alive until the install is over. The name hides the gate
    // guard above, which remains in force.
    const Offer& release = **offer;
    logger()->info("update {} available (running {})", release.version, host.running_version);
    MessageBox ask{"Update available",
                   update_available_message(host.product_name, release.version, host.running_version, release.notes),
                   "Install and Restart", "Later"};
    if (!show_update_dialog(host, ask)) {
      logger()->info("update {} postponed by the user", release.version);
      return;
    }

    auto installed = (*updater)->download_and_install(release);
    if (!installed) {
      logger()->error("update {} was not installed: {}", release.version, installed.error());
      // Shown in background runs too, because by now the user has agreed to the install and
      // expects an outcome.
      show_update_dialog(host, ok_box("Update not installed",
                                      fmt::format("The update couldn’t be installed, so {} keeps the current version. "
                                                  "Try again later with Check for Updates…",
                                                  host.product_name)));
      return;
    }
    logger()->info("update {} installed, restarting", release.version);
    host.restart((*updater)->target().executable);
  } catch (const std::exception& e) {
    logger()->warn("update check failed: {}", e.what());
  } catch (...) {
    logger()->warn("update check failed: unknown error");
  }
}

void start_update_check(std::shared_ptr<const UpdateHost> host, std::shared_ptr<UpdateGate> gate, bool interactive) {
  bool expected = false;
  // Tests and claims the gate in one atomic step, so of two simultaneous calls only one goes on to
  // spawn.
  if (!gate->running.compare_exchange_strong(expected, true)) {
    logger()->info("update check already running");
    return;
  }
  try {
    // The shared pointers are captured by value, which keeps host and gate alive for as long as
    // the task exists.
    host->spawn([host, gate, interactive] { run_update_check(*host, interactive, *gate); });
  } catch (...) {
    // If spawn throws, no run exists to release the gate, and later checks would be turned away
    // for good.
    gate->running.store(false);
    throw;
  }
}

}  // namespace notes_desktop_lib::updates
