/*
 * Turns the updater's JSON settings into a working Updater, asks the configured feeds for a newer
 * release, and downloads, verifies and installs it. Data runs from read_updater_settings through
 * build, which refuses settings it cannot work with, to check, whose Offer is what
 * download_and_install takes. Failures travel back as text in a Result. In check, an empty
 * optional is a success that means there is nothing newer.
 */
#include "updates/updater.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace notes_desktop_lib::updates {

Result<UpdaterSettings, std::string> read_updater_settings(const nlohmann::json& updater) {
  if (!updater.is_object()) return Err(std::string("the updater settings are not an object"));
  UpdaterSettings settings;
  if (auto it = updater.find("endpoints"); it != updater.end()) {
    if (!it->is_array()) return Err(std::string("the updater's \"endpoints\" is not a list"));
    for (const auto& e : *it) {
      if (!e.is_string()) return Err(std::string("the updater's \"endpoints\" holds something other than text"));
      settings.endpoints.push_back(e.get<std::string>());
    }
  }
  // A missing or non-text key is no error at this point: pubkey stays empty and is left for
  // parse_public_key to judge in build.
  if (auto it = updater.find("pubkey"); it != updater.end() && it->is_string()) settings.pubkey = it->get<std::string>();
  if (auto it = updater.find("requireSignedVersion"); it != updater.end()) {
    if (!it->is_boolean()) return Err(std::string("the updater's \"requireSignedVersion\" is not a boolean"));
    settings.require_signed_version = it->get<bool>();
  }
  return settings;
}

Result<Updater, std::string> Updater::build(const UpdaterSettings& settings, HttpOptions http, InstallTarget target) {
  if (settings.endpoints.empty()) return Err(std::string("no update feed address is configured"));
  for (const auto& e : settings.endpoints)
    if (!e.starts_with("https://")) return Err("the update feed address is not https: " + e);
  auto key = parse_public_key(settings.pubkey);
  if (!key) return Err(key.error());
  return Updater(settings, *key, std::move(http), std::move(target));
}

Result<std::optional<Offer>, std::string> Updater::check(const std::string& running_version) const {
  auto running = parse_semver(running_version);
  if (!running) return Err("the running version is " + running.error());
  std::string last_error;
  for (const auto& endpoint : settings_.endpoints) {
    auto body = fetch_feed(endpoint, http_);
    if (!body) {
      // Overwritten on each failed fetch, so when no endpoint answers the caller sees the last
      // one's error. build has ruled out an empty list.
      last_error = body.error();
      continue;
    }
    auto release = parse_feed(*body);
    // Falling back to the next endpoint covers failed fetches. A feed that arrives but cannot be
    // parsed ends the check.
    if (!release) return Err(release.error());
    // Tested before the package lookup, so a feed without a package of this kind is an error only
    // for a newer release. Running 1.5.0 against a feed at 1.5.0 compares equal and gives none.
    if (compare(release->parsed_version, *running) != std::strong_ordering::greater) return std::optional<Offer>();
    auto package = release->packages.find(target_.kind);
    if (package == release->packages.end())
      return Err(fmt::format("the update feed offers no {} package of version {}", package_kind_name(target_.kind),
                             release->version));
    return std::optional<Offer>(Offer{release->version, release->notes, package->second});
  }
  return Err(last_error);
}

Result<void, std::string> Updater::download_and_install(const Offer& offer) const {
  // Parsed first so that a malformed signature fails before anything is staged or transferred.
  auto signature = parse_signature(offer.package.signature);
  if (!signature) return Err(signature.error());

  auto staged = StagedPackage::create(target_);
  if (!staged) return Err(staged.error());
  FileHasher hasher;
  std::string write_error;
  auto downloaded = download(offer.package.url, http_, [&](std::span<const std::uint8_t> bytes) {
    hasher.update(bytes);
    while (!bytes.empty()) {
      auto n = write(staged->fd(), bytes.data(), bytes.size());
      // write may take part of the chunk: if 1000 of 4096 bytes go out, the loop comes round with
      // the remaining 3096. An interrupted call is repeated with the same bytes.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        write_error = std::strerror(errno);
        return false;
      }
      bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return true;
  });
  // Looked at before the download's own result, so a full disk is reported by its cause.
  if (!write_error.empty()) return Err("could not write the update file: " + write_error);
  if (!downloaded) return Err(downloaded.error());

  auto hash = hasher.finish();
  if (auto verified = verify(key_, *signature, hash); !verified) return Err(verified.error());
  if (settings_.require_signed_version) {
    auto signed_for = signed_version(signature->trusted_comment);
    if (!signed_for)
      return Err(std::string(
          "The update signature does not specify the version it was signed for, which `requireSignedVersion` "
          "requires. Re-sign and re-publish this release, or disable `requireSignedVersion`."));
    // An exact text comparison, not semver precedence: 1.5.0 and v1.5.0 would count as different.
    if (*signed_for != offer.version)
      return Err(fmt::format(
          "The update was signed for version {} but the update endpoint announced version {}. The endpoint "
          "response may have been tampered with to force installing a different release.",
          *signed_for, offer.version));
  }
  return staged->install(target_);
}

}  // namespace notes_desktop_lib::updates
