#include "platform/page_origin.h"

#include <gtest/gtest.h>

namespace notes_desktop_lib::platform {
namespace {

// The development server gets the bridge: only this machine's servers are accepted.
TEST(DevServer, AcceptsOnlyLoopbackServers) {
  struct Case {
    const char* name;
    const char* address;
    const char* origin;  // or the start of the error
    const char* entry;
    const char* pattern;
  };
  static const Case cases[] = {
      {"the manifest's address", "http://localhost:1420/", "http://localhost:1420", "http://localhost:1420/", "http://localhost/*"},
      {"upper case, no path", "HTTP://LocalHost:1420", "http://localhost:1420", "http://localhost:1420/", "http://localhost/*"},
      {"IPv4 loopback with a path", "http://127.0.0.1:5173/app/", "http://127.0.0.1:5173", "http://127.0.0.1:5173/app/", "http://127.0.0.1/*"},
      {"anywhere in 127/8", "http://127.1.2.3:9/", "http://127.1.2.3:9", "http://127.1.2.3:9/", "http://127.1.2.3/*"},
      {"IPv6 loopback over https", "https://[::1]:8443/", "https://[::1]:8443", "https://[::1]:8443/", "https://[::1]/*"},
      {"default port", "http://localhost/", "http://localhost", "http://localhost/", "http://localhost/*"},
      {"another host", "http://example.com:1420/", "error: ", "", ""},
      {"a name that only starts with localhost", "http://localhost.example.com:1420/", "error: ", "", ""},
      {"an address beside loopback", "http://128.0.0.1:1420/", "error: ", "", ""},
      {"IPv4-mapped is not ::1", "http://[::ffff:127.0.0.1]:1420/", "error: ", "", ""},
      {"credentials that hide the host", "http://localhost:1420@example.com/", "error: ", "", ""},
      {"credentials on loopback", "http://user:pw@localhost:1420/", "error: ", "", ""},
      {"a query", "http://localhost:1420/?x=1", "error: ", "", ""},
      {"another scheme", "ws://localhost:1420/", "error: ", "", ""},
      {"not a URL", "localhost:1420", "error: ", "", ""},
      {"empty", "", "error: ", "", ""},
  };
  for (const Case& c : cases) {
    auto server = parse_dev_server(c.address);
    if (std::string_view(c.origin).starts_with("error: ")) {
      ASSERT_FALSE(server.ok()) << c.name;
      EXPECT_NE(server.error().find("development server address"), std::string::npos) << c.name;
      continue;
    }
    ASSERT_TRUE(server.ok()) << c.name << ": " << server.error();
    EXPECT_EQ(server->origin, c.origin) << c.name;
    EXPECT_EQ(server->entry_url, c.entry) << c.name;
    EXPECT_EQ(server->url_pattern, c.pattern) << c.name;
  }
}

TEST(DevServer, OriginMatchIsExact) {
  struct Case {
    const char* name;
    const char* uri;
    bool same;
  };
  static const Case cases[] = {
      {"the entry page", "http://localhost:1420/", true},
      {"a deeper page", "http://localhost:1420/settings/x?y#z", true},
      {"written in other letters", "HTTP://LOCALHOST:1420/", true},
      {"a longer port", "http://localhost:14200/", false},
      {"another port", "http://localhost:1421/", false},
      {"no port", "http://localhost/", false},
      {"the same server under its address", "http://127.0.0.1:1420/", false},
      {"https", "https://localhost:1420/", false},
      {"the origin as credentials", "http://localhost:1420@example.com/", false},
      {"a longer host", "http://localhost.example.com:1420/", false},
      {"the application scheme", "orvu-app://localhost/index.html", false},
      {"not a URL", "localhost:1420", false},
      {"about:blank", "about:blank", false},
  };
  for (const Case& c : cases) EXPECT_EQ(has_origin(c.uri, "http://localhost:1420"), c.same) << c.name;
}

TEST(DevServer, WindowsLoadTheEntryAddressForTheEntryPage) {
  const DevServer server{"http://localhost:1420", "http://localhost:1420/", "http://localhost/*"};
  EXPECT_EQ(dev_page_url(server, "index.html"), "http://localhost:1420/");
  EXPECT_EQ(dev_page_url(server, "/index.html"), "http://localhost:1420/");
  EXPECT_EQ(dev_page_url(server, ""), "http://localhost:1420/");
  EXPECT_EQ(dev_page_url(server, "guide/"), "http://localhost:1420/guide/");
}

// No development server is set in this test process: the release rules hold.
TEST(PageOrigin, ReleaseBuildServesTheApplicationScheme) {
  ASSERT_FALSE(dev_server());
  EXPECT_EQ(page_origin(), "orvu-app://localhost");
  EXPECT_EQ(page_url_pattern(), "orvu-app://localhost/*");
  EXPECT_EQ(page_url("index.html"), "orvu-app://localhost/index.html");
  EXPECT_EQ(page_url("/guide/"), "orvu-app://localhost/guide/");
  EXPECT_TRUE(is_page_uri("orvu-app://localhost/index.html"));
  EXPECT_TRUE(is_page_uri("orvu-app://localhost"));
  EXPECT_FALSE(is_page_uri("orvu-app://localhost.evil/"));
  EXPECT_FALSE(is_page_uri("http://localhost:1420/"));
}

}  // namespace
}  // namespace notes_desktop_lib::platform
