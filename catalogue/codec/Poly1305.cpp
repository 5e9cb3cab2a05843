#include "catalogue/codec/Poly1305.h"

#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define OSTROLUX_POLY1305_AVX2 1
#endif

namespace Ostrolux
{

namespace
{

using u64 = std::uint64_t;
using u128 = unsigned __int128;

u64 Load64(const std::uint8_t* p)
{
    u64 v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap64(v);
    return v;
}

void Store64(std::uint8_t* p, u64 v)
{
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap64(v);
    std::memcpy(p, &v, sizeof v);
}

// The accumulator h in radix 2^64: H[0] and H[1] hold bits 0-127, H[2] the bits from 128 up (a few
// bits, since h is kept below 2^130 + 2^128 between blocks). The clamped key r has two limbs; its
// clamping clears the low two bits of R[1], so that 2^128 * R[1] = 2^130 * (R[1] / 4) is congruent
// to 5 * (R[1] / 4) = S1 - R[1] modulo p = 2^130 - 5, which folds the high products back exactly.
struct VPolyState
{
    u64 R[2];
    u64 S1; // R[1] + R[1] / 4
    u64 H[3] = {0, 0, 0};

    // Adds one 16-byte block (with its 2^128 bit when hibit is 1) and multiplies by r, reducing
    // partly modulo 2^130 - 5.
    void Block(const std::uint8_t* m, u64 hibit)
    {
        // h += m
        u128 t = u128(H[0]) + Load64(m);
        u64 h0 = u64(t);
        t = u128(H[1]) + Load64(m + 8) + u64(t >> 64);
        u64 h1 = u64(t);
        u64 h2 = H[2] + u64(t >> 64) + hibit;

        // h * r: the products at 2^128 and above come back multiplied by 5/4 through S1. All sums
        // stay far below 2^128: h0, h1 < 2^64, r limbs < 2^60, S1 < 2^61, h2 < 8.
        const u128 d0 = u128(h0) * R[0] + u128(h1) * S1;
        u128 d1 = u128(h0) * R[1] + u128(h1) * R[0] + u128(h2 * S1);
        h2 = h2 * R[0]; // < 2^63

        h0 = u64(d0);
        d1 += u64(d0 >> 64);
        h1 = u64(d1);
        h2 += u64(d1 >> 64);

        // Partial reduction: the bits of h2 from 2 up stand for 2^130 * c = 5 * c modulo p, added
        // at the bottom as 4c + c (h2 with its low bits cleared, plus h2 >> 2).
        const u64 c = (h2 >> 2) + (h2 & ~u64(3));
        h2 &= 3;
        t = u128(h0) + c;
        H[0] = u64(t);
        t = u128(h1) + u64(t >> 64);
        H[1] = u64(t);
        H[2] = h2 + u64(t >> 64);
    }
};

#ifdef OSTROLUX_POLY1305_AVX2

// --- eight blocks at once (AVX2) -----------------------------------------------------------------
// Blocks m1 .. mn make h = m1 r^n + m2 r^(n-1) + ... + mn r. With n = 8e, lane j (0 to 7) of two
// four-lane accumulators takes the blocks 8i + j + 1 (H_j = H_j r^8 + m), so that h = sum of
// H_j r^(8-j). The numbers are held in radix 2^26 (five limbs, one 64-bit lane each), where the
// products are 32 x 32 -> 64-bit multiplications (vpmuludq) and 2^130 folds back as 5 at limb 0:
// the form that vectorises, where the radix 2^64 form above is the fast one a block at a time.

constexpr u64 Mask26 = (u64(1) << 26) - 1;

// A number modulo p in radix 2^26, limbs a little above 2^26 allowed.
struct VLimbs26
{
    u64 L[5];
};

// a * b modulo p, carried so that every limb is below 2^26 but limb 1 (below 2^26 + 2^11). Limbs of
// both below 2^27.
VLimbs26 Multiply26(const VLimbs26& a, const VLimbs26& b)
{
    const u64* x = a.L;
    const u64* y = b.L;
    const u64 s1 = y[1] * 5, s2 = y[2] * 5, s3 = y[3] * 5, s4 = y[4] * 5;
    u64 d[5] = {x[0] * y[0] + x[1] * s4 + x[2] * s3 + x[3] * s2 + x[4] * s1,
                x[0] * y[1] + x[1] * y[0] + x[2] * s4 + x[3] * s3 + x[4] * s2,
                x[0] * y[2] + x[1] * y[1] + x[2] * y[0] + x[3] * s4 + x[4] * s3,
                x[0] * y[3] + x[1] * y[2] + x[2] * y[1] + x[3] * y[0] + x[4] * s4,
                x[0] * y[4] + x[1] * y[3] + x[2] * y[2] + x[3] * y[1] + x[4] * y[0]};
    VLimbs26 h;
    u64 c = 0;
    for (int i = 0; i < 5; ++i)
    {
        d[i] += c;
        c = d[i] >> 26;
        h.L[i] = d[i] & Mask26;
    }
    h.L[0] += c * 5;
    h.L[1] += h.L[0] >> 26;
    h.L[0] &= Mask26;
    return h;
}

using VQuad = std::uint64_t __attribute__((vector_size(32))); // one 64-bit value per lane

[[gnu::target("avx2"), gnu::always_inline]] inline VQuad MulLow32(VQuad a, VQuad b)
{
    return reinterpret_cast<VQuad>(
        _mm256_mul_epu32(reinterpret_cast<__m256i>(a), reinterpret_cast<__m256i>(b)));
}

// Limb-wise products h * r (r and s = 5r per lane), not yet carried: each below 2^60 for limbs of h
// below 2^28 and of r below 2^27 (so s below 2^30: all within the 32 bits that vpmuludq takes).
[[gnu::target("avx2"), gnu::always_inline]] inline void MultiplyLanes(const VQuad* h, const VQuad* r,
                                                                      const VQuad* s, VQuad* d)
{
    d[0] = MulLow32(h[0], r[0]) + MulLow32(h[1], s[4]) + MulLow32(h[2], s[3]) + MulLow32(h[3], s[2]) +
           MulLow32(h[4], s[1]);
    d[1] = MulLow32(h[0], r[1]) + MulLow32(h[1], r[0]) + MulLow32(h[2], s[4]) + MulLow32(h[3], s[3]) +
           MulLow32(h[4], s[2]);
    d[2] = MulLow32(h[0], r[2]) + MulLow32(h[1], r[1]) + MulLow32(h[2], r[0]) + MulLow32(h[3], s[4]) +
           MulLow32(h[4], s[3]);
    d[3] = MulLow32(h[0], r[3]) + MulLow32(h[1], r[2]) + MulLow32(h[2], r[1]) + MulLow32(h[3], r[0]) +
           MulLow32(h[4], s[4]);
    d[4] = MulLow32(h[0], r[4]) + MulLow32(h[1], r[3]) + MulLow32(h[2], r[2]) + MulLow32(h[3], r[1]) +
           MulLow32(h[4], r[0]);
}

// Carries the products into limbs below 2^26 (limb 1 below 2^26 + 2^11), per lane; adding a block
// keeps them below 2^28.
[[gnu::target("avx2"), gnu::always_inline]] inline void CarryLanes(VQuad* d, VQuad* h)
{
    const VQuad mask = VQuad{} + Mask26;
    VQuad c = VQuad{};
    for (int i = 0; i < 5; ++i)
    {
        d[i] += c;
        c = d[i] >> 26;
        h[i] = d[i] & mask;
    }
    h[0] += (c << 2) + c;
    h[1] += h[0] >> 26;
    h[0] &= mask;
}

// Adds blocks m .. m + 3 (64 bytes, each with its 2^128 bit) to lanes 0 .. 3 of h.
[[gnu::target("avx2"), gnu::always_inline]] inline void AddBlocks(VQuad* h, const std::uint8_t* m)
{
    VQuad first, second; // the 64-bit words of blocks 0 and 1, of blocks 2 and 3
    std::memcpy(&first, m, sizeof first);
    std::memcpy(&second, m + 32, sizeof second);
    if constexpr (std::endian::native == std::endian::big)
        for (int i = 0; i < 4; ++i)
        {
            first[i] = __builtin_bswap64(first[i]);
            second[i] = __builtin_bswap64(second[i]);
        }
    const VQuad lo = __builtin_shufflevector(first, second, 0, 2, 4, 6);
    const VQuad hi = __builtin_shufflevector(first, second, 1, 3, 5, 7);
    const VQuad mask = VQuad{} + Mask26;
    h[0] += lo & mask;
    h[1] += (lo >> 26) & mask;
    h[2] += ((lo >> 52) | (hi << 12)) & mask;
    h[3] += (hi >> 14) & mask;
    h[4] += (hi >> 40) | (VQuad{} + (u64(1) << 24));
}

// Takes the first 8e whole blocks (e >= 1) from a fresh accumulator and returns h in the radix 2^64
// form of VPolyState (below 2^130 + 2^104, so H[2] <= 4). Two accumulators of four lanes each, a for
// blocks 8i + 1 .. 8i + 4 and b for blocks 8i + 5 .. 8i + 8, both stepping by r^8: their two chains
// of multiplications and carries overlap in the processor.
[[gnu::target("avx2")]] void EightBlockRuns(const VLimbs26& r, const std::uint8_t* m, std::size_t e, u64* out)
{
    VLimbs26 powers[9]; // powers[k] = r^k
    powers[1] = r;
    for (int k = 2; k <= 8; ++k)
        powers[k] = Multiply26(powers[k - 1], r);
    VQuad step[5], step5[5], aPowers[5], aPowers5[5], bPowers[5], bPowers5[5];
    for (int i = 0; i < 5; ++i)
    {
        step[i] = VQuad{} + powers[8].L[i];
        step5[i] = step[i] * 5;
        // lane j of a ends multiplied by r^(8 - j), lane j of b by r^(4 - j)
        aPowers[i] = VQuad{powers[8].L[i], powers[7].L[i], powers[6].L[i], powers[5].L[i]};
        bPowers[i] = VQuad{powers[4].L[i], powers[3].L[i], powers[2].L[i], powers[1].L[i]};
        aPowers5[i] = aPowers[i] * 5;
        bPowers5[i] = bPowers[i] * 5;
    }

    VQuad a[5] = {}, b[5] = {}, da[5], db[5];
    AddBlocks(a, m);
    AddBlocks(b, m + 64);
    for (std::size_t i = 1; i < e; ++i)
    {
        MultiplyLanes(a, step, step5, da);
        MultiplyLanes(b, step, step5, db);
        CarryLanes(da, a);
        CarryLanes(db, b);
        AddBlocks(a, m + 128 * i);
        AddBlocks(b, m + 128 * i + 64);
    }
    MultiplyLanes(a, aPowers, aPowers5, da);
    MultiplyLanes(b, bPowers, bPowers5, db);

    // The sum of the eight lanes (each below 2^60, so the sum below 2^63), carried into 26-bit limbs
    // and once more round, then put together as 64-bit words.
    u64 sum[5];
    for (int i = 0; i < 5; ++i)
        sum[i] = da[i][0] + da[i][1] + da[i][2] + da[i][3] + db[i][0] + db[i][1] + db[i][2] + db[i][3];
    u64 c = 0;
    for (int i = 0; i < 5; ++i)
    {
        sum[i] += c;
        c = sum[i] >> 26;
        sum[i] &= Mask26;
    }
    sum[0] += c * 5;
    for (int i = 0; i < 4; ++i)
    {
        sum[i + 1] += sum[i] >> 26;
        sum[i] &= Mask26;
    }
    // Limbs 0 to 3 are below 2^26 now and limb 4 below 2^26 + 2: the limbs' bits do not overlap below
    // 2^128, and what lies above goes to H[2].
    u128 low = u128(sum[0]) | u128(sum[1]) << 26 | u128(sum[2]) << 52 | u128(sum[3]) << 78;
    low |= u128(sum[4] & ((u64(1) << 24) - 1)) << 104;
    out[0] = u64(low);
    out[1] = u64(low >> 64);
    out[2] = sum[4] >> 24;
}

bool HasAvx2()
{
    static const bool has = []
    {
        __builtin_cpu_init(); // in case this runs before the constructors that do it
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

#endif

// The tag, with the blocks taken eight at a time where allowed (wide) and the processor has AVX2.
void Mac(bool wide, std::span<const std::uint8_t, Poly1305KeySize> key, const std::uint8_t* message,
         std::size_t length, std::span<std::uint8_t, Poly1305TagSize> tag)
{
    VPolyState st;
    st.R[0] = Load64(key.data()) & 0x0ffffffc0fffffff;
    st.R[1] = Load64(key.data() + 8) & 0x0ffffffc0ffffffc;
    st.S1 = st.R[1] + (st.R[1] >> 2);

#ifdef OSTROLUX_POLY1305_AVX2
    // Long messages (a page) take their blocks eight at a time, the rest one at a time.
    if (wide && length >= 8 * 16 && HasAvx2())
    {
        const VLimbs26 r = {{st.R[0] & Mask26, (st.R[0] >> 26) & Mask26,
                             ((st.R[0] >> 52) | (st.R[1] << 12)) & Mask26, (st.R[1] >> 14) & Mask26,
                             st.R[1] >> 40}};
        const std::size_t e = length / 128;
        EightBlockRuns(r, message, e, st.H);
        message += 128 * e;
        length -= 128 * e;
    }
#else
    (void)wide;
#endif

    while (length >= 16)
    {
        st.Block(message, 1);
        message += 16;
        length -= 16;
    }
    if (length > 0)
    {
        std::uint8_t last[16] = {};
        std::memcpy(last, message, length);
        last[length] = 1;
        st.Block(last, 0);
    }

    // h is below 2^130 + 2^128 < 2p, so h mod p is h or h - p: h - p = h + 5 - 2^130 is taken, by a
    // constant-time choice, when h + 5 reaches 2^130. Only the low 128 bits matter from here on.
    u64 h0 = st.H[0], h1 = st.H[1];
    u128 t = u128(h0) + 5;
    u64 g0 = u64(t);
    t = u128(h1) + u64(t >> 64);
    u64 g1 = u64(t);
    const u64 g2 = st.H[2] + u64(t >> 64);
    const u64 useG = u64(0) - (g2 >> 2); // all ones when h >= p
    h0 = (h0 & ~useG) | (g0 & useG);
    h1 = (h1 & ~useG) | (g1 & useG);

    // tag = h + s mod 2^128
    t = u128(h0) + Load64(key.data() + 16);
    h0 = u64(t);
    h1 = h1 + Load64(key.data() + 24) + u64(t >> 64);

    Store64(tag.data(), h0);
    Store64(tag.data() + 8, h1);
}

} // namespace

void Poly1305Mac(std::span<const std::uint8_t, Poly1305KeySize> key, const std::uint8_t* message,
                 std::size_t length, std::span<std::uint8_t, Poly1305TagSize> tag)
{
    Mac(true, key, message, length, tag);
}

namespace Detail
{

bool Poly1305HasWideCode()
{
#ifdef OSTROLUX_POLY1305_AVX2
    return HasAvx2();
#else
    return false;
#endif
}

void Poly1305MacOneByOne(std::span<const std::uint8_t, Poly1305KeySize> key, const std::uint8_t* message,
                         std::size_t length, std::span<std::uint8_t, Poly1305TagSize> tag)
{
    Mac(false, key, message, length, tag);
}

} // namespace Detail

} // namespace Ostrolux
