// SHA-256 (FIPS 180-4) of bytes given in pieces of any size: the digest that names a file's
// content (a line list, an input of pack) so that a record about it can tell when the file is no
// longer the one it describes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace linex::util {

class Sha256 {
 public:
  static constexpr std::size_t kDigestBytes = 32;
  using Digest = std::array<unsigned char, kDigestBytes>;

  Sha256();

  // Adds `n` bytes to the message.
  void update(const void* data, std::size_t n);
  void update(std::string_view text) { update(text.data(), text.size()); }

  // The digest of everything added. The object is then spent: only a new Sha256 digests again.
  Digest finish();

 private:
  void compress(const unsigned char* block);  // the portable compression of one block
  void compress_blocks(const unsigned char* blocks, std::size_t count);

  std::array<std::uint32_t, 8> state_;
  std::array<unsigned char, 64> block_{};
  std::size_t filled_ = 0;  // bytes of block_ in use
  std::uint64_t length_ = 0;  // bytes added in all
};

// The digest of `text` at once.
Sha256::Digest sha256_of(std::string_view text);

// For tests: the portable compression only, even where the processor's SHA extensions (used
// when present: some ten times faster) would serve.
void sha256_portable_only(bool portable);

// 64 lower-case hex digits, as sha256sum prints a digest.
std::string hex_digest(const Sha256::Digest& digest);
// Whether `text` is a digest as hex_digest() writes one.
bool is_hex_digest(std::string_view text);

}  // namespace linex::util
