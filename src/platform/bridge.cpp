// The command bridge: page → shell calls through a script-message handler with replies.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/app.h"
#include "platform/bridge_message.h"
#include "platform/events.h"
#include "platform/log.h"
#include "platform/main_thread.h"
#include "platform/shell_gtk.h"
#include "platform/startup_probe.h"
#include "platform/windows.h"

namespace notes_desktop_lib::platform {
namespace {

auto logger() { return log::get("notes_desktop_lib"); }

InvokeHandler& invoke_handler_slot() {
  static InvokeHandler* h = new InvokeHandler();
  return *h;
}

// The pending reply of one call. Released on the GTK thread, where WebKit objects live.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  ~PendingReply() {
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }
};

void send_reply(const std::shared_ptr<PendingReply>& pending, bool ok, const Json& value) {
  // Objects and arrays travel as JSON text that the page parses: the engine's own copy of a
  // value between processes does not keep member order, and the page reads members in the
  // order the shell wrote them.
  const bool structured = value.is_object() || value.is_array();
  const std::string text =
      structured ? Json{{"ok", ok}, {"json", value.dump(-1, ' ', false, Json::error_handler_t::replace)}}.dump()
                 : bridge::envelope(ok, value).dump();
  JSCValue* answer = jsc_value_new_from_json(pending->context, text.c_str());
  webkit_script_message_reply_return_value(pending->reply, answer);
  g_object_unref(answer);
}

Responder make_responder(WebKitScriptMessageReply* reply, JSCValue* message) {
  auto* raw = new PendingReply{webkit_script_message_reply_ref(reply),
                               JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)))};
  // The last owner may be a worker thread: hand the release to the GTK thread.
  std::shared_ptr<PendingReply> pending(raw, [](PendingReply* p) {
    if (on_main_thread()) {
      delete p;
    } else {
      post_to_main([p] { delete p; });
    }
  });
  return Responder([pending](bool ok, Json value) {
    if (on_main_thread()) {
      send_reply(pending, ok, value);
    } else {
      post_to_main([pending, ok, value = std::move(value)] { send_reply(pending, ok, value); });
    }
  });
}

// The framework's own commands, admitted by the grant table like any other. Window commands
// act on the calling window only.
bool handle_framework_command(ShellWindow& window, const bridge::Message& message, const Responder& responder) {
  const std::string& cmd = message.command;
  if (cmd == "plugin:event|listen" || cmd == "plugin:event|unlisten") {
    auto args = bridge::read_listen_args(message.args, cmd);
    if (!args) {
      responder.reject(args.error());
    } else if (cmd == "plugin:event|listen") {
      window.listeners[args->id] = args->event;
      responder.resolve(args->id);
    } else {
      window.listeners.erase(args->id);
      responder.resolve(nullptr);
    }
    return true;
  }
  if (cmd == "plugin:event|emit") {
    const auto& args = message.args;
    if (!args.is_object() || !args.contains("event") || !args["event"].is_string()) {
      responder.reject(bridge::invalid_args("event", cmd, "command plugin:event|emit missing required key event"));
      return true;
    }
    auto sent = emit_to_all(args["event"].get<std::string>(), args.value("payload", Json()));
    if (sent) {
      responder.resolve(nullptr);
    } else {
      responder.reject(sent.error().debug);
    }
    return true;
  }
  using WindowCommand = Result<void, FrameworkError> (*)(std::string_view);
  static const std::pair<const char*, WindowCommand> window_commands[] = {
      {"plugin:window|show", show_window},
      {"plugin:window|close", close_window},
      {"plugin:window|set_focus", focus_window},
      {"plugin:window|start_dragging", start_window_drag},
      {"plugin:window|internal_toggle_maximize", toggle_maximize_window},
  };
  for (const auto& [name, run] : window_commands) {
    if (cmd != name) continue;
    if (auto args = bridge::read_no_args(message.args, cmd); !args) {
      responder.reject(args.error());
      return true;
    }
    if (auto done = run(window.label); done) {
      responder.resolve(nullptr);
    } else {
      logger()->error("{} failed: {}", cmd, done.error().debug);
      responder.reject(done.error().debug);
    }
    return true;
  }
  return false;
}

// The first few calls stamp their arrival for the start-up probe.
int startup_marks_left = 6;

