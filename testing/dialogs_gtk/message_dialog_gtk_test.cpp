// The message boxes of the update flow as GTK shows them: asked for from a worker thread, shown
// on the GTK thread, answered here by pressing one of their buttons.
#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/message_dialog.h"

namespace notes_desktop_lib::platform {
namespace {

// What the box on screen showed.
struct Shown {
  // The defaults for type and has_parent are the opposite of what the tests expect, so a box that
  // was never recorded cannot pass.
  GtkMessageType type = GTK_MESSAGE_OTHER;
  std::string window_title;
  std::string text;
  std::string secondary_text;
  bool has_parent = true;
  std::optional<std::string> accept, decline, ok;
};

std::optional<std::string> button_label(GtkDialog* dialog, gint response) {
  // GTK gives null when the box has no button for this response. The empty optional lets a test
  // tell a missing button from one with an odd label.
  GtkWidget* button = gtk_dialog_get_widget_for_response(dialog, response);
  if (!button) return std::nullopt;
  return std::string(gtk_button_get_label(GTK_BUTTON(button)));
}

GtkDialog* shown_message_dialog() {
  // The list is the caller's to free, but the widgets in it are not.
  GList* windows = gtk_window_list_toplevels();
  GtkDialog* found = nullptr;
  for (GList* w = windows; w; w = w->next) {
    // Hidden message dialogs are skipped. With several visible, the last in the list is returned.
    if (GTK_IS_MESSAGE_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data))) found = GTK_DIALOG(w->data);
  }
  g_list_free(windows);
  return found;
}

// Shows `request` from a worker thread while this (the GTK) thread runs the loop, records the
// box once it is on screen and answers it with `response`.
std::pair<Shown, Result<bool, std::string>> show_and_answer(const MessageDialogRequest& request, gint response) {
  // Shared between this function and the timer callback, and both run on the GTK thread, so it
  // needs no lock. It lives on the stack, which is why the timer is removed before the function
  // returns.
  struct Press {
    gint response;
    Shown shown;
    bool done = false;
  } press{response, {}};
  const guint poll = g_timeout_add(
      20,
      [](gpointer data) -> gboolean {
        auto* p = static_cast<Press*>(data);
        GtkDialog* dialog = shown_message_dialog();
        // The timer keeps firing after the answer, and done stops it from recording or answering
        // the box twice.
        if (!dialog || p->done) return G_SOURCE_CONTINUE;
        gchar *text = nullptr, *secondary = nullptr;
        // The property read hands out copies of both strings, freed below, whereas the window
        // title and button labels stay owned by their widgets.
        g_object_get(dialog, "message-type", &p->shown.type, "text", &text, "secondary-text", &secondary, nullptr);
        p->shown.text = text ? text : "";
        p->shown.secondary_text = secondary ? secondary : "";
        g_free(text);
        g_free(secondary);
        p->shown.window_title = gtk_window_get_title(GTK_WINDOW(dialog));
        p->shown.has_parent = gtk_window_get_transient_for(GTK_WINDOW(dialog)) != nullptr;
        p->shown.accept = button_label(dialog, GTK_RESPONSE_ACCEPT);
        p->shown.decline = button_label(dialog, GTK_RESPONSE_REJECT);
        p->shown.ok = button_label(dialog, GTK_RESPONSE_OK);
        p->done = true;
        // Comes after all the reading, since answering may take the box down.
        gtk_dialog_response(dialog, p->response);
        // The source stays installed so that the g_source_remove below still finds it.
        return G_SOURCE_CONTINUE;
      },
      &press);
  // The call waits for an answer, so it needs a thread of its own while this one turns the GTK
  // loop. Iterating without blocking lets the loop notice the finished future promptly.
  auto answer = std::async(std::launch::async, [&] { return show_message_dialog(request); });
  while (answer.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) gtk_main_iteration_do(FALSE);
  g_source_remove(poll);
  return {press.shown, answer.get()};
}

class MessageDialogGtk : public ::testing::Test {
 protected:
  // Runs once for the suite, and the context is kept for all its tests.
  static void SetUpTestSuite() {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs a display (run under xvfb-run)";
    // This thread is the GTK thread: the dialogs are posted to it.
    ASSERT_TRUE(g_main_context_acquire(g_main_context_default()));
  }
};

const MessageDialogRequest kOffered{"Update available",
                                    "Orvu 1.5.0 is available. You have 1.4.1.\n\nInstall it now? Orvu restarts to finish.",
                                    "Install and Restart", "Later", ""};
// Without an accept label the box has a single OK button, which is why the tests pick their
// response by accept_label.
const MessageDialogRequest kUpToDate{"You’re up to date", "Orvu 1.4.1 is the latest version.", std::nullopt,
                                     std::nullopt, ""};

TEST_F(MessageDialogGtk, EveryBoxIsAPlainInformationBoxWithoutParent) {
  for (const auto* request : {&kOffered, &kUpToDate}) {
    auto [shown, answer] = show_and_answer(*request, request->accept_label ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_OK);
    EXPECT_EQ(shown.type, GTK_MESSAGE_INFO) << request->title;
    EXPECT_EQ(shown.window_title, request->title);
    // The title serves twice, as the window's title and as the main text; the message goes into
    // the secondary text.
    EXPECT_EQ(shown.text, request->title);
    EXPECT_EQ(shown.secondary_text, request->message);
    EXPECT_FALSE(shown.has_parent) << request->title;
    ASSERT_TRUE(answer.ok()) << answer.error();
  }
}

TEST_F(MessageDialogGtk, ButtonsAndTheirAnswers) {
  struct Case {
    const char* name;
    const MessageDialogRequest* request;
    // GTK_RESPONSE_DELETE_EVENT is what GTK reports when a box is closed without a button, and it
    // must count as a refusal.
    gint response;
    bool accepted;
  };
  const Case cases[] = {
      {"install", &kOffered, GTK_RESPONSE_ACCEPT, true},
      {"later", &kOffered, GTK_RESPONSE_REJECT, false},
      {"box closed", &kOffered, GTK_RESPONSE_DELETE_EVENT, false},
      {"ok", &kUpToDate, GTK_RESPONSE_OK, true},
  };
  for (const auto& c : cases) {
    auto [shown, answer] = show_and_answer(*c.request, c.response);
    ASSERT_TRUE(answer.ok()) << c.name << ": " << answer.error();
    EXPECT_EQ(*answer, c.accepted) << c.name;
    if (c.request->accept_label) {
      EXPECT_EQ(shown.accept, "Install and Restart") << c.name;
      EXPECT_EQ(shown.decline, "Later") << c.name;
      EXPECT_EQ(shown.ok, std::nullopt) << c.name;
    } else {
      EXPECT_EQ(shown.accept, std::nullopt) << c.name;
      // Checked for presence alone, as the request does not set the wording of this button.
      EXPECT_TRUE(shown.ok.has_value()) << c.name;
    }
  }
}

}  // namespace
}  // namespace notes_desktop_lib::platform
