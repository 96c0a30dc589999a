#pragma once
// The release feed: one JSON document at the feed address describing the latest release.
//
//   {
//     "version": "1.5.0",
//     "notes": "What changed…",
//     "pub_date": "2026-12-01T12:00:00Z",
//     "packages": {
//       "appimage": {"url": "https://…/Orvu_1.5.0_x86_64.AppImage", "signature": "<base64 of the .minisig file>"},
//       "deb":      {"url": "https://…/orvu_1.5.0_amd64.deb", "signature": "…"},
//       "rpm":      {"url": "https://…/orvu-1.5.0.x86_64.rpm", "signature": "…"}
//     }
//   }
//
// "version" and "packages" are required; "notes" and "pub_date" may be absent or null. A
// package kind may be left out when the release is not published in that form.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "error/result.h"
#include "updates/semver.h"

namespace notes_desktop_lib::updates {

/// How the running program was installed, and so which package of a release fits it.
enum class PackageKind { AppImage, Deb, Rpm };

/// The feed's key for a package kind: "appimage", "deb" or "rpm".
std::string_view package_kind_name(PackageKind kind);

struct Package {
  std::string url;
  std::string signature;  // base64 of the .minisig file
};

struct Release {
  std::string version;
  SemVer parsed_version;
  std::string notes;  // empty when the feed gives none
  std::optional<std::string> pub_date;
  std::map<PackageKind, Package> packages;
};

/// Reads a feed document; the error says which member is wrong.
Result<Release, std::string> parse_feed(std::string_view json_text);

}  // namespace notes_desktop_lib::updates
