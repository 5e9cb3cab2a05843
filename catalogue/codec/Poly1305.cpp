#include "catalogue/codec/Poly1305.h"

#include <cstring>

namespace Ostrolux
{

namespace
{

using u64 = std::uint64_t;
using u128 = unsigned __int128;

constexpr u64 Mask44 = 0xfffffffffff;
constexpr u64 Mask42 = 0x3ffffffffff;

u64 Load64(const std::uint8_t* p)
{
    u64 v = 0;
    for (int i = 7; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

void Store64(std::uint8_t* p, u64 v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = std::uint8_t(v >> (8 * i));
}

// The accumulator h and the clamped key r in radix 2^44 (44, 44 and 42 bits).
struct VPolyState
{
    u64 R[3];
    u64 H[3] = {0, 0, 0};

    // Adds one 16-byte block (with its 2^128 bit when hibit is set) and multiplies by r mod 2^130 - 5.
    void Block(const std::uint8_t* m, u64 hibit)
    {
        const u64 s1 = R[1] * (5 << 2);
        const u64 s2 = R[2] * (5 << 2);
        const u64 t0 = Load64(m);
        const u64 t1 = Load64(m + 8);
        u64 h0 = H[0] + (t0 & Mask44);
        u64 h1 = H[1] + (((t0 >> 44) | (t1 << 20)) & Mask44);
        u64 h2 = H[2] + (((t1 >> 24) & Mask42) | hibit);

        u128 d0 = u128(h0) * R[0] + u128(h1) * s2 + u128(h2) * s1;
        u128 d1 = u128(h0) * R[1] + u128(h1) * R[0] + u128(h2) * s2;
        u128 d2 = u128(h0) * R[2] + u128(h1) * R[1] + u128(h2) * R[0];

        u64 c = u64(d0 >> 44);
        h0 = u64(d0) & Mask44;
        d1 += c;
        c = u64(d1 >> 44);
        h1 = u64(d1) & Mask44;
        d2 += c;
        c = u64(d2 >> 42);
        h2 = u64(d2) & Mask42;
        h0 += c * 5;
        c = h0 >> 44;
        h0 &= Mask44;
        h1 += c;
        H[0] = h0;
        H[1] = h1;
        H[2] = h2;
    }
};

} // namespace

void Poly1305Mac(std::span<const std::uint8_t, Poly1305KeySize> key, const std::uint8_t* message,
                 std::size_t length, std::span<std::uint8_t, Poly1305TagSize> tag)
{
    VPolyState st;
    const u64 k0 = Load64(key.data());
    const u64 k1 = Load64(key.data() + 8);
    st.R[0] = k0 & 0xffc0fffffff;
    st.R[1] = ((k0 >> 44) | (k1 << 20)) & 0xfffffc0ffff;
    st.R[2] = (k1 >> 24) & 0x00ffffffc0f;

    while (length >= 16)
    {
        st.Block(message, u64(1) << 40);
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

    // Full carry (twice round, so that every limb ends within its width), then h mod p by a
    // constant-time choice between h and h - p.
    u64 h0 = st.H[0], h1 = st.H[1], h2 = st.H[2];
    u64 c = 0;
    for (int pass = 0; pass < 2; ++pass)
    {
        c = h1 >> 44;
        h1 &= Mask44;
        h2 += c;
        c = h2 >> 42;
        h2 &= Mask42;
        h0 += c * 5;
        c = h0 >> 44;
        h0 &= Mask44;
        h1 += c;
    }

    u64 g0 = h0 + 5;
    c = g0 >> 44;
    g0 &= Mask44;
    u64 g1 = h1 + c;
    c = g1 >> 44;
    g1 &= Mask44;
    u64 g2 = h2 + c - (u64(1) << 42);

    c = (g2 >> 63) - 1; // all ones when h >= p
    g0 &= c;
    g1 &= c;
    g2 &= c;
    c = ~c;
    h0 = (h0 & c) | g0;
    h1 = (h1 & c) | g1;
    h2 = (h2 & c) | g2;

    // h + s mod 2^128
    const u64 s0 = Load64(key.data() + 16);
    const u64 s1 = Load64(key.data() + 24);
    h0 += s0 & Mask44;
    c = h0 >> 44;
    h0 &= Mask44;
    h1 += (((s0 >> 44) | (s1 << 20)) & Mask44) + c;
    c = h1 >> 44;
    h1 &= Mask44;
    h2 += ((s1 >> 24) & Mask42) + c;
    h2 &= Mask42;

    Store64(tag.data(), h0 | (h1 << 44));
    Store64(tag.data() + 8, (h1 >> 20) | (h2 << 24));
}

} // namespace Ostrolux
