#include "platform/engine_tuning.h"

#include <cstdlib>

namespace notes_desktop_lib::platform {
namespace {

struct Variable {
  const char* name;
  const char* value;
};

// JavaScriptCore times its idle full collection by how much it expects to reclaim, at 0.0003125
// per MiB by default. A start with many notes leaves some 20 MiB of its start-up work in the old
// generation, which at that pace often stayed for more than ten seconds of idle; at ten times it
// goes within seconds of the work, for one more concurrent full collection.
constexpr Variable kVariables[] = {
    {"JSC_percentCPUPerMBForFullTimer", "0.003125"},
};

std::vector<std::string>& set_names() {
  static std::vector<std::string> names;
  return names;
}

}  // namespace

void tune_web_engine() {
  for (const auto& variable : kVariables) {
    if (std::getenv(variable.name)) continue;
    if (setenv(variable.name, variable.value, 0) == 0) set_names().emplace_back(variable.name);
  }
}

const std::vector<std::string>& engine_tuning_set() { return set_names(); }

}  // namespace notes_desktop_lib::platform
