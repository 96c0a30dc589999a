// Native message dialogs.
#include "platform/message_dialog.h"

#include <future>
#include <mutex>

#include "platform/main_thread.h"
#include "platform/shell_gtk.h"

namespace notes_desktop_lib::platform {
namespace {

std::mutex& seam_mutex() {
  static std::mutex m;
  return m;
}
MessageDialog& seam() {
  static MessageDialog d;
  return d;
}

bool run_dialog(const MessageDialogRequest& request) {
  ShellWindow* parent = request.parent_label.empty() ? nullptr : find_shell_window(request.parent_label);
  const bool two_buttons = request.accept_label && request.decline_label;
  // Every box is a plain information box, also the one that asks with two buttons.
  GtkWidget* dialog = gtk_message_dialog_new(parent ? parent->window : nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO,
                                             two_buttons ? GTK_BUTTONS_NONE : GTK_BUTTONS_OK, "%s",
                                             request.title.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", request.message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), request.title.c_str());
  if (two_buttons) {
    gtk_dialog_add_button(GTK_DIALOG(dialog), request.decline_label->c_str(), GTK_RESPONSE_REJECT);
    gtk_dialog_add_button(GTK_DIALOG(dialog), request.accept_label->c_str(), GTK_RESPONSE_ACCEPT);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  }
  // gtk_dialog_run spins a nested loop on the GTK thread; the caller waits on its own thread.
  const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  return response == GTK_RESPONSE_ACCEPT || response == GTK_RESPONSE_OK;
}

}  // namespace

Result<bool, std::string> show_message_dialog(const MessageDialogRequest& request) {
  MessageDialog replaced;
  {
    std::lock_guard lock(seam_mutex());
    replaced = seam();
  }
  if (replaced) return replaced(request);
  if (on_main_thread()) return Err(std::string("the message dialog was requested on the GTK thread"));
  try {
    return run_on_main([&] { return run_dialog(request); });
  } catch (const std::exception& e) {
    return Err(std::string(e.what()));
  }
}

void set_message_dialog(MessageDialog dialog) {
  std::lock_guard lock(seam_mutex());
  seam() = std::move(dialog);
}

}  // namespace notes_desktop_lib::platform
