// Reads a JSON array of input texts from the file named by argv[1] and writes, for each, the
// parse result as a JSON object on stdout: {"ok":false} or {"ok":true,"href",...}.
#include <fstream>
#include <iostream>

#include <nlohmann/json.hpp>

#include "platform/url.h"

namespace url = notes_desktop_lib::platform::url;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: orvu_url_oracle_driver INPUTS.json\n";
    return 2;
  }
  std::ifstream file(argv[1]);
  nlohmann::json inputs = nlohmann::json::parse(file);
  nlohmann::json results = nlohmann::json::array();
  for (const auto& input : inputs) {
    auto parsed = url::parse(input.get<std::string>());
    if (!parsed) {
      results.push_back({{"ok", false}, {"error", url::to_string(parsed.error())}});
      continue;
    }
    results.push_back({{"ok", true},
                       {"href", parsed->href()},
                       {"protocol", parsed->protocol()},
                       {"username", parsed->username},
                       {"password", parsed->password},
                       {"hostname", parsed->hostname()},
                       {"port", parsed->port_text()},
                       {"pathname", parsed->pathname()},
                       {"search", parsed->search()},
                       {"hash", parsed->hash()}});
  }
  std::cout << results.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  return 0;
}
