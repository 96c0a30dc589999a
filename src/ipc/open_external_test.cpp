/*
 * Runs open_external_url from end to end over a table of links and server addresses, with the
 * desktop's opener replaced. The recorder and the settings are built anew for each row, so an
 * opened URL belongs to that row. A second test makes the opener itself fail, which covers the
 * path after the checks.
 */
#include "ipc/open_external.h"

#include "error/await_reply.h"

#include <gtest/gtest.h>

#include "platform/log_recorder.h"
#include "platform/url_opener.h"

namespace notes_desktop_lib::ipc {
namespace {

using error::IpcError;

// Must match the text in check_external_url exactly, since the errors are compared whole.
constexpr const char* kHttpsOnly = "only https links can be opened (plain http only for localhost or the configured server)";

// The server text must parse, because the result is dereferenced at once.
config::SettingsStore store_for(const char* server) {
  return config::SettingsStore(*platform::url::parse(server), config::Settings{}, "/nonexistent/settings.json");
}

// The desktop's opener replaced by a recorder; the checks before it run for real.
struct OpenerRecorder {
  std::vector<std::string> opened;
  bool fails = false;
  OpenerRecorder() {
    platform::set_url_opener([this](const std::string& u) -> Result<void, platform::FrameworkError> {
      // Returns before recording, so a failed opening leaves the list empty.
      if (fails) return Err(platform::FrameworkError{"Opener(\"no handler for https\")"});
      opened.push_back(u);
      return Ok{};
    });
  }
  // The installed lambda holds a pointer to this object, so it has to be taken out before the
  // object goes.
  ~OpenerRecorder() { platform::set_url_opener({}); }
};

TEST(OpenExternal, AllowedAndRefusedLinks) {
  struct Case {
    const char* name;
    const char* server;
    std::string url;
    std::string expected;  // what the opener received, or the error message
  };
  // The prefix is 20 bytes long, so 8192 - 20 letters bring the link to exactly 8192, the longest
  // accepted. The next row adds one letter and is refused.
  const std::string long_url = "https://example.com/" + std::string(8192 - 20, 'a');
  // In the normalising row the spaces go, scheme and host become lower case, the default port 443
  // is dropped and x/../y shrinks to y. The mail and file links are refused for their missing
  // host, as that check precedes the scheme; ftp and javascript links have a host and so reach the
  // last check.
  const Case cases[] = {
      {"https anywhere", "https://api.orvunotes.app/", "https://example.com/a?b#c", "https://example.com/a?b#c"},
      {"normalised before opening", "https://api.orvunotes.app/", "  HTTPS://Example.COM:443/x/../y ",
       "https://example.com/y"},
      {"8192 bytes", "https://api.orvunotes.app/", long_url, long_url},
      {"8193 bytes refused before parsing", "https://api.orvunotes.app/", long_url + "a",
       "the url is longer than 8 KiB"},
      {"8193 bytes of spaces", "https://api.orvunotes.app/", std::string(8193, ' '), "the url is longer than 8 KiB"},
      {"not a url", "https://api.orvunotes.app/", "example.com", "not a valid url"},
      {"bad port", "https://api.orvunotes.app/", "https://example.com:99999/", "not a valid url"},
      {"mail link", "https://api.orvunotes.app/", "mailto:someone@example.com", "the url has no host"},
      {"file link", "https://api.orvunotes.app/", "file:///etc/passwd", "the url has no host"},
      {"user name", "https://api.orvunotes.app/", "https://user@example.com/", "the url must not contain a username or password"},
      {"only a password", "https://api.orvunotes.app/", "https://:secret@example.com/",
       "the url must not contain a username or password"},
      {"http localhost in capitals with a port", "https://api.orvunotes.app/", "http://LOCALHOST:5173/cb",
       "http://localhost:5173/cb"},
      {"http 127.x.x.x", "https://api.orvunotes.app/", "http://127.8.9.10/", "http://127.8.9.10/"},
      {"http IPv6 loopback", "https://api.orvunotes.app/", "http://[::1]:8080/", "http://[::1]:8080/"},
      {"http other host", "https://api.orvunotes.app/", "http://example.com/", kHttpsOnly},
      {"http 128.0.0.1", "https://api.orvunotes.app/", "http://128.0.0.1/", kHttpsOnly},
      {"http localhost lookalike", "https://api.orvunotes.app/", "http://localhost.example.com/", kHttpsOnly},
      {"http to the https server's host", "https://api.orvunotes.app/", "http://api.orvunotes.app/", kHttpsOnly},
      {"http configured server", "http://notes.lan:8080/base", "http://NOTES.lan:8080/note/1", "http://notes.lan:8080/note/1"},
      {"http configured server, other port", "http://notes.lan:8080/", "http://notes.lan:8081/", kHttpsOnly},
      {"http configured server on the default port", "http://notes.lan/", "http://notes.lan:80/x", "http://notes.lan/x"},
      {"ftp", "https://api.orvunotes.app/", "ftp://example.com/file", kHttpsOnly},
      {"javascript", "https://api.orvunotes.app/", "javascript://example.com/%0Aalert(1)", kHttpsOnly},
  };
  for (const auto& c : cases) {
    OpenerRecorder opener;
    auto settings = store_for(c.server);
    auto r = error::await_reply<void>([&](auto reply) { open_external_url(settings, c.url, reply); });
    // No row says which outcome it wants, yet a wrong one still fails: a link let through by
    // mistake has its URL compared with an error message, and a link refused by mistake has its
    // error compared with a URL.
    if (r.ok()) {
      // Has to stop the test on failure, because the next line reads the first element.
      ASSERT_EQ(opener.opened.size(), 1u) << c.name;
      EXPECT_EQ(opener.opened[0], c.expected) << c.name;
    } else {
      EXPECT_TRUE(opener.opened.empty()) << c.name;
      EXPECT_EQ(r.error(), IpcError::invalid_input(c.expected)) << c.name;
    }
  }
}

// The link passes the checks, so the failure can only come from the opener. The answer is a fixed
// text, and the opener's own detail is expected in the log.
TEST(OpenExternal, OpenerFailureIsLoggedAndInternal) {
  OpenerRecorder opener;
  opener.fails = true;
  platform::log::Recorder log;
  auto settings = store_for("https://api.orvunotes.app/");
  auto r = error::await_reply<void>([&](auto reply) { open_external_url(settings, "https://example.com/", reply); });
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), IpcError::internal("could not open the system browser"));
  // Searched for instead of compared whole, so the match does not depend on what surrounds it in
  // the log.
  EXPECT_NE(log.text().find("WARN [notes_desktop_lib::ipc] could not open an external url: Opener(\"no handler for https\")"),
            std::string::npos)
      << log.text();
}

}  // namespace
}  // namespace notes_desktop_lib::ipc
