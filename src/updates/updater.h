#pragma once
// The update component: reads the release feed, and downloads, verifies and installs the
// offered package for this installation. Nothing downloaded is made executable, run or
// installed before its minisign signature has been checked against the configured key.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "error/result.h"
#include "updates/feed.h"
#include "updates/http.h"
#include "updates/install.h"
#include "updates/minisign.h"

namespace notes_desktop_lib::updates {

/// The manifest's "updater" plugin settings.
struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string pubkey;  // one base64 line: the minisign public key file
  bool require_signed_version = false;
};

/// Reads the "updater" settings object; the error says which member is wrong.
Result<UpdaterSettings, std::string> read_updater_settings(const nlohmann::json& updater);

/// A newer release that fits this installation.
struct Offer {
  std::string version;
  std::string notes;
  Package package;
};

class Updater {
 public:
  /// Fails when the settings cannot work: no https endpoint, or a key that is not a minisign key.
  static Result<Updater, std::string> build(const UpdaterSettings& settings, HttpOptions http, InstallTarget target);

  /// Reads the feed (endpoints in order, the first that answers wins) and answers the offered
  /// release when it is newer than `running_version`, none when it is not.
  Result<std::optional<Offer>, std::string> check(const std::string& running_version) const;

  /// Downloads the offered package beside its destination, checks its signature (and, when
  /// required, the version it was signed for), then installs it.
  Result<void, std::string> download_and_install(const Offer& offer) const;

  const InstallTarget& target() const { return target_; }

 private:
  Updater(UpdaterSettings settings, PublicKey key, HttpOptions http, InstallTarget target)
      : settings_(std::move(settings)), key_(key), http_(std::move(http)), target_(std::move(target)) {}
  UpdaterSettings settings_;
  PublicKey key_;
  HttpOptions http_;
  InstallTarget target_;
};

}  // namespace notes_desktop_lib::updates
