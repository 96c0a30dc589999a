#pragma once
// The self-update component of the running application: the update settings of the manifest,
// the async runtime, the native message boxes and the restart, put together for the check run.
#include <memory>
#include <optional>
#include <string>

#include "error/result.h"
#include "platform/context.h"
#include "updates/update_check.h"

namespace notes_desktop_lib::updates {

/// What the setup step registers and the menu's "Check for Updates…" uses.
struct UpdateService {
  std::shared_ptr<const UpdateHost> host;
  std::shared_ptr<UpdateGate> gate;
};

/// Builds the update host from the context's "updater" settings (request timeout 30 seconds,
/// certificates checked against the system store). Fails when the settings cannot work: no
/// https feed address, or a public key that is not a minisign key. How this installation is
/// updated is found out at each check, so a check on an unpackaged build fails and logs.
Result<std::shared_ptr<const UpdateHost>, std::string> make_update_host(const platform::Context& context);

/// Registers the service once; a gate registered before is kept. Any thread.
void register_update_service(std::shared_ptr<const UpdateHost> host);

/// The registered service, none when self-update is off. Any thread.
std::optional<UpdateService> update_service();

}  // namespace notes_desktop_lib::updates