// Hands an admitted call on: the framework's own commands here, the rest to the dispatcher.
void dispatch(ShellWindow& window, bridge::Message message, const Responder& responder) {
  // A granted command's name is one of the manifest's plain names.
  if (startup_marks_left > 0) {
    --startup_marks_left;
    startup_mark(("call:" + message.command).c_str());
  }
  if (handle_framework_command(window, message, responder)) return;
  Invoke call{message.command, std::move(message.args), window.label, responder, std::move(message.bytes)};
  const auto& handler = invoke_handler_slot();
  if (!handler || !handler(call)) responder.reject(bridge::not_found(call.command));
}

void refuse_outsider(const bridge::Message& message, const Responder& responder) {
  logger()->warn("refused command {} from outside the window's own document", bridge::loggable_name(message.command));
  responder.reject(bridge::acl_refusal(message.command));
}

// A call waiting for the top document to confirm that it made it.
struct Confirming {
  std::string label;
  WebKitUserContentManager* manager;
  bridge::Message message;
  Responder responder;
};

void confirmed_cb(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Confirming> call(static_cast<Confirming*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  const bool confirmed = value && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
  if (value) g_object_unref(value);
  if (error) g_error_free(error);
  try {
    ShellWindow* window = find_shell_window(call->label);
    if (!window || window->content != call->manager) {
      call->responder.reject("the window is gone");
    } else if (!confirmed) {
      refuse_outsider(call->message, call->responder);
    } else {
      dispatch(*window, std::move(call->message), call->responder);
    }
  } catch (const std::exception& e) {
    logger()->error("bridge call failed: {}", e.what());
    call->responder.reject("internal error");
  }
}

// What was posted: [call id, message text] or [call id, message text, upload id] from the top
// document's script; a bare text (as a frame may post) has no id and is never admitted.
bool read_posted(JSCValue* value, std::string& id, std::string& text, std::optional<std::string>& upload) {
  auto string_of = [](JSCValue* v, std::string& out) {
    if (!jsc_value_is_string(v)) return false;
    gchar* s = jsc_value_to_string(v);
    out = s ? s : "";
    g_free(s);
    return true;
  };
  if (jsc_value_is_string(value)) return string_of(value, text);
  if (!jsc_value_is_array(value)) return false;
  JSCValue* length = jsc_value_object_get_property(value, "length");
  const int count = jsc_value_is_number(length) ? jsc_value_to_int32(length) : 0;
  g_object_unref(length);
  if (count != 2 && count != 3) return false;
  JSCValue* first = jsc_value_object_get_property_at_index(value, 0);
  JSCValue* second = jsc_value_object_get_property_at_index(value, 1);
  bool read = string_of(first, id) && string_of(second, text);
  g_object_unref(first);
  g_object_unref(second);
  if (read && count == 3) {
    JSCValue* third = jsc_value_object_get_property_at_index(value, 2);
    read = string_of(third, upload.emplace());
    g_object_unref(third);
  }
  return read;
}

// The text of a member of a posted object, or nothing when it is absent or not text.
std::optional<std::string> text_member(JSCValue* object, const char* name) {
  JSCValue* member = jsc_value_object_get_property(object, name);
  std::optional<std::string> text;
  if (jsc_value_is_string(member)) {
    gchar* s = jsc_value_to_string(member);
    if (s) text.emplace(s);
    g_free(s);
  }
  g_object_unref(member);
  return text;
}

// A part of an archive's upload posted as a message by a page outside the application's
// scheme (see bridge_message.h): {token, upload, part} and, on the first part, the archive's
// whole size; nothing else.
struct UploadPart {
  std::string token;
  std::string upload;
  std::string part;
  std::optional<std::size_t> size;
};

std::optional<UploadPart> read_upload_part(JSCValue* value) {
  if (!jsc_value_is_object(value) || jsc_value_is_array(value)) return std::nullopt;
  gchar** names = jsc_value_object_enumerate_properties(value);
  const guint count = names ? g_strv_length(names) : 0;
  const bool sized = count == 4 && g_strv_contains(names, "size");
  const bool shape = (count == 3 || sized) && g_strv_contains(names, "token") && g_strv_contains(names, "upload") &&
                     g_strv_contains(names, "part");
  g_strfreev(names);
  if (!shape) return std::nullopt;
  std::optional<std::size_t> size;
  if (sized) {
    JSCValue* member = jsc_value_object_get_property(value, "size");
    const double n = jsc_value_is_number(member) ? jsc_value_to_double(member) : -1;
    g_object_unref(member);
    if (!(n >= 0 && n <= 9007199254740991.0) || n != static_cast<double>(static_cast<std::uint64_t>(n))) return std::nullopt;
    size = static_cast<std::size_t>(n);
  }
  auto token = text_member(value, "token");
  auto upload = text_member(value, "upload");
  auto part = text_member(value, "part");
  if (!token || !upload || !part) return std::nullopt;
  return UploadPart{std::move(*token), std::move(*upload), std::move(*part), size};
}

// A part's bytes are kept for the call that follows. Refused as the call itself would be where
// the caller may not save exports.
void take_upload_part(ShellWindow& window, UploadPart& part, const Responder& responder) {
  const char* uri = webkit_web_view_get_uri(window.web_view);
  if (part.token != window.bridge_token || !uri || !is_page_uri(uri) || !is_granted(app_context(), "save_export", window.label)) {
    window.uploads.erase(part.upload);
    responder.reject(bridge::acl_refusal("save_export"));
    return;
  }
  // A page that leaves uploads unfinished holds no more than a few.
  if (!window.uploads.count(part.upload) && window.uploads.size() >= 4) window.uploads.erase(window.uploads.begin());
  auto& bytes = window.uploads[part.upload].bytes;
  // Told the whole size, the bytes are kept in one piece from the start rather than copied
  // each time they outgrow their room. A size that overstates costs address space only.
  if (part.size && bytes.empty()) bytes.reserve(std::min(*part.size, bridge::kMaxUploadBytes));
  if (!bridge::append_base64(part.part, bytes)) {
    window.uploads.erase(part.upload);
    logger()->warn("refused a malformed bridge message: an upload part is not base64");
    responder.reject("invalid message");
    return;
  }
  responder.resolve(nullptr);
}

void handle_message(WebKitUserContentManager* manager, JSCValue* value, const Responder& responder, const std::string& label) {
  // The label comes from the web view the message arrived on, never from the message.
  ShellWindow* window = find_shell_window(label);
  if (!window || window->content != manager) {
    responder.reject("the window is gone");
    return;
  }
  if (auto part = read_upload_part(value)) return take_upload_part(*window, *part, responder);
  std::string id, text;
  std::optional<std::string> upload;
  if (!read_posted(value, id, text, upload)) {
    logger()->warn("refused a bridge message that is not text");
    responder.reject("invalid message");
    return;
  }
  auto message = bridge::parse_message(text);
  std::string().swap(text);
  if (message && upload) {
    // The call an upload was for: save_export with an empty list where the bytes go.
    auto staged = window->uploads.extract(*upload);
    if (message->command != "save_export" || !message->bytes || !message->bytes->empty()) {
      message = Err(std::string("an upload's call is not save_export with an empty bytes list"));
    } else if (staged) {
      message->bytes = std::move(staged.mapped().bytes);
    }
  }
  if (!message) {
    logger()->warn("refused a malformed bridge message: {}", message.error());
    responder.reject("invalid message");
    return;
  }
  // Only the top document of our own origin holds the token; frames and other origins get
  // the same refusal as a command they are not granted.
  const char* uri = webkit_web_view_get_uri(window->web_view);
  if (message->token != window->bridge_token || !uri || !is_page_uri(uri) || id.empty()) {
    refuse_outsider(*message, responder);
    return;
  }
  if (!is_granted(app_context(), message->command, label)) {
    responder.reject(bridge::acl_refusal(message->command));
    return;
  }
  // The engine does not say which frame posted: the top document confirms the call id it
  // gave the call, which no frame can know.
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&args, "{sv}", "id", g_variant_new_string(id.c_str()));
  auto* call = new Confirming{label, manager, std::move(*message), responder};
  webkit_web_view_call_async_javascript_function(
      window->web_view, "const confirm = window.__ORVU_CONFIRM__;\nreturn typeof confirm === \"function\" && confirm(id) === true;",
      -1, g_variant_builder_end(&args), nullptr, nullptr, nullptr, confirmed_cb, call);
}

