#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Ostrolux::Test
{

// Bytes from hexadecimal text; spaces, colons and line breaks between the pairs are ignored.
std::vector<std::uint8_t> FromHex(std::string_view text);

// Lower-case hexadecimal text of the bytes, without separators.
std::string ToHex(std::span<const std::uint8_t> bytes);

} // namespace Ostrolux::Test
