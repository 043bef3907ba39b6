/*
 * Digests a message handed over in pieces. update() tops up a partly filled 64-byte block,
 * compresses whole blocks straight from the caller's memory and keeps the remainder in block_, so
 * filled_ is below 64 between calls. compress_blocks() chooses between the processor's
 * instructions and the portable rounds; both advance the same eight state words, so they may
 * alternate within one message. finish() pads through the same path and writes the state out as
 * bytes.
 */
#include "linex-util/common/sha256.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "linex-util/common/campaign_vocabulary.h"

// The processor's SHA extensions serve on x86-64 only, with a compiler that can build one
// function for them (GCC's and clang's target attribute) and ask the processor (cpuid.h);
// elsewhere only the portable compression is built.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && __has_include(<cpuid.h>)
#include <cpuid.h>
#include <immintrin.h>
#define LINEX_SHA256_HARDWARE 1
#else
#define LINEX_SHA256_HARDWARE 0
#endif

namespace linex::util {

namespace {

constexpr std::array<std::uint32_t, 64> kRound = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// `n` has to lie between 1 and 31: with 0 the left shift would be by 32, which is undefined.
constexpr std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Assembled byte by byte, so `p` needs no alignment and the host's byte order does not matter: 61
// 62 63 80 gives 0x61626380.
std::uint32_t big_endian_word(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
}

#if LINEX_SHA256_HARDWARE
// The same compression by the processor's SHA extensions, `blocks` blocks of 64 bytes at once:
// the state kept as ABEF and CDGH, four rounds per step, the message schedule interleaved.
__attribute__((target("sha,sse4.1"))) void compress_hardware(std::array<std::uint32_t, 8>& state,
                                                              const unsigned char* data, std::size_t blocks) {
  // Reverses the bytes inside each 32-bit lane, since message words are big-endian and the lanes
  // little-endian.
  const __m128i byte_swap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
  __m128i tmp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0]));
  __m128i state1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4]));
  tmp = _mm_shuffle_epi32(tmp, 0xB1);           // CDAB
  state1 = _mm_shuffle_epi32(state1, 0x1B);     // EFGH
  __m128i state0 = _mm_alignr_epi8(tmp, state1, 8);  // ABEF
  state1 = _mm_blend_epi16(state1, tmp, 0xF0);       // CDGH
  for (; blocks > 0; --blocks, data += 64) {
    const __m128i abef = state0;
    const __m128i cdgh = state1;
    // A ring of four vectors holds the last 16 schedule words: at step i, msg[i % 4] is words 4i
    // to 4i+3, loaded from the block for i below 4 and computed after that.
    __m128i msg[4];
    for (int i = 0; i < 16; ++i) {
      __m128i& current = msg[i % 4];
      if (i < 4) current = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)), byte_swap);
      __m128i m = _mm_add_epi32(current, _mm_loadu_si128(reinterpret_cast<const __m128i*>(&kRound[static_cast<std::size_t>(4 * i)])));
      // After two rounds the old ABEF is the new CDGH, so only one register is recomputed and the
      // two swap roles; the second call below swaps them back.
      state1 = _mm_sha256rnds2_epu32(state1, state0, m);
      // Finishes the four words of the next step: msg1 has already been applied to that slot, the
      // alignr adds the words seven places back, and msg2 completes them. At i = 3 this makes
      // words 16 to 19, adding words 9 to 12; i = 14 makes the last, 60 to 63.
      if (i >= 3 && i < 15) {
        __m128i& next = msg[(i + 1) % 4];
        next = _mm_add_epi32(next, _mm_alignr_epi8(current, msg[(i + 3) % 4], 4));
        next = _mm_sha256msg2_epu32(next, current);
      }
      // The instruction takes its two round inputs from the low half, so the upper two sums move
      // down.
      m = _mm_shuffle_epi32(m, 0x0E);
      state0 = _mm_sha256rnds2_epu32(state0, state1, m);
      // Begins the slot that will be finished two steps later. It has to come after the block
      // above, which still reads that slot's unmodified words.
      if (i >= 1 && i < 13) msg[(i + 3) % 4] = _mm_sha256msg1_epu32(msg[(i + 3) % 4], current);
    }
    state0 = _mm_add_epi32(state0, abef);
    state1 = _mm_add_epi32(state1, cdgh);
  }
  tmp = _mm_shuffle_epi32(state0, 0x1B);        // FEBA
  state1 = _mm_shuffle_epi32(state1, 0xB1);     // DCHG
  state0 = _mm_blend_epi16(tmp, state1, 0xF0);  // DCBA
  state1 = _mm_alignr_epi8(state1, tmp, 8);     // HGFE
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), state0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), state1);
}

