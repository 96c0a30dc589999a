/*
 * Decodes minisign keys and signatures, hashes package bytes as they arrive and checks the hash
 * against the signature. Keys and signature files come wrapped in an outer base64 layer, so both
 * parsers decode the text, split it into lines and decode the inner base64 lines again. FileHasher
 * is fed chunk by chunk, and its finished hash goes into verify with the parsed key and signature.
 * signed_version just reads text, so its answer is worth relying on only after verify has accepted
 * that comment.
 */
#include "updates/minisign.h"

#include <cstring>
#include <vector>

#include <sodium.h>

namespace notes_desktop_lib::updates {
namespace {

// The header reserves raw bytes for the hash state so that it need not include sodium.h. The build
// stops here if the library's structure outgrows them.
static_assert(sizeof(crypto_generichash_state) <= 384, "hash state buffer too small");

// sodium_init returns a negative value on failure and 1 if it had already run, so both 0 and 1
// count as ready. The static local makes the first call thread-safe and keeps its result.
bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::string_view trim_line_end(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
  return line;
}

// The views point into text, which must outlive them. A final newline adds no empty line, so
// "a\nb\n" gives two lines, while blank lines in between do count; the parsers' exact line counts
// rest on this.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    auto nl = text.find('\n', start);
    auto end = nl == std::string_view::npos ? text.size() : nl;
    lines.push_back(trim_line_end(text.substr(start, end - start)));
    start = end + 1;
  }
  return lines;
}

// Does no bounds check: the caller must have made sure that from holds at least offset + N bytes.
template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& out, const std::string& from, std::size_t offset) {
  std::memcpy(out.data(), from.data() + offset, N);
}

}  // namespace

std::optional<std::string> decode_base64(std::string_view text) {
  if (!sodium_ready()) return std::nullopt;
  // Room for the decoded bytes, rounded up: 56 characters reserve 45 bytes, and a 42-byte key blob
  // is then cut to its true length by the resize below.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t len = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium may succeed after stopping at a foreign character. Comparing
  // end with the end of the input turns such leftovers into a failure.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                        nullptr, &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(len);
  return out;
}

Result<PublicKey, std::string> parse_public_key(std::string_view base64_key_file) {
  auto file = decode_base64(base64_key_file);
  if (!file) return Err(std::string("the update public key is not valid base64"));
  auto lines = lines_of(*file);
  if (lines.size() != 2 || !lines[0].starts_with("untrusted comment:"))
    return Err(std::string("the update public key is not a minisign public key"));
  auto raw = decode_base64(lines[1]);
  // The 42 bytes are a 2-byte algorithm tag, an 8-byte key id and a 32-byte key, which gives the
  // offsets 2 and 10 below. This size check is what makes those copies stay in bounds.
  if (!raw || raw->size() != 42 || raw->compare(0, 2, "Ed") != 0)
    return Err(std::string("the update public key is not a minisign Ed25519 key"));
  PublicKey key;
  copy_into(key.key_id, *raw, 2);
  copy_into(key.key, *raw, 10);
  return key;
}

Result<Signature, std::string> parse_signature(std::string_view base64_signature_file) {
  auto file = decode_base64(base64_signature_file);
  if (!file) return Err(std::string("the update signature is not valid base64"));
  auto lines = lines_of(*file);
  constexpr std::string_view trusted = "trusted comment: ";
  if (lines.size() != 4 || !lines[0].starts_with("untrusted comment:") || !lines[2].starts_with(trusted))
    return Err(std::string("the update signature is not a minisign signature"));
  auto raw = decode_base64(lines[1]);
  // Laid out like the key blob, but with a 64-byte signature at the end: 2 + 8 + 64 = 74.
  if (!raw || raw->size() != 74) return Err(std::string("the update signature is not a minisign signature"));
  // The tag's case matters: "ED" marks a signature over the file's hash, whereas "Ed" marks one
  // over the file itself, which FileHasher's result could not be checked against.
  if (raw->compare(0, 2, "ED") != 0)
    return Err(std::string("the update signature is not pre-hashed (sign with a current minisign)"));
  auto global = decode_base64(lines[3]);
  if (!global || global->size() != 64) return Err(std::string("the update signature is not a minisign signature"));
  Signature sig;
  copy_into(sig.key_id, *raw, 2);
  copy_into(sig.signature, *raw, 10);
  // Copied into a string because the line views die with the decoded file.
  sig.trusted_comment = std::string(lines[2].substr(trusted.size()));
  copy_into(sig.global_signature, *global, 0);
  return sig;
}

FileHasher::FileHasher() {
  sodium_ready();
  // Unkeyed, with a 64-byte result. The length given here must match the one that finish asks for.
  crypto_generichash_init(reinterpret_cast<crypto_generichash_state*>(state_.data()), nullptr, 0, 64);
}

void FileHasher::update(std::span<const std::uint8_t> bytes) {
  crypto_generichash_update(reinterpret_cast<crypto_generichash_state*>(state_.data()), bytes.data(), bytes.size());
}

// Ends the hash, so call it once, after the last update; the state cannot be carried on
// afterwards.
std::array<std::uint8_t, 64> FileHasher::finish() {
  std::array<std::uint8_t, 64> out{};
  crypto_generichash_final(reinterpret_cast<crypto_generichash_state*>(state_.data()), out.data(), out.size());
  return out;
}

Result<void, std::string> verify(const PublicKey& key, const Signature& signature,
                                 std::span<const std::uint8_t, 64> file_hash) {
  if (!sodium_ready()) return Err(std::string("the signature library could not start"));
  // The key id is a plain label that gives a clearer error for a mismatched key. The proof comes
  // from the two signature checks below.
  if (signature.key_id != key.key_id)
    return Err(std::string("the update was signed with a different key than the configured public key"));
  if (crypto_sign_verify_detached(signature.signature.data(), file_hash.data(), file_hash.size(), key.key.data()) != 0)
    return Err(std::string("the update signature does not match the downloaded package"));
  // The global signature covers the file signature and the trusted comment, so the comment
  // (and the version it names) cannot be changed without the key.
  std::vector<std::uint8_t> signed_part(signature.signature.begin(), signature.signature.end());
  // The comment follows the raw 64 signature bytes with no separator, so a 30-byte comment makes a
  // 94-byte message.
  signed_part.insert(signed_part.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), signed_part.data(), signed_part.size(),
                                  key.key.data()) != 0)
    return Err(std::string("the trusted comment of the update signature has been changed"));
  return Ok{};
}

std::optional<std::string> signed_version(std::string_view trusted_comment) {
  constexpr std::string_view field = "version:";
  std::size_t start = 0;
  // In "timestamp:1<TAB>version:1.5.0" the tab is at index 11, the first part does not match, and
  // the scan goes on at 12 and returns "1.5.0". The first nonempty version field wins; a bare
  // "version:" is skipped.
  while (start <= trusted_comment.size()) {
    auto tab = trusted_comment.find('\t', start);
    auto end = tab == std::string_view::npos ? trusted_comment.size() : tab;
    auto part = trusted_comment.substr(start, end - start);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
    if (part.starts_with(field) && part.size() > field.size()) return std::string(part.substr(field.size()));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  return std::nullopt;
}

}  // namespace notes_desktop_lib::updates
