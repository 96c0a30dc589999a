/*
 * Drives link routing through a Harness whose router has a real inbox but records emits and focus
 * calls instead of touching windows. The first tests feed split URLs to handle_deep_links and
 * compare the queue, the emitted JSON and the log text. Later ones start further out, from a raw
 * event payload or a second launch's arguments, and the latter pass through the real platform
 * component. Whether take_pending has already run decides if a link is queued or emitted.
 */
#include "lib/deep_links.h"

#include <gtest/gtest.h>

#include "platform/deep_link_component.h"
#include "platform/events.h"
#include "platform/log_recorder.h"

namespace notes_desktop_lib::deep_link {
namespace {

struct Emitted {
  std::string event;
  std::string payload;
};

// A router over a real inbox that records what the application is asked to do.
struct Harness {
  DeepLinkInbox inbox;
  std::vector<Emitted> emitted;
  std::optional<bool> visible = true;
  // Makes emit return an error before it records anything, so emitted stays empty while this is
  // set.
  bool emit_fails = false;
  int focused = 0;
  platform::log::Recorder log;

  // The functions point back to this Harness, so a change to visible or emit_fails takes effect
  // even in a router made earlier, and the Harness must outlive every router it hands out.
  Router router() {
    Router r;
    r.schemes = {"orvu"};
    r.inbox = &inbox;
    r.emit = [this](std::string_view event, const nlohmann::ordered_json& payload) -> Result<void, std::string> {
      if (emit_fails) return Err(std::string("no window listens"));
      emitted.push_back({std::string(event), payload.dump()});
      return Ok{};
    };
    r.main_window_visible = [this] { return visible; };
    r.focus_main_window = [this] { ++focused; };
    return r;
  }
  void urls(std::initializer_list<const char*> texts) {
    std::vector<UrlParts> parts;
    // The result is dereferenced unchecked: each text must split as a URL, even one that routing
    // is meant to reject.
    for (const char* t : texts) parts.push_back(*split_url(t));
    handle_deep_links(router(), parts);
  }
};

TEST(HandleDeepLinks, QueuesBeforeTheDrainAndEmitsAfterWithTheirLogLines) {
  Harness h;
  h.urls({"orvu://note/n1", "orvu://tag/a/b", "orvu://auth/callback?code=SECRETCODE&state=st"});
  EXPECT_TRUE(h.emitted.empty());
  EXPECT_EQ(h.focused, 1);
  // Taking the queue returns the three links in arrival order and also switches the inbox over:
  // the note sent next is emitted instead of queued.
  auto drained = h.inbox.take_pending();
  ASSERT_EQ(drained.size(), 3u);
  // The queued link keeps its code, which the page needs, while the log assertions below require
  // that the code never shows there. The URL has no iss, hence nullopt.
  EXPECT_EQ(drained[2], DeepLink(AuthCallback{"SECRETCODE", "st", std::nullopt}));

  h.urls({"orvu://note/n2"});
  ASSERT_EQ(h.emitted.size(), 1u);
  EXPECT_EQ(h.emitted[0].event, "deep-link-received");
  EXPECT_EQ(h.emitted[0].payload, R"({"kind":"openNote","noteId":"n2"})");

  const std::string log = h.log.text();
  EXPECT_NE(log.find("INFO [notes_desktop_lib] deep link: OpenNote { note_id: \"n1\" }"), std::string::npos) << log;
  EXPECT_NE(log.find("INFO [notes_desktop_lib] deep link: OpenTag { tag: \"a/b\" }"), std::string::npos) << log;
  EXPECT_NE(log.find("INFO [notes_desktop_lib] deep link: AuthCallback { state: \"st\", iss: None }"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("SECRETCODE"), std::string::npos) << log;
}

TEST(HandleDeepLinks, OauthErrorIsEmittedAtOnceEvenBeforeTheDrain) {
  Harness h;
  h.urls({"orvu://auth/callback?error=access_denied&state=s1"});
  ASSERT_EQ(h.emitted.size(), 1u);
  EXPECT_EQ(h.emitted[0].event, "auth-callback-failed");
  // Absent fields appear as null instead of being left out, and the comparison is on text, so key
  // order counts as well.
  EXPECT_EQ(h.emitted[0].payload, R"({"error":"access_denied","errorDescription":null,"state":"s1","iss":null})");
  EXPECT_TRUE(h.inbox.take_pending().empty());
  EXPECT_NE(h.log.text().find("INFO [notes_desktop_lib] sign-in returned an oauth error: access_denied"),
            std::string::npos);
}

TEST(HandleDeepLinks, RejectedLinksAreLoggedWithoutTheLink) {
  Harness h;
  // The first link fails on its note id, a.b. The second has a hyphen in its error value, so it
  // does not count as a sign-in failure, unlike access_denied above, and falls through to the
  // warning about the missing code.
  h.urls({"orvu://note/a.b?private=1", "orvu://auth/callback?error=access-denied"});
  EXPECT_TRUE(h.emitted.empty());
  EXPECT_TRUE(h.inbox.take_pending().empty());
  const std::string log = h.log.text();
  EXPECT_NE(log.find("WARN [notes_desktop_lib] ignored deep link: invalid parameter `noteId`"), std::string::npos);
  EXPECT_NE(log.find("WARN [notes_desktop_lib] ignored deep link: invalid parameter `code`"), std::string::npos);
  EXPECT_EQ(log.find("private"), std::string::npos) << log;
  EXPECT_EQ(log.find("access-denied"), std::string::npos) << log;
  EXPECT_EQ(h.focused, 1);  // the focus rule holds even when every link was rejected
}

TEST(HandleDeepLinks, EmitFailuresAreWarnings) {
  Harness h;
  (void)h.inbox.take_pending();
  // The drain above has to come first, or the note would be queued and its emit never tried. The
  // sign-in failure would be emitted either way.
  h.emit_fails = true;
  h.urls({"orvu://note/n1", "orvu://auth/callback?error=x"});
  const std::string log = h.log.text();
  EXPECT_NE(log.find("WARN [notes_desktop_lib] could not emit deep link: no window listens"), std::string::npos);
  EXPECT_NE(log.find("WARN [notes_desktop_lib] could not emit auth failure: no window listens"), std::string::npos);
}

TEST(HandleDeepLinks, FocusOnlyAVisibleMainWindow) {
  struct Case {
    const char* name;
    std::optional<bool> visible;
    int focused;
  };
  const Case cases[] = {{"visible", true, 1}, {"hidden", false, 0}, {"missing or cannot tell", std::nullopt, 0}};
  for (const auto& c : cases) {
    Harness h;
    h.visible = c.visible;
    // No URLs at all: the focus step runs after the loop regardless, so the count depends on
    // visibility alone.
    h.urls({});
    EXPECT_EQ(h.focused, c.focused) << c.name;
  }
}

TEST(NewUrlEvent, PayloadMustBeAnArrayOfUrls) {
  struct Case {
    const char* payload;
    std::size_t queued;
    bool routed;  // the focus rule ran
  };
  // The empty array is the borderline case: it queues nothing yet counts as routed, so the window
  // is focused. In the mixed arrays the valid first link must not be queued either, since one bad
  // item drops the batch.
  const Case cases[] = {
      {R"(["orvu://note/a","orvu://tag/b"])", 2, true},
      {R"([])", 0, true},
      {R"("orvu://note/a")", 0, false},
      {R"(["orvu://note/a", 3])", 0, false},
      {R"(["orvu://note/a", "not a url"])", 0, false},
      {R"({"url":"orvu://note/a"})", 0, false},
      {R"([)", 0, false},
  };
  for (const auto& c : cases) {
    Harness h;
    on_new_url_event(h.router(), c.payload);
    EXPECT_EQ(h.inbox.take_pending().size(), c.queued) << c.payload;
    EXPECT_EQ(h.focused, c.routed ? 1 : 0) << c.payload;
    // Dropped payloads must leave the log empty; routed ones are exempt because each delivered
    // link writes an info line.
    if (!c.routed) {
      EXPECT_TRUE(h.log.lines().empty()) << c.payload;
    }
  }
}

// A second launch's arguments take the application's own path: the deep-link component reports
// the link through "deep-link://new-url", where the setup step's subscription routes it.
TEST(SecondInstance, RoutesOneLinkArgumentThroughTheComponentAndAlwaysFocuses) {
  // The component has to be initialised with the scheme before any arguments are handed over, as
  // it is what recognises the link among them.
  ASSERT_TRUE(platform::deep_link_component({"orvu"}).init().ok());
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::size_t queued;
  };
  // A link counts only as the single argument after the program name: two valid links together
  // give 0, not 2. The scheme is matched without regard to case.
  const Case cases[] = {
      {"one link", {"orvu", "orvu://note/abc"}, 1},
      {"one link, scheme in capitals", {"orvu", "ORVU://note/abc"}, 1},
      {"one sign-in answer", {"orvu", "orvu://auth/callback?code=c&state=s"}, 1},
      {"no arguments", {"orvu"}, 0},
      {"two arguments", {"orvu", "orvu://note/a", "orvu://note/b"}, 0},
      {"a file name", {"orvu", "notes.md"}, 0},
      {"another scheme", {"orvu", "https://example.com/"}, 0},
  };
  for (const auto& c : cases) {
    Harness h;
    h.visible = false;  // brought forward even when hidden
    std::vector<std::string> payloads;
    // Records the raw event beside the routing subscription, so a failing case shows whether the
    // component stayed silent or the router dropped the link.
    const auto recorder = platform::listen_any("deep-link://new-url", [&](std::string_view p) {
      payloads.emplace_back(p);
    });
    const auto subscription = listen_for_new_urls(h.router());
    int focused_by_handler = 0;
    on_second_instance(c.args, "/home/someone", [&] { ++focused_by_handler; });
    // Both listeners refer to locals of this iteration, the Harness and payloads, so they are
    // removed before those go out of scope and before the next case raises the event.
    platform::unlisten(subscription);
    platform::unlisten(recorder);
    EXPECT_EQ(payloads.size(), c.queued) << c.name;
    EXPECT_EQ(h.inbox.take_pending().size(), c.queued) << c.name;
    EXPECT_EQ(focused_by_handler, 1) << c.name;
    EXPECT_EQ(h.focused, 0) << c.name;  // routing itself leaves a hidden window alone
  }
}

TEST(SecondInstance, TheComponentReportsTheLinkAsAnArrayOfOneUrl) {
  ASSERT_TRUE(platform::deep_link_component({"orvu"}).init().ok());
  std::vector<std::string> payloads;
  const auto id = platform::listen_any("deep-link://new-url", [&](std::string_view p) { payloads.emplace_back(p); });
  // The empty function stands for no focus handler and is skipped by the test in
  // on_second_instance. No router is subscribed here, so the payload is seen just as the component
  // sends it, with ORVU turned into orvu.
  on_second_instance({"orvu", "ORVU://note/abc"}, "/", {});
  platform::unlisten(id);
  EXPECT_EQ(payloads, std::vector<std::string>{R"(["orvu://note/abc"])"});
}

}  // namespace
}  // namespace notes_desktop_lib::deep_link
