#pragma once
// Minisign public keys and signatures, checked with libsodium. Only pre-hashed signatures
// ("ED": Ed25519 over the BLAKE2b-512 hash of the file) are accepted, so a package can be
// hashed while it downloads instead of being held in memory.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "error/result.h"

namespace notes_desktop_lib::updates {

struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

/// A public key given as one base64 line: the base64 of the whole two-line key file.
Result<PublicKey, std::string> parse_public_key(std::string_view base64_key_file);

/// A signature given as the base64 of the whole .minisig file (four lines).
Result<Signature, std::string> parse_signature(std::string_view base64_signature_file);

/// Incremental BLAKE2b-512 over a file's bytes, fed while it downloads.
class FileHasher {
 public:
  FileHasher();
  void update(std::span<const std::uint8_t> bytes);
  std::array<std::uint8_t, 64> finish();

 private:
  alignas(64) std::array<std::uint8_t, 384> state_{};
};

/// Checks `signature` (and its trusted comment) against `key` for a file whose BLAKE2b-512
/// hash is `file_hash`. The error names what failed.
Result<void, std::string> verify(const PublicKey& key, const Signature& signature,
                                 std::span<const std::uint8_t, 64> file_hash);

/// The "version:" field of a trusted comment ("timestamp:…<TAB>file:…<TAB>version:1.5.0"),
/// or none when the comment names no version.
std::optional<std::string> signed_version(std::string_view trusted_comment);

/// Standard base64 (with padding) decoding; none on any malformed input.
std::optional<std::string> decode_base64(std::string_view text);

}  // namespace notes_desktop_lib::updates
