#pragma once

// Minimal compiled HTML help files (".chm") for the help tests: the file header, one listing page
// of the directory (optionally below an index page), and every object stored uncompressed in
// section 0, with a "#SYSTEM" object that may name a default topic.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Ostrolux::Test
{

struct VChmFixture
{
    // Objects by their paths inside the file ("/Ostrolux_Window/Introduction.htm").
    std::vector<std::pair<std::string, std::string>> Files;
    // Written into "#SYSTEM" as the default topic (a path without the leading '/'); none without.
    std::optional<std::string> DefaultTopic;
    // Major, minor and release after the marker 0xFF at offset 16; without them offset 16 holds 0.
    std::optional<std::array<uint8_t, 3>> VersionBytes;
    // Puts an index page (page 1, the root) above the listing page (page 0).
    bool WithIndexPage = false;
};

// Offsets in the written file, for tests that damage it.
inline constexpr size_t ChmDirectoryOffset = 0x78;                        // the directory header
inline constexpr size_t ChmBlockLengthOffset = ChmDirectoryOffset + 0x10; // uint32
inline constexpr size_t ChmIndexRootOffset = ChmDirectoryOffset + 0x1C;   // int32
inline constexpr size_t ChmBlockCountOffset = ChmDirectoryOffset + 0x28;  // uint32
inline constexpr size_t ChmFirstPageOffset = ChmDirectoryOffset + 0x54;   // page 0
inline constexpr uint32_t ChmBlockLength = 0x1000;
// In the index page: the child page number of its one entry (a one-byte encoded integer).
size_t ChmIndexChildOffset(const VChmFixture& fixture);

// The bytes of the file.
std::string MakeChmFile(const VChmFixture& fixture);

// The topics of a small help file: ChmIntroductionTopic (the default topic) shows the text and the
// image ChmLogoImage, a 48 x 48 red square; ChmLongTopic holds the anchor "details" far below its top.
inline constexpr const char* ChmIntroductionTopic = "/Ostrolux_Window/Introduction.htm";
inline constexpr const char* ChmLogoImage = "/Ostrolux_Window/images/logo.bmp";
inline constexpr const char* ChmLongTopic = "/Ostrolux_Window/Long.htm";
VChmFixture MakeHelpTopicsFixture(const std::string& introText = "Welcome to Ostrolux");

} // namespace Ostrolux::Test
