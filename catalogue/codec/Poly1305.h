#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace Ostrolux
{

// Poly1305 as defined in RFC 8439, used as a plain one-time authenticator: the tag of the message
// alone, under a 32-byte one-time key (r then s).
constexpr std::size_t Poly1305KeySize = 32;
constexpr std::size_t Poly1305TagSize = 16;

void Poly1305Mac(std::span<const std::uint8_t, Poly1305KeySize> key, const std::uint8_t* message,
                 std::size_t length, std::span<std::uint8_t, Poly1305TagSize> tag);

namespace Detail
{

// Poly1305Mac takes long messages eight blocks at a time where the processor has AVX2. Whether it
// does here, and the tag computed one block at a time, so that tests compare both ways.
bool Poly1305HasWideCode();
void Poly1305MacOneByOne(std::span<const std::uint8_t, Poly1305KeySize> key, const std::uint8_t* message,
                         std::size_t length, std::span<std::uint8_t, Poly1305TagSize> tag);

} // namespace Detail

} // namespace Ostrolux
