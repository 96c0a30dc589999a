// The shared web context: website data, the application's own scheme and automation.
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "platform/app.h"
#include "platform/log.h"
#include "platform/shell_gtk.h"
#include "platform/startup_probe.h"

namespace notes_desktop_lib::platform {
namespace {

auto logger() { return log::get("notes_desktop_lib"); }

// Ends a request with an error. The error stays ours after the call, so it is freed here.
void finish_error(WebKitURISchemeRequest* request, const char* message) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// Answers every request of the application's scheme from the embedded assets.
void app_scheme_cb(WebKitURISchemeRequest* request, gpointer) {
  // WebKit calls this from C code, which an exception must not pass through. The details go to the
  // log, and the page sees a fixed message.
  try {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    if (!uri || !is_app_uri(uri)) {
      finish_error(request, "not an application address");
      return;
    }
    const char* path = webkit_uri_scheme_request_get_path(request);
    // substr shortens itself to the text it has, so a path shorter than the prefix just compares
    // unequal. Uploads leave here, before the startup mark and the asset lookup.
    if (path && std::string_view(path).substr(0, bridge::kUploadPath.size()) == bridge::kUploadPath) {
      handle_upload_request(request);
      return;
    }
    static bool first = true;
    if (std::exchange(first, false)) startup_mark("first-asset");
    // A missing or empty path asks for "/".
    auto answer = lookup_asset(app_context(), path && *path ? path : "/");
    if (!answer) {
      logger()->error("no asset for {}", path ? path : "");
      finish_error(request, "asset not found");
      return;
    }
    // The bytes are read after this function has returned, so the body moves into a string on the
    // heap. GBytes points into that string without copying, and its free function deletes the
    // string once the last reference is gone.
    auto* body = new std::string(std::move(answer->body));
    GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                               [](gpointer p) { delete static_cast<std::string*>(p); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_response_set_content_type(response, answer->mime.c_str());
    // The headers replace what the response had: the type goes in again here.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", answer->mime.c_str());
    // Sent only for assets that come with a policy; the others get no such header.
    if (answer->content_security_policy) {
      soup_message_headers_append(headers, "Content-Security-Policy", answer->content_security_policy->c_str());
    }
    // Tells the engine to trust the type given above instead of guessing it from the content, so
    // the MIME type of each asset has to be right.
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    // The response, the stream and the bytes each hold what they need of the next, so our own
    // references can go now, while the body is still being read.
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
  } catch (const std::exception& e) {
    logger()->error("asset request failed: {}", e.what());
    finish_error(request, "asset request failed");
  }
}

WebKitWebView* create_web_view_cb(WebKitAutomationSession*, gpointer) {
  // WebKitWebDriver drives the main window: the view it asks for is the one already there.
  return automation_web_view();
}

// Runs when a WebDriver session begins: names the application to the driver and connects the
// signal through which the session asks for a view.
void automation_started_cb(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
  const Context& context = app_context();
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, context.product_name.c_str());
  // Zeros stand in for what the version text lacks: "2.1" gives 2, 1, 0, and a text without a
  // leading number gives 0.0.0.
  unsigned major = 0, minor = 0, micro = 0;
  std::sscanf(context.version.c_str(), "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info, major, minor, micro);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(create_web_view_cb), nullptr);
}

}  // namespace

// Only the exact value "1" turns automation on; "true", "yes" or an empty value leave it off.
bool automation_enabled() {
  const char* flag = std::getenv("ORVU_AUTOMATION");
  return flag && std::strcmp(flag, "1") == 0;
}

// Built on the first call and kept for the rest of the process, so views made from it share
// website data and the scheme handler. The application context has to be ready before that first
// call, because the identifier is read then and not again. No reference is added for the caller.
WebKitWebContext* shared_web_context() {
  static WebKitWebContext* context = [] {
    const std::string& identifier = app_context().identifier;
    gchar* data_dir = g_build_filename(g_get_user_data_dir(), identifier.c_str(), nullptr);
    gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), identifier.c_str(), nullptr);
    // Data and cache go into the user's own directories, in a folder named after the identifier. A
    // changed identifier therefore starts with empty website data.
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", data_dir,
                                                                     "base-cache-directory", cache_dir, nullptr);
    g_free(data_dir);
    g_free(cache_dir);
    WebKitWebContext* ctx = webkit_web_context_new_with_website_data_manager(data);
    // The web context holds its own reference to the manager from here on.
    g_object_unref(data);
    webkit_web_context_set_cache_model(ctx, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

    // Makes a zero-terminated copy for the C calls below.
    const std::string scheme(kAppScheme);
    webkit_web_context_register_uri_scheme(ctx, scheme.c_str(), app_scheme_cb, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(ctx);
    // Secure lets pages of this scheme use features that browsers keep for secure origins. CORS
    // enabled lets requests from other origins reach the scheme under the CORS rules instead of
    // being refused outright.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

    // Without the flag the context does not accept automation sessions, and the callbacks above
    // are never connected.
    if (automation_enabled()) {
      webkit_web_context_set_automation_allowed(ctx, TRUE);
      g_signal_connect(ctx, "automation-started", G_CALLBACK(automation_started_cb), nullptr);
    }
    return ctx;
  }();
  return context;
}

}  // namespace notes_desktop_lib::platform
