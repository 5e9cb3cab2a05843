#pragma once

// Windows version blocks (VS_VERSIONINFO: the fixed file information, the StringFileInfo tables and
// the VarFileInfo translation list) and the ELF section that carries one in each program of the
// project. The build generates the block (see cmake/VersionBlock.cmake) and links it into the
// section VersionBlockSectionName; the functions here build, search and find such blocks. Blocks
// and files are treated as hostile input: every length is checked before it is used.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform
{

inline constexpr const char* VersionBlockSectionName = ".vs_version_info";

inline constexpr uint32_t VS_FFI_SIGNATURE = 0xFEEF04BD;
inline constexpr uint32_t VS_FFI_STRUCVERSION = 0x00010000;
inline constexpr uint32_t VOS_NT_WINDOWS32 = 0x00040004;
inline constexpr uint32_t VFT_APP = 1;

// VS_FIXEDFILEINFO, 52 bytes, stored little-endian.
struct VS_FIXEDFILEINFO
{
    uint32_t dwSignature = VS_FFI_SIGNATURE;
    uint32_t dwStrucVersion = VS_FFI_STRUCVERSION;
    uint32_t dwFileVersionMS = 0;
    uint32_t dwFileVersionLS = 0;
    uint32_t dwProductVersionMS = 0;
    uint32_t dwProductVersionLS = 0;
    uint32_t dwFileFlagsMask = 0x3F;
    uint32_t dwFileFlags = 0;
    uint32_t dwFileOS = VOS_NT_WINDOWS32;
    uint32_t dwFileType = VFT_APP;
    uint32_t dwFileSubtype = 0;
    uint32_t dwFileDateMS = 0;
    uint32_t dwFileDateLS = 0;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

// One string table: its language and code page and its (key, value) strings in UTF-16.
struct VVersionStringTable
{
    uint16_t Language = 0x0409;
    uint16_t CodePage = 0x04B0;
    std::vector<std::pair<std::u16string, std::u16string>> Strings;
};

// What a version block holds. Translations are (language, code page) pairs; without any, the block
// has no VarFileInfo.
struct VVersionBlockContent
{
    VS_FIXEDFILEINFO FixedInfo;
    std::vector<VVersionStringTable> StringTables;
    std::vector<std::pair<uint16_t, uint16_t>> Translations;
};

// The VS_VERSIONINFO bytes of the content. Throws std::length_error when the block would exceed the
// 65535 bytes that its length field can describe.
std::string BuildVersionBlock(const VVersionBlockContent& content);

// The value of a sub-block, as VerQueryValueW finds it: "\\" is the fixed file information,
// "\\VarFileInfo\\Translation" the translation list, "\\StringFileInfo\\040904b0\\ProductName" a
// string. Names match case-insensitively (ASCII). For a string the span is its UTF-16LE text up to
// (not including) its terminator; for the others it is the value's bytes. nullopt when the path
// does not name a value or the block is malformed.
struct VVersionValue
{
    size_t Offset = 0; // in the block
    size_t Size = 0;   // in bytes
    bool IsText = false;
};
std::optional<VVersionValue> QueryVersionValue(std::string_view block, std::u16string_view subBlock);

// The bytes of an ELF file's section, or nullopt when the file cannot be read, is not a well-formed
// ELF file (32 or 64 bits, little-endian) or has no such section, or the section is larger than
// maxSize.
std::optional<std::string> ReadElfSection(const std::string& path, std::string_view sectionName,
                                          size_t maxSize);

// The version block of a file (its VersionBlockSectionName section, cut to the block's length), or
// nullopt when it has none or the block is malformed. "/proc/self/exe" is the running program.
std::optional<std::string> ReadVersionBlock(const std::string& path);

} // namespace Platform