gboolean message_cb(WebKitUserContentManager* manager, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  // Every call is answered exactly once: an early way out still settles the responder, and
  // a responder dropped unanswered rejects on its own.
  Responder responder = make_responder(reply, value);
  try {
    handle_message(manager, value, responder, *static_cast<std::string*>(data));
  } catch (const std::exception& e) {
    logger()->error("bridge call failed: {}", e.what());
    responder.reject("internal error");
  } catch (...) {
    logger()->error("bridge call failed");
    responder.reject("internal error");
  }
  return TRUE;
}

// Answers an upload request with the reply envelope as JSON text.
void answer_upload(WebKitURISchemeRequest* request, bool ok, Json value) {
  auto* body = new std::string(bridge::envelope(ok, std::move(value)).dump());
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", "application/json");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

ShellWindow* window_of_view(WebKitWebView* view) {
  if (!view) return nullptr;
  for (ShellWindow* window : shell_windows())
    if (window->web_view == view) return window;
  return nullptr;
}

// Reads the whole body into the upload; false when the stream fails.
bool read_body(GInputStream* body, bridge::Upload& upload, std::uint64_t size) {
  std::vector<std::uint8_t> chunk(256 * 1024);
  for (;;) {
    GError* error = nullptr;
    const gssize n = g_input_stream_read(body, chunk.data(), chunk.size(), nullptr, &error);
    if (n < 0) {
      g_error_free(error);
      return false;
    }
    if (n == 0) return true;
    bridge::append_upload(upload, std::span<const std::uint8_t>(chunk.data(), static_cast<std::size_t>(n)), size);
  }
}

}  // namespace

