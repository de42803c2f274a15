/*
 * Computes SHA-256 digests, through the processor's SHA instructions where cpuid reports them and
 * through QCryptographicHash elsewhere. The constructor settles the choice once per object, and
 * add() and hex() both follow it, so one digest never mixes the two. On the quick path add()
 * gathers bytes into 64-byte blocks and compress() folds whole blocks into state_, with a part
 * block waiting in block_ between calls. hex() pads through add() itself, which changes the state,
 * so it is called once, last.
 */
#include "records/sha256.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define KEMDRA_SHA_INSTRUCTIONS 1
#endif

namespace {

constexpr std::array<std::uint32_t, 8> kStart = {0x6a09e667, 0xbb67ae85, 0x3c6ef372,
                                                  0xa54ff53a, 0x510e527f, 0x9b05688c,
                                                  0x1f83d9ab, 0x5be0cd19};

#ifdef KEMDRA_SHA_INSTRUCTIONS

// The alignment is needed: compress() reads these four at a time with _mm_load_si128, which faults
// on an address that is not a multiple of 16.
alignas(16) constexpr std::uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
    0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
    0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
    0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
    0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
    0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
    0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
    0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
    0xc67178f2};

bool hasShaInstructions() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    // Both flags are taken from c here because the second cpuid call overwrites it.
    const bool ssse3 = c & (1u << 9), sse41 = c & (1u << 19);
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    return ssse3 && sse41 && (b & (1u << 29));
}

// The 64-byte blocks through the SHA instructions: four rounds at a time, the
// message schedule four words at a time.
__attribute__((target("sha,ssse3,sse4.1"))) void compress(std::uint32_t* state,
                                                          const std::uint8_t* data,
                                                          std::size_t blocks) {
    // The message words are big-endian: this mask reverses the bytes within each 32-bit word and
    // leaves the order of the words alone.
    const __m128i swap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
    __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
    __m128i s1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
    t = _mm_shuffle_epi32(t, 0xB1);            // C D A B
    s1 = _mm_shuffle_epi32(s1, 0x1B);          // E F G H
    __m128i s0 = _mm_alignr_epi8(t, s1, 8);    // A B E F
    s1 = _mm_blend_epi16(s1, t, 0xF0);         // C D G H
    for (; blocks > 0; --blocks, data += 64) {
        const __m128i abef = s0, cdgh = s1;
        __m128i w[4];
        for (int i = 0; i < 16; ++i) {
            __m128i m;
            if (i < 4) {
                m = _mm_shuffle_epi8(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)), swap);
            } else {
                const __m128i& w4 = w[i & 3];  // the words 16 before
                const __m128i& w3 = w[(i + 1) & 3];
                const __m128i& w2 = w[(i + 2) & 3];
                const __m128i& w1 = w[(i + 3) & 3];  // the words 4 before
                // Gives w[t-16] + s0(w[t-15]) + w[t-7] + s1(w[t-2]) for four words at once; the
                // alignr picks out the four words starting 7 back.
                m = _mm_sha256msg2_epu32(
                    _mm_add_epi32(_mm_sha256msg1_epu32(w4, w3), _mm_alignr_epi8(w1, w2, 4)), w1);
            }
            // Overwrites the oldest four words, which w4 refers to, so m has to be finished first.
            w[i & 3] = m;
            __m128i k = _mm_add_epi32(
                m, _mm_load_si128(reinterpret_cast<const __m128i*>(kRound + 4 * i)));
            // Each instruction does two rounds with the low two words of k and returns the new
            // ABEF, while the old ABEF serves as the new CDGH. After the second one, s0 and s1
            // hold their own halves again.
            s1 = _mm_sha256rnds2_epu32(s1, s0, k);
            k = _mm_shuffle_epi32(k, 0x0E);
            s0 = _mm_sha256rnds2_epu32(s0, s1, k);
        }
        s0 = _mm_add_epi32(s0, abef);
        s1 = _mm_add_epi32(s1, cdgh);
    }
    t = _mm_shuffle_epi32(s0, 0x1B);           // F E B A
    s1 = _mm_shuffle_epi32(s1, 0xB1);          // D C H G
    s0 = _mm_blend_epi16(t, s1, 0xF0);         // D C B A
    s1 = _mm_alignr_epi8(s1, t, 8);            // H G F E
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), s0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), s1);
}

#endif

}  // namespace

bool Sha256::quick() {
#ifdef KEMDRA_SHA_INSTRUCTIONS
    static const bool has = hasShaInstructions();
    return has;
#else
    return false;
#endif
}

Sha256::Sha256() : quick_(quick()), state_(kStart) {}

void Sha256::add(const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    if (!quick_) {
        slow_.addData(QByteArrayView(reinterpret_cast<const char*>(p), qsizetype(size)));
        return;
    }
#ifdef KEMDRA_SHA_INSTRUCTIONS
    total_ += size;
    if (inBlock_ > 0) {
        const std::size_t take = std::min(size, block_.size() - inBlock_);
        std::memcpy(block_.data() + inBlock_, p, take);
        inBlock_ += take;
        p += take;
        size -= take;
        // Still a part block: going on would reset inBlock_ to 0 and lose what was gathered.
        if (inBlock_ < block_.size()) return;
        compress(state_.data(), block_.data(), 1);
        inBlock_ = 0;
    }
    // Whole blocks are read straight from the caller's memory. With 60 bytes waiting and 100
    // added, 4 complete the block, 64 are compressed here and 32 are kept.
    if (size >= 64) {
        compress(state_.data(), p, size / 64);
        p += size - size % 64;
        size %= 64;
    }
    std::memcpy(block_.data(), p, size);
    inBlock_ = size;
#endif
}

QByteArray Sha256::hex() {
    if (!quick_) return slow_.result().toHex();
#ifdef KEMDRA_SHA_INSTRUCTIONS
    // The padding: a one bit, zeros, and the length in bits, big-endian.
    const std::uint64_t bits = total_ * 8;
    std::uint8_t tail[72] = {0x80};
    // The length must end a block. With 55 bytes waiting, pad is 1 and the tail 9 bytes; with 56
    // it no longer fits, so pad is 64 and the tail fills all 72.
    const std::size_t pad = (inBlock_ < 56 ? 56 : 120) - inBlock_;
    for (int i = 0; i < 8; ++i) tail[pad + std::size_t(i)] = std::uint8_t(bits >> (56 - 8 * i));
    // Ends exactly on a block boundary, so state_ is complete. The bit count was taken earlier
    // because add() raises total_ by the padding too.
    add(tail, pad + 8);
    QByteArray digest(32, '\0');
    for (int i = 0; i < 8; ++i)
        for (int b = 0; b < 4; ++b)
            digest[4 * i + b] = char(state_[std::size_t(i)] >> (24 - 8 * b));
    return digest.toHex();
#else
    return {};
#endif
}