// Relaxed order is enough: the flag guards no other data, and either compression gives the same
// state.
std::atomic<bool> g_portable_only{false};

// The processor is asked once, in a static initialised thread-safely; the flag is read at each
// call, so a change applies from the next compress_blocks().
bool use_hardware() {
  // CPUID leaf 7: SHA in EBX bit 29; leaf 1: SSSE3 in ECX bit 9, SSE4.1 in bit 19.
  static const bool has = [] {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0 || (c & (1u << 9)) == 0 || (c & (1u << 19)) == 0) return false;
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return false;
    return (b & (1u << 29)) != 0;
  }();
  return has && !g_portable_only.load(std::memory_order_relaxed);
}
#endif

}  // namespace

// Acts on the whole process, not on one object, and does nothing where only the portable
// compression is built.
void sha256_portable_only(bool portable) {
#if LINEX_SHA256_HARDWARE
  g_portable_only.store(portable, std::memory_order_relaxed);
#else
  (void)portable;
#endif
}

Sha256::Sha256()
    : state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {}

void Sha256::compress(const unsigned char* block) {
  std::array<std::uint32_t, 64> w;
  for (std::size_t i = 0; i < 16; ++i) w[i] = big_endian_word(block + 4 * i);
  for (std::size_t i = 16; i < 64; ++i) {
    const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  std::uint32_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
  for (std::size_t i = 0; i < 64; ++i) {
    // The sums rely on unsigned arithmetic wrapping modulo 2^32.
    const std::uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
    const std::uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    // The shift runs from h back to a so that each value is copied before it is overwritten; e
    // takes the old d before d changes.
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
  state_[4] += e;
  state_[5] += f;
  state_[6] += g;
  state_[7] += h;
}

void Sha256::compress_blocks(const unsigned char* p, std::size_t blocks) {
#if LINEX_SHA256_HARDWARE
  if (blocks > 0 && use_hardware()) {
    compress_hardware(state_, p, blocks);
    return;
  }
#endif
  for (; blocks > 0; --blocks, p += 64) compress(p);
}

void Sha256::update(const void* data, std::size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  length_ += n;
  if (filled_ > 0) {
    const std::size_t take = std::min(n, block_.size() - filled_);
    std::memcpy(block_.data() + filled_, p, take);
    filled_ += take;
    p += take;
    n -= take;
    // All input went into a block that is still short. Going on would set filled_ to the remaining
    // n, which is 0, and lose the buffered bytes.
    if (filled_ < block_.size()) return;
    compress_blocks(block_.data(), 1);
    filled_ = 0;
  }
  // With 60 bytes buffered and 200 given, 4 complete the buffer, 192 are compressed here as three
  // blocks, and 4 are kept.
  compress_blocks(p, n / 64);
  p += n / 64 * 64;
  n %= 64;
  if (n > 0) std::memcpy(block_.data(), p, n);
  filled_ = n;
}

Sha256::Digest Sha256::finish() {
  // The padding: one 1 bit, zeros up to 8 bytes short of a block, the length in bits (big-endian).
  const std::uint64_t bits = length_ * 8;
  block_[filled_++] = 0x80;
  // The length needs the last 8 bytes. A 55-byte tail plus the 0x80 makes 56 and still fits; a
  // 56-byte tail makes 57, so this block is closed and the length goes into another.
  if (filled_ > 56) {
    std::memset(block_.data() + filled_, 0, 64 - filled_);
    compress_blocks(block_.data(), 1);
    filled_ = 0;
  }
  std::memset(block_.data() + filled_, 0, 56 - filled_);
  for (std::size_t i = 0; i < 8; ++i) block_[56 + i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
  compress_blocks(block_.data(), 1);
  Digest digest;
  for (std::size_t i = 0; i < 8; ++i) {
    for (std::size_t k = 0; k < 4; ++k) digest[4 * i + k] = static_cast<unsigned char>(state_[i] >> (24 - 8 * k));
  }
  return digest;
}

Sha256::Digest sha256_of(std::string_view text) {
  Sha256 h;
  h.update(text);
  return h.finish();
}

std::string hex_digest(const Sha256::Digest& digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * digest.size());
  for (const unsigned char b : digest) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

// The campaign's files and the Python package take their digests' length from the vocabulary.
static_assert(campaign_words::kSha256HexDigits == 2 * Sha256::kDigestBytes);

// Upper-case digits are refused, so accepted texts can be compared as strings with what
// hex_digest() writes.
bool is_hex_digest(std::string_view text) {
  return text.size() == 2 * Sha256::kDigestBytes && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}  // namespace linex::util
