/*
 * Takes an EventRegistry through its stages: registering, mounting, emitting and failing. Each
 * test builds its own registry instead of using the shared one from events(), so no name or
 * emitter carries over between tests.
 */
#include "ipc/events.h"

#include <gtest/gtest.h>

namespace notes_desktop_lib::ipc {
namespace {

using platform::Json;

TEST(EventRegistry, RegistersTheFourEventsInOrder) {
  EventRegistry registry;
  register_events(registry);
  EXPECT_EQ(registry.names(), (std::vector<std::string>{"deep-link-received", "menu-action-triggered",
                                                       "app-info-changed", "auth-callback-failed"}));
}

// EXPECT_DEATH runs the statement in a child process and matches the pattern against its stderr,
// so the abort does not end the test run.
TEST(EventRegistryDeathTest, SecondRegistrationStopsTheProcess) {
  EventRegistry registry;
  register_events(registry);
  EXPECT_DEATH(registry.register_event("app-info-changed"),
               "Another event with name app-info-changed is already registered!");
}

TEST(EventRegistry, EmitsThroughTheMountedEmitter) {
  EventRegistry registry;
  register_events(registry);
  // The name is registered by now, so this failure comes from the empty emitter.
  EXPECT_FALSE(registry.emit(MenuActionTriggered{menu::MenuAction::Find}).ok()) << "not mounted yet";

  std::vector<std::pair<std::string, std::string>> sent;
  registry.mount([&](std::string_view name, const Json& payload) -> Result<void, std::string> {
    sent.emplace_back(name, payload.dump());
    return Ok{};
  });
  ASSERT_TRUE(registry.emit(MenuActionTriggered{menu::MenuAction::Find}).ok());
  // Payload text that looks like script stays data: it is encoded, never pasted.
  ASSERT_TRUE(registry.emit(DeepLinkReceived{deep_link::OpenTag{"\");alert(1);//"}}).ok());
  EXPECT_EQ(sent, (std::vector<std::pair<std::string, std::string>>{
                      {"menu-action-triggered", R"("find")"},
                      {"deep-link-received", R"({"kind":"openTag","tag":"\");alert(1);//"})"}}));

  auto unknown = registry.emit("orvu-relay", Json::object());
  ASSERT_FALSE(unknown.ok());
  // Still the two earlier entries: the name check refuses the event before the emitter is called.
  EXPECT_EQ(sent.size(), 2u);
}

// The emitter is mounted and gets called, but reports an error. emit must hand that text back
// unchanged, with nothing added.
TEST(EventRegistry, AFailedEmissionIsReturnedToTheEmitter) {
  EventRegistry registry;
  register_events(registry);
  registry.mount([](std::string_view, const Json&) -> Result<void, std::string> {
    return Err(std::string("the main window is gone"));
  });
  auto result = registry.emit(AppInfoChanged{});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "the main window is gone");
}

}  // namespace
}  // namespace notes_desktop_lib::ipc
