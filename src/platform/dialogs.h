#pragma once
// Native dialogs, GTK-free. Each call blocks its (non-GTK) thread while the dialog runs on the
// GTK thread; run them on the blocking pool. Tests replace the dialog through the seam below,
// so everything after the user's answer runs for real.
#include <functional>
#include <string>

namespace notes_desktop_lib::platform {

struct SaveDialogRequest {
  std::string title;
  std::string filter_name;       // one file-type filter, e.g. "Zip archive"
  std::string filter_extension;  // without the dot, e.g. "zip"
  std::string suggested_name;
  std::string parent_label;      // the window to attach to, when it exists
};

struct SaveDialogAnswer {
  enum class Outcome { Cancelled, Path, NotAPath };
  Outcome outcome = Outcome::Cancelled;
  std::string path;  // set when outcome is Path
};

using SaveDialog = std::function<SaveDialogAnswer(const SaveDialogRequest&)>;

/// Shows the save-file dialog and waits for the user. Must not be called on the GTK thread.
SaveDialogAnswer show_save_dialog(const SaveDialogRequest& request);

/// Replaces the native save dialog for this process; an empty function restores it.
void set_save_dialog(SaveDialog dialog);

/// A dialog that answers without asking, for automated runs: "cancel" cancels; any other text
/// is a folder, and the answer is the suggested name in it.
SaveDialog scripted_save_dialog(std::string answer);

/// In an automation run (ORVU_AUTOMATION=1) with ORVU_TEST_SAVE_DIALOG set, the scripted dialog
/// takes the native one's place; otherwise nothing changes.
void install_scripted_save_dialog();

}  // namespace notes_desktop_lib::platform