void handle_upload_request(WebKitURISchemeRequest* request) {
  // Every request is answered once, whatever happens.
  try {
    ShellWindow* window = window_of_view(webkit_uri_scheme_request_get_web_view(request));
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* token = headers ? soup_message_headers_get_one(headers, bridge::kUploadTokenHeader) : nullptr;
    const char* uri = window ? webkit_web_view_get_uri(window->web_view) : nullptr;
    // Refused as the call itself would be where the caller may not save exports.
    if (!window || !token || token != window->bridge_token || !uri || !is_page_uri(uri) ||
        !is_granted(app_context(), "save_export", window->label)) {
      return answer_upload(request, false, bridge::acl_refusal("save_export"));
    }
    const char* path = webkit_uri_scheme_request_get_path(request);
    auto address = bridge::read_upload_path(path ? path : "");
    if (!address || !method || std::string_view(method) != "POST") {
      logger()->warn("refused a malformed bridge message: not an upload request");
      return answer_upload(request, false, "invalid message");
    }
    // A page that leaves uploads unfinished holds no more than a few.
    if (!window->uploads.count(address->id) && window->uploads.size() >= 4) window->uploads.erase(window->uploads.begin());
    auto& upload = window->uploads[address->id];
    // The parts come one after another: one that does not start where the last ended (lost,
    // repeated or out of order) spoils the upload.
    if (address->at != upload.received) {
      window->uploads.erase(address->id);
      logger()->warn("refused a malformed bridge message: an upload part out of order");
      return answer_upload(request, false, "invalid message");
    }
    GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
    const bool read = !body || read_body(body, upload, address->size);
    if (body) g_object_unref(body);
    if (!read) {
      window->uploads.erase(address->id);
      logger()->warn("an upload part could not be read");
      return answer_upload(request, false, "invalid message");
    }
    answer_upload(request, true, nullptr);
  } catch (const std::exception& e) {
    logger()->error("upload request failed: {}", e.what());
    answer_upload(request, false, "internal error");
  }
}

void set_invoke_handler(InvokeHandler handler) { invoke_handler_slot() = std::move(handler); }

void install_bridge(ShellWindow& window) {
  // Connect before registering so no message is lost.
  auto* label = new std::string(window.label);
  g_signal_connect_data(window.content, "script-message-with-reply-received::orvu", G_CALLBACK(message_cb), label,
                        [](gpointer p, GClosure*) { delete static_cast<std::string*>(p); }, GConnectFlags(0));
  webkit_user_content_manager_register_script_message_handler_with_reply(window.content, kBridgeHandler, nullptr);

  const std::string source = bridge::injected_script(window.label, window.bridge_token, page_origin());
  const std::string pattern = page_url_pattern();
  const char* allow[] = {pattern.c_str(), nullptr};
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(window.content, script);
  webkit_user_script_unref(script);
}

}  // namespace notes_desktop_lib::platform
