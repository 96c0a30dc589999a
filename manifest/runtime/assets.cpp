/*
 * Answers a request path with the matching embedded asset, decompressed. A lookup trims the path,
 * tries up to four spellings against a two-step hash table, and inflates just the one that
 * matched; HTML answers also carry the policy header. The hash has to agree with the one the table
 * was built with, or lookups miss.
 */
#include <brotli/decode.h>

#include "manifest/runtime/context_assembly.h"

namespace notes_desktop_lib::platform {
namespace {

const Asset* find_exact(const Context& context, std::string_view path) {
  const auto n = context.assets.size();
  // Both counts are divisors below, so an empty table has to leave here.
  if (n == 0 || context.asset_seeds.empty()) return nullptr;
  auto bucket = asset_path_hash(0, path) % context.asset_seeds.size();
  const Asset& candidate = context.assets[asset_path_hash(context.asset_seeds[bucket], path) % n];
  // Every slot holds some asset, so a path that is not in the table lands on another one:
  // only the comparison tells a hit from a miss.
  return candidate.path == path ? &candidate : nullptr;
}

std::optional<std::string> decode(const Asset& asset) {
  std::string body(asset.decoded_size, '\0');
  size_t size = body.size();
  auto result = BrotliDecoderDecompress(asset.compressed.size(), asset.compressed.data(), &size,
                                        reinterpret_cast<std::uint8_t*>(body.data()));
  // The decoder sets size to the bytes written, so a stream that decodes without error but comes
  // out shorter than decoded_size is refused too.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || size != asset.decoded_size) return std::nullopt;
  return body;
}

}  // namespace

std::uint32_t asset_path_hash(std::uint32_t seed, std::string_view path) {
  std::uint32_t h = 0x811c9dc5u ^ (seed * 0x9e3779b1u);
  // Unsigned bytes keep non-ASCII characters from being sign-extended before the XOR, which would
  // change the hash.
  for (unsigned char c : path) {
    h ^= c;
    h *= 0x01000193u;
  }
  h ^= h >> 16;
  h *= 0x85ebca6bu;
  h ^= h >> 13;
  h *= 0xc2b2ae35u;
  h ^= h >> 16;
  return h;
}

std::optional<AssetResponse> lookup_asset(const Context& context, std::string_view path) {
  std::string wanted(path.substr(0, path.find_first_of("?#")));
  // A request of "?v=2" is cut to nothing and becomes "/"; the empty test must come before
  // front().
  if (wanted.empty() || wanted.front() != '/') wanted.insert(wanted.begin(), '/');
  const Asset* asset = find_exact(context, wanted);
  if (!asset) asset = find_exact(context, wanted + ".html");
  if (!asset) asset = find_exact(context, wanted + (wanted.back() == '/' ? "index.html" : "/index.html"));
  if (!asset) asset = find_exact(context, "/index.html");
  if (!asset) return std::nullopt;

  auto body = decode(*asset);
  if (!body) return std::nullopt;  // a damaged build; the caller answers an error
  AssetResponse response{std::string(asset->path), std::string(asset->mime), std::move(*body), std::nullopt};
  if (asset->mime == "text/html") response.content_security_policy = csp_header(context);
  return response;
}

}  // namespace notes_desktop_lib::platform
