// SHA-256 against the standard test vectors (FIPS 180-4 examples, NIST's long messages), and
// the same digest however the message is cut into pieces.
#include "linex-util/common/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace linex::util {
namespace {

TEST(Sha256Test, StandardVectors) {
  struct Case {
    std::string message;
    const char* digest;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrst"
       "nopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      // 55, 56 and 64 bytes: the padding's length word in the same block, the next one, or a block
      // of padding alone.
      {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
      {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
  };
  // Both compressions: the processor's SHA extensions where present, and the portable one.
  for (const bool portable : {false, true}) {
    sha256_portable_only(portable);
    for (const Case& c : cases) {
      EXPECT_EQ(hex_digest(sha256_of(c.message)), c.digest) << c.message.size() << " bytes, portable " << portable;
    }
  }
  sha256_portable_only(false);
}

TEST(Sha256Test, PiecesGiveTheDigestOfTheWhole) {
  std::string message;
  for (int i = 0; i < 300; ++i) message += static_cast<char>(i * 7 + 3);
  const Sha256::Digest whole = sha256_of(message);
  for (std::size_t cut = 0; cut <= message.size(); cut += 13) {
    Sha256 h;
    h.update(message.substr(0, cut));
    for (std::size_t at = cut; at < message.size(); at += 5) h.update(message.substr(at, 5));
    EXPECT_EQ(h.finish(), whole) << "cut at " << cut;
  }
}

}  // namespace
}  // namespace linex::util
