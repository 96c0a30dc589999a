/*
 * Hands closures from any thread to the owner of GLib's default main context and checks whether
 * the caller is that owner. A posted closure lives on the heap and belongs to its idle source,
 * which runs it once and frees it through delete_job_cb, even if it never ran.
 */
#include "platform/main_thread.h"

#include <glib.h>

#include <cstdio>
#include <cstdlib>

#include "platform/log.h"

namespace notes_desktop_lib::platform {
namespace {

gboolean run_job_cb(gpointer data) {
  auto* job = static_cast<std::function<void()>*>(data);
  // No exception may cross into GLib: log it and carry on with the loop.
  try {
    (*job)();
  } catch (const std::exception& e) {
    log::get("notes_desktop_lib")->error("a job on the GTK thread failed: {}", e.what());
  } catch (...) {
    log::get("notes_desktop_lib")->error("a job on the GTK thread failed");
  }
  return G_SOURCE_REMOVE;
}

void delete_job_cb(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void post_to_main(std::function<void()> fn) {
  auto* job = new std::function<void()>(std::move(fn));
  GSource* source = g_idle_source_new();
  // Idle sources start at a lower priority, behind GTK's redraws; this puts jobs level with
  // ordinary events.
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_job_cb, job, delete_job_cb);
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
}

bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()); }

void assert_main_thread(const char* what) {
  if (on_main_thread()) return;
  std::fprintf(stderr, "%s called off the GTK thread\n", what);
  std::abort();
}

}  // namespace notes_desktop_lib::platform
