// One libFuzzer executable for every fuzz target of the shell; ORVU_FUZZ_TARGET names the one
// to run. The targets live beside their modules as *_fuzz.cpp.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace orvu_fuzz {
// Each target has the signature of LLVMFuzzerTestOneInput, so its result can be passed straight
// on.
int deep_link(const std::uint8_t* data, std::size_t size);
int url(const std::uint8_t* data, std::size_t size);
int settings_reader(const std::uint8_t* data, std::size_t size);
int bridge_message(const std::uint8_t* data, std::size_t size);
int menu_shortcuts(const std::uint8_t* data, std::size_t size);
int window_state(const std::uint8_t* data, std::size_t size);
}  // namespace orvu_fuzz

namespace {

struct Target {
  const char* name;
  int (*run)(const std::uint8_t*, std::size_t);
};

// A new target needs a declaration above and a row here. The name is compared exactly, including
// case, with the environment variable.
const Target kTargets[] = {
    {"deep_link", orvu_fuzz::deep_link},
    {"url", orvu_fuzz::url},
    {"settings_reader", orvu_fuzz::settings_reader},
    {"bridge_message", orvu_fuzz::bridge_message},
    {"menu_shortcuts", orvu_fuzz::menu_shortcuts},
    {"window_state", orvu_fuzz::window_state},
};

// Set once, before the first input, and read on each run.
int (*selected)(const std::uint8_t*, std::size_t) = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* name = std::getenv("ORVU_FUZZ_TARGET");
  for (const auto& target : kTargets) {
    if (name && std::strcmp(name, target.name) == 0) selected = target.run;
  }
  // Reached for an unset variable as well as an unknown name. Exiting here keeps the null pointer
  // from being called.
  if (!selected) {
    std::fprintf(stderr, "ORVU_FUZZ_TARGET must name one of:");
    for (const auto& target : kTargets) std::fprintf(stderr, " %s", target.name);
    std::fprintf(stderr, "\n");
    std::exit(2);
  }
  return 0;
}

// libFuzzer calls LLVMFuzzerInitialize first, so selected points to a target by now.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { return selected(data, size); }
