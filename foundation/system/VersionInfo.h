#pragma once

// Version resources and version numbers: VVersionInfo reads the version block of a program file (by
// default the running program) and answers its strings and its fixed version numbers; packed 64-bit
// version numbers with a parser that says what was wrong; VVersionNumber, four or five integer parts
// with comparisons; and the loading of the program's raw resources, which fails with
// ResourceNotFoundError.

#include "platform/ResourceTable.h"

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace Ostrolux
{

using Platform::HMODULE;

class ResourceNotFoundError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The index of the translation to use among (language, code page) entries: the first whose language
// is userLanguage, else the first of language 0x0000, 0x0100, 0x0200 in that order, else the first.
// 0 for an empty list.
size_t ChooseTranslation(std::span<const std::pair<uint16_t, uint16_t>> translations, uint16_t userLanguage);

// The Windows language id of the user's locale (LC_ALL, LC_MESSAGES or LANG), 0x0409 when it is
// not set, "C" or "POSIX"; a language without a known id gives its primary language only.
uint16_t GetUserLanguageId();

class VVersionInfo
{
public:
    // Reads the version block of the file; an empty name means the running program. A file without
    // one (or that cannot be read) gives an object whose HasBlock is false.
    explicit VVersionInfo(const std::wstring& fileName = std::wstring());

    bool IsValid() const { return HasBlock && FixedInfoOffset != NoOffset; }

    // The text of a sub-block such as "\\StringFileInfo\\040904b0\\ProductName"; empty when missing.
    std::wstring GetStringValue(const std::wstring& subBlock) const;

    std::wstring GetComments() const;
    std::wstring GetCompanyName() const;
    std::wstring GetInternalName() const;
    std::wstring GetFileDescription() const;
    std::wstring GetProductName() const;
    std::wstring GetProductVersion() const;
    std::wstring GetLegalCopyright() const;
    std::wstring GetLegalTrademarks() const;
    std::wstring GetOriginalFilename() const;
    std::wstring GetPrivateBuild() const;
    std::wstring GetSpecialBuild() const;

    uint32_t GetFileVersionMS() const;
    uint32_t GetFileVersionLS() const;
    uint32_t GetProductVersionMS() const;
    uint32_t GetProductVersionLS() const;
    uint32_t GetFileFlags() const;
    uint32_t GetFileOS() const;
    uint32_t GetFileType() const;
    uint32_t GetFileSubtype() const;
    uint64_t GetFileVersion64() const;
    uint16_t GetVersionPart(int index) const;
    uint16_t GetMajorVersion() const { return GetVersionPart(0); }
    uint16_t GetMinorVersion() const { return GetVersionPart(1); }
    uint16_t GetReleaseVersion() const { return GetVersionPart(2); }

    std::wstring GetFileVersionText() const;
    std::wstring GetFileVersionText(int partCount) const;
    std::wstring GetShortVersionText() const;
    std::wstring GetMajorMinorText() const;
    std::wstring GetMajorMinorReleaseText() const;
    int32_t GetBuildNumber() const;
    bool IsVersionAtLeast(int a, int b, int c, int d) const;

    std::wstring GetFileFlagsText() const;
    std::wstring GetFileOSText() const;
    std::wstring GetFileTypeText() const;
    std::wstring GetFileSubtypeText() const;
    std::wstring GetVersionReport() const;

    void SetTranslation(uint8_t languageHigh, uint8_t languageLow, uint16_t codePage);
    bool FindTranslation(uint8_t languageLow, uint8_t languageHigh, uint16_t& codePage) const;

    static constexpr size_t NoOffset = SIZE_MAX;

    bool HasBlock = false;
    std::wstring StringTablePrefix;       // "\\StringFileInfo\\llllcccc\\" of the chosen table
    size_t TranslationsOffset = NoOffset; // the translation list in Data
    int32_t TranslationCount = 0;
    std::vector<uint8_t> Data;         // the whole version block
    size_t FixedInfoOffset = NoOffset; // VS_FIXEDFILEINFO in Data

private:
    uint32_t FixedField(size_t index) const;
    std::wstring GetKeyValue(const wchar_t* key) const;
};

// Packed version numbers: four 16-bit parts in 64 bits. The parts are added, not masked, so a part
// of 65536 or more spills into the part before it.
uint64_t MakeVersionNumber(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
std::wstring VersionNumberToText(uint64_t v);
// Reads up to four parts of a text such as "1.2.3.4"; returns how many were read and names the
// first part that is not a number in error.
int ParseVersionParts(const std::wstring& text, uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d,
                      std::wstring& error);
uint64_t ParseVersionNumber(const std::wstring& text);

// Four version parts, or five with the build's own number in the fifth.
class VVersionNumber
{
public:
    // The RC data resource that holds a program's fifth version part.
    static constexpr uint16_t FifthPartResourceId = 324;

    VVersionNumber() = default;
    VVersionNumber(int a, int b, int c, int d);
    VVersionNumber(int a, int b, int c, int d, int e);
    explicit VVersionNumber(const VVersionInfo& info);
    VVersionNumber(const VVersionInfo& info, int fifth);
    VVersionNumber(const std::wstring& text, int fifth);
    // The module's four file-version parts and, as the fifth, the little-endian 32-bit number at the
    // start of its RC data resource 324; empty when the module has no valid version block. Only the
    // running program carries resources, so another program's file throws ResourceNotFoundError.
    explicit VVersionNumber(const std::wstring& moduleFileName);

    bool IsSet() const { return !Parts.empty(); }
    std::wstring GetText() const;
    std::wstring GetFourPartText() const;
    std::wstring GetFifthPartText() const;

    // Lexicographic over the parts that both hold.
    friend bool operator==(const VVersionNumber& a, const VVersionNumber& b) { return Compare(a, b) == 0; }
    friend bool operator!=(const VVersionNumber& a, const VVersionNumber& b) { return Compare(a, b) != 0; }
    friend bool operator<(const VVersionNumber& a, const VVersionNumber& b) { return Compare(a, b) < 0; }
    friend bool operator<=(const VVersionNumber& a, const VVersionNumber& b) { return Compare(a, b) <= 0; }
    friend bool operator>(const VVersionNumber& a, const VVersionNumber& b) { return Compare(a, b) > 0; }
    friend bool operator>=(const VVersionNumber& a, const VVersionNumber& b) { return Compare(a, b) >= 0; }

    std::vector<int32_t> Parts;

private:
    static int Compare(const VVersionNumber& a, const VVersionNumber& b);
};

// The RC data resource of a module (null: the running program). The data stays valid for the life
// of the process. Throws ResourceNotFoundError when it is missing or empty.
const void* LoadRcDataResource(HMODULE module, const wchar_t* name, uint32_t& size);
std::vector<char> LoadRcDataResource(HMODULE module, const wchar_t* name);
// The module's version block (resource 1 of RT_VERSION).
std::vector<char> LoadVersionResource(HMODULE module);

} // namespace Ostrolux
