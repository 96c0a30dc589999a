/*
 * Asks the user where to save a file and blocks the calling thread until there is an answer.
 * show_save_dialog copies the request into a heap-allocated Pending and hands it to the default
 * main context, where open_cb builds and shows the native chooser; response_cb later fulfils the
 * promise the caller waits on. A replacement function, kept under a mutex, can answer instead,
 * which is how a test harness runs without a user. The real dialog needs a caller other than the
 * thread that owns the main context.
 */
#include <gtk/gtk.h>

#include <cstdlib>
#include <future>
#include <mutex>
#include <utility>

#include "platform/dialogs.h"
#include "platform/log.h"
#include "platform/shell_gtk.h"

namespace notes_desktop_lib::platform {
namespace {

std::mutex& seam_mutex() {
  static std::mutex m;
  return m;
}
SaveDialog& seam() {
  static SaveDialog d;
  return d;
}

// Windows carry their label as object data (set by the window layer).
GtkWindow* window_labelled(const std::string& label) {
  // A null result leaves the dialog without a parent. If several windows share a label, the last
  // one in the list wins.
  if (label.empty()) return nullptr;
  GtkWindow* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* l = windows; l; l = l->next) {
    auto* name = static_cast<const char*>(g_object_get_data(G_OBJECT(l->data), kWindowLabelKey));
    if (name && label == name) found = GTK_WINDOW(l->data);
  }
  g_list_free(windows);
  return found;
}

// Owned by the callbacks once handed over: response_cb deletes it, or open_cb does when showing
// fails. The caller keeps only the future, whose shared state outlives this object.
struct Pending {
  SaveDialogRequest request;
  std::promise<SaveDialogAnswer> answer;
  GtkFileChooserNative* dialog = nullptr;
};

void response_cb(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  SaveDialogAnswer answer;
  if (response == GTK_RESPONSE_ACCEPT) {
    GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog));
    // Null for a location with no local path, which is reported as NotAPath and so kept apart from
    // a cancel, the default answer.
    char* path = file ? g_file_get_path(file) : nullptr;
    if (path) {
      answer = {SaveDialogAnswer::Outcome::Path, path};
    } else {
      answer.outcome = SaveDialogAnswer::Outcome::NotAPath;
    }
    g_free(path);
    if (file) g_object_unref(file);
  }
  // Must come before the delete: destroying an unfulfilled promise would make the caller's get()
  // throw.
  pending->answer.set_value(std::move(answer));
  g_object_unref(pending->dialog);
  delete pending;
}

// Returns as soon as the dialog is shown; the answer arrives through the response signal.
// Exceptions are caught here because they must not unwind through GLib's C frames, and the waiting
// caller still gets a default answer.
gboolean open_cb(gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  try {
    const auto& r = pending->request;
    pending->dialog = gtk_file_chooser_native_new(r.title.c_str(), window_labelled(r.parent_label),
                                                  GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    auto* chooser = GTK_FILE_CHOOSER(pending->dialog);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_current_name(chooser, r.suggested_name.c_str());
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, r.filter_name.c_str());
    // Builds a glob that matches either case: "zip" gives "*.[zZ][iI][pP]", while a character
    // without case, such as the 3 in "mp3", is added as it is.
    std::string pattern = "*.";
    for (char c : r.filter_extension) {
      const char lower = g_ascii_tolower(c), upper = g_ascii_toupper(c);
      pattern += lower == upper ? std::string(1, c) : std::string{'[', lower, upper, ']'};
    }
    gtk_file_filter_add_pattern(filter, pattern.c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
    g_signal_connect(pending->dialog, "response", G_CALLBACK(response_cb), pending);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(pending->dialog), TRUE);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(pending->dialog));
  } catch (...) {
    log::get("notes_desktop_lib")->error("could not show the save dialog");
    pending->answer.set_value(SaveDialogAnswer{});
    if (pending->dialog) g_object_unref(pending->dialog);
    delete pending;
  }
  return G_SOURCE_REMOVE;
}

}  // namespace

SaveDialogAnswer show_save_dialog(const SaveDialogRequest& request) {
  SaveDialog replaced;
  {
    std::lock_guard lock(seam_mutex());
    // Copied so the replacement runs without the lock, and set_save_dialog is not held up by a
    // long call.
    replaced = seam();
  }
  if (replaced) return replaced(request);
  if (g_main_context_is_owner(g_main_context_default())) {
    // Waiting here would block the loop that has to run the dialog.
    log::get("notes_desktop_lib")->error("the save dialog was requested on the GTK thread");
    return SaveDialogAnswer{};
  }
  auto* pending = new Pending{request, {}, nullptr};
  // Taken before the hand-over, since pending may already be deleted once open_cb has been
  // invoked.
  auto future = pending->answer.get_future();
  g_main_context_invoke(g_main_context_default(), open_cb, pending);
  return future.get();
}

// An empty function brings the real dialog back.
void set_save_dialog(SaveDialog dialog) {
  std::lock_guard lock(seam_mutex());
  seam() = std::move(dialog);
}

SaveDialog scripted_save_dialog(std::string answer) {
  return [answer = std::move(answer)](const SaveDialogRequest& request) {
    // Never the folder: paths stay out of the log.
    log::get("notes_desktop_lib")->info("the test harness answered the save dialog ({})", answer == "cancel" ? "cancel" : "a folder");
    if (answer == "cancel") return SaveDialogAnswer{};
    // Trailing slashes go, so "/tmp/out//" and "a.zip" give "/tmp/out/a.zip"; a lone "/" is kept.
    std::string folder = answer;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return SaveDialogAnswer{SaveDialogAnswer::Outcome::Path, folder + "/" + request.suggested_name};
  };
}

void install_scripted_save_dialog() {
  // Never outside a test harness: a release run always asks the user where to write.
  if (!automation_enabled()) return;
  const char* answer = std::getenv("ORVU_TEST_SAVE_DIALOG");
  // An empty value counts as unset; as a folder it would turn "a.zip" into "/a.zip".
  if (!answer || !*answer) return;
  set_save_dialog(scripted_save_dialog(answer));
  log::get("notes_desktop_lib")->info("the save dialog is answered by the test harness");
}

}  // namespace notes_desktop_lib::platform
