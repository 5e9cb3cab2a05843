/*
 * Reads a program's version resource block and answers questions about it: the fixed-info fields,
 * the string table of one translation, and text forms of both. The VVersionInfo constructor copies
 * the block into Data and records where the fixed info and the translation table lie. It then
 * picks the translation that best matches the user's locale and sets StringTablePrefix. Each
 * string getter appends its key to that prefix and queries the copied block again. The file also
 * packs and parses four-part version numbers, builds VVersionNumber values of four or five parts
 * (the fifth from an RCDATA resource of the running program), and loads resources, throwing
 * ResourceNotFoundError when none is found.
 */
#include "foundation/system/VersionInfo.h"

#include "foundation/text/Encoding.h"
#include "foundation/text/Format.h"
#include "foundation/text/NumberParse.h"
#include "foundation/text/Strings.h"
#include "foundation/text/Tokenizer.h"
#include "platform/VersionBlock.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <sys/stat.h>

namespace Ostrolux
{
namespace
{

// The running program's executable. An empty file name reads it, and VVersionNumber stats it to
// tell whether a named file is this same program.
const char* const RunningProgram = "/proc/self/exe";

// Views the copied block as bytes for QueryVersionValue and for slicing text values; the view is
// valid only while Data is unchanged.
std::string_view BlockView(const std::vector<uint8_t>& data)
{
    return std::string_view(reinterpret_cast<const char*>(data.data()), data.size());
}

// Little-endian 32-bit read at a byte offset, independent of host byte order: bytes 09 04 B0 04
// give 0x04B00409. The caller keeps offset + 3 inside data.
uint32_t Get32(const std::vector<uint8_t>& data, size_t offset)
{
    return static_cast<uint32_t>(data[offset]) | (static_cast<uint32_t>(data[offset + 1]) << 8) |
           (static_cast<uint32_t>(data[offset + 2]) << 16) | (static_cast<uint32_t>(data[offset + 3]) << 24);
}

// Joins the parts with dots: {1, 2, 3} gives "1.2.3", and a count of 0 gives an empty string.
std::wstring JoinParts(const int32_t* parts, size_t count)
{
    std::wstring text;
    for (size_t i = 0; i < count; ++i)
    {
        if (i != 0)
            text += L'.';
        text += Format(L"%d", parts[i]);
    }
    return text;
}

// Windows language ids of the locales the program is likely to meet, and of their languages.
struct VLanguageId
{
    const char* Name;
    // A full locale id in LocaleIds, but only the primary language id in LanguageIds.
    uint16_t Id;
};

// Exact language_COUNTRY matches, tried before the language-only table.
constexpr VLanguageId LocaleIds[] = {
    {"en_US", 0x0409}, {"en_GB", 0x0809}, {"en_AU", 0x0C09}, {"en_CA", 0x1009}, {"en_NZ", 0x1409},
    {"en_IE", 0x1809}, {"de_DE", 0x0407}, {"de_CH", 0x0807}, {"de_AT", 0x0C07}, {"fr_FR", 0x040C},
    {"fr_BE", 0x080C}, {"fr_CA", 0x0C0C}, {"fr_CH", 0x100C}, {"es_ES", 0x0C0A}, {"es_MX", 0x080A},
    {"it_IT", 0x0410}, {"nl_NL", 0x0413}, {"nl_BE", 0x0813}, {"pt_BR", 0x0416}, {"pt_PT", 0x0816},
    {"zh_CN", 0x0804}, {"zh_TW", 0x0404}, {"nb_NO", 0x0414}, {"nn_NO", 0x0814},
};

// Primary language ids; GetUserLanguageId ORs 0x0400 onto them. "nb" and "no" share one id.
constexpr VLanguageId LanguageIds[] = {
    {"en", 0x09}, {"de", 0x07}, {"fr", 0x0C}, {"es", 0x0A}, {"it", 0x10}, {"nl", 0x13}, {"pt", 0x16},
    {"zh", 0x04}, {"nb", 0x14}, {"no", 0x14}, {"da", 0x06}, {"sv", 0x1D}, {"fi", 0x0B}, {"is", 0x0F},
    {"pl", 0x15}, {"cs", 0x05}, {"ru", 0x19}, {"ja", 0x11}, {"ko", 0x12}, {"el", 0x08}, {"tr", 0x1F},
    {"hu", 0x0E}, {"et", 0x25}, {"lv", 0x26}, {"lt", 0x27}, {"uk", 0x22}, {"hr", 0x1A}, {"ro", 0x18},
};

// Names the failing part in ParseVersionParts' error. The index there is at most 3, because the
// loop stops after four parts.
const wchar_t* const Ordinals[] = {L"1st", L"2nd", L"3rd", L"4th"};

} // namespace

// Tries userLanguage first, then 0x0000, 0x0100 and 0x0200, and returns the index of the first
// entry with that language. With no match it returns 0, so the caller must pass a non-empty span.
// Example: languages {0x0407, 0x0409} with user 0x0409 give 1; with user 0x040C they give 0.
size_t ChooseTranslation(std::span<const std::pair<uint16_t, uint16_t>> translations, uint16_t userLanguage)
{
    for (uint16_t language : {userLanguage, uint16_t{0x0000}, uint16_t{0x0100}, uint16_t{0x0200}})
    {
        for (size_t i = 0; i < translations.size(); ++i)
        {
            if (translations[i].first == language)
                return i;
        }
    }
    return 0;
}

// Maps the POSIX locale environment to a Windows language id, taking the first non-empty value
// among LC_ALL, LC_MESSAGES and LANG.
uint16_t GetUserLanguageId()
{
    std::string locale;
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
    {
        const char* value = std::getenv(variable);
        if (value && value[0])
        {
            locale = value;
            break;
        }
    }
    // Drops the codeset and modifier: "de_DE.UTF-8@euro" becomes "de_DE". Without either
    // character, find_first_of gives npos and the whole string is kept.
    locale = locale.substr(0, locale.find_first_of(".@"));
    // An unset, C or POSIX locale falls back to 0x0409, as does an unknown language at the end.
    if (locale.empty() || locale == "C" || locale == "POSIX")
        return 0x0409;
    for (const auto& entry : LocaleIds)
    {
        if (locale == entry.Name)
            return entry.Id;
    }
    // With no exact match, the language alone is tried: "de_LU" gives "de" and then 0x0407. A
    // locale without '_' is used whole.
    const std::string language = locale.substr(0, locale.find('_'));
    for (const auto& entry : LanguageIds)
    {
        if (language == entry.Name)
            return static_cast<uint16_t>(0x0400 | entry.Id); // the language's default country
    }
    return 0x0409;
}

// ---------------------------------------------------------------------------------------------
// VVersionInfo

VVersionInfo::VVersionInfo(const std::wstring& fileName)
{
    const std::string path = fileName.empty() ? std::string(RunningProgram) : WideToUtf8(fileName);
    const auto block = Platform::ReadVersionBlock(path);
    if (!block)
        return;
    Data.assign(block->begin(), block->end());
    HasBlock = true;

    // The root query gives VS_FIXEDFILEINFO. It is kept only when it is binary, large enough and
    // starts with the signature; otherwise FixedInfoOffset keeps its initial value.
    const auto fixed = Platform::QueryVersionValue(*block, u"\\");
    if (fixed && !fixed->IsText && fixed->Size >= sizeof(Platform::VS_FIXEDFILEINFO) &&
        Get32(Data, fixed->Offset) == Platform::VS_FFI_SIGNATURE)
        FixedInfoOffset = fixed->Offset;

    // Each translation entry takes 4 bytes, with the language in the low word and the code page in
    // the high word. Size / 4 drops a trailing partial entry. Without a table, no translation is
    // chosen and StringTablePrefix keeps its initial value.
    const auto translations = Platform::QueryVersionValue(*block, u"\\VarFileInfo\\Translation");
    if (!translations || translations->IsText || translations->Size < 4)
        return;
    TranslationsOffset = translations->Offset;
    TranslationCount = static_cast<int32_t>(translations->Size / 4);
    std::vector<std::pair<uint16_t, uint16_t>> entries;
    for (int32_t i = 0; i < TranslationCount; ++i)
    {
        const uint32_t entry = Get32(Data, TranslationsOffset + 4 * static_cast<size_t>(i));
        entries.emplace_back(static_cast<uint16_t>(entry & 0xFFFF), static_cast<uint16_t>(entry >> 16));
    }
    // entries is non-empty here because Size >= 4, so the chosen index is always in range.
    const auto& [language, codePage] = entries[ChooseTranslation(entries, GetUserLanguageId())];
    // Splits the language into its bytes for SetTranslation: language 0x0409 with code page 0x04B0
    // gives the prefix "\StringFileInfo\040904b0\".
    SetTranslation(static_cast<uint8_t>(language >> 8), static_cast<uint8_t>(language & 0xFF), codePage);
}

// Returns an empty string when the info is not valid, when subBlock has no UTF-16 form, when the
// path is missing, or when its value is binary. Otherwise it decodes the value's UTF-16LE bytes
// from the block.
std::wstring VVersionInfo::GetStringValue(const std::wstring& subBlock) const
{
    if (!IsValid())
        return std::wstring();
    std::u16string path;
    try
    {
        // An EncodingError from the conversion becomes an empty result instead of propagating.
        path = ToUtf16(subBlock);
    }
    catch (const EncodingError&)
    {
        return std::wstring();
    }
    const auto value = Platform::QueryVersionValue(BlockView(Data), path);
    if (!value || !value->IsText)
        return std::wstring();
    return FromUtf16Le(BlockView(Data).substr(value->Offset, value->Size));
}

// Builds a path such as "\StringFileInfo\040904b0\CompanyName" from the prefix chosen at
// construction.
std::wstring VVersionInfo::GetKeyValue(const wchar_t* key) const
{
    return GetStringValue(StringTablePrefix + key);
}

std::wstring VVersionInfo::GetComments() const
{
    return GetKeyValue(L"Comments");
}
std::wstring VVersionInfo::GetCompanyName() const
{
    return GetKeyValue(L"CompanyName");
}
std::wstring VVersionInfo::GetInternalName() const
{
    return GetKeyValue(L"InternalName");
}
std::wstring VVersionInfo::GetFileDescription() const
{
    return GetKeyValue(L"FileDescription");
}
std::wstring VVersionInfo::GetProductName() const
{
    return GetKeyValue(L"ProductName");
}
std::wstring VVersionInfo::GetProductVersion() const
{
    return GetKeyValue(L"ProductVersion");
}
std::wstring VVersionInfo::GetLegalCopyright() const
{
    return GetKeyValue(L"LegalCopyright");
}
std::wstring VVersionInfo::GetLegalTrademarks() const
{
    return GetKeyValue(L"LegalTrademarks");
}
std::wstring VVersionInfo::GetOriginalFilename() const
{
    return GetKeyValue(L"OriginalFilename");
}
std::wstring VVersionInfo::GetPrivateBuild() const
{
    return GetKeyValue(L"PrivateBuild");
}
std::wstring VVersionInfo::GetSpecialBuild() const
{
    return GetKeyValue(L"SpecialBuild");
}

// The fields of VS_FIXEDFILEINFO by their index (0 is the signature).
uint32_t VVersionInfo::FixedField(size_t index) const
{
    // Each field is 4 bytes from the signature at index 0, so index 2 lies at offset + 8. Every
    // field reads 0 when the info is not valid.
    return IsValid() ? Get32(Data, FixedInfoOffset + 4 * index) : 0;
}

uint32_t VVersionInfo::GetFileVersionMS() const
{
    return FixedField(2);
}
uint32_t VVersionInfo::GetFileVersionLS() const
{
    return FixedField(3);
}
uint32_t VVersionInfo::GetProductVersionMS() const
{
    return FixedField(4);
}
uint32_t VVersionInfo::GetProductVersionLS() const
{
    return FixedField(5);
}
uint32_t VVersionInfo::GetFileFlags() const
{
    return FixedField(7);
}
uint32_t VVersionInfo::GetFileOS() const
{
    return FixedField(8);
}
uint32_t VVersionInfo::GetFileType() const
{
    return FixedField(9);
}
uint32_t VVersionInfo::GetFileSubtype() const
{
    return FixedField(10);
}

uint64_t VVersionInfo::GetFileVersion64() const
{
    // The MS half goes in the upper 32 bits, so comparing these 64-bit values follows version
    // order.
    return (static_cast<uint64_t>(GetFileVersionMS()) << 32) | GetFileVersionLS();
}

// Indices 0 to 3 give the high and low words of MS, then of LS. MS 0x00020005 with LS 0x00030007
// gives 2, 5, 3, 7; any other index gives 0.
uint16_t VVersionInfo::GetVersionPart(int index) const
{
    switch (index)
    {
    case 0:
        return static_cast<uint16_t>(GetFileVersionMS() >> 16);
    case 1:
        return static_cast<uint16_t>(GetFileVersionMS() & 0xFFFF);
    case 2:
        return static_cast<uint16_t>(GetFileVersionLS() >> 16);
    case 3:
        return static_cast<uint16_t>(GetFileVersionLS() & 0xFFFF);
    default:
        return 0;
    }
}

std::wstring VVersionInfo::GetFileVersionText() const
{
    return GetFileVersionText(4);
}

std::wstring VVersionInfo::GetFileVersionText(int partCount) const
{
    int32_t parts[4];
    // partCount is clamped to 0..4: 6 gives all four parts and -1 gives an empty string.
    const size_t count = static_cast<size_t>(std::clamp(partCount, 0, 4));
    for (size_t i = 0; i < count; ++i)
        parts[i] = GetVersionPart(static_cast<int>(i));
    return JoinParts(parts, count);
}

std::wstring VVersionInfo::GetShortVersionText() const
{
    return GetFileVersionText(3);
}

std::wstring VVersionInfo::GetMajorMinorText() const
{
    return Format(L"%d.%d", GetVersionPart(0), GetVersionPart(1));
}

std::wstring VVersionInfo::GetMajorMinorReleaseText() const
{
    return Format(L"%d.%d.%d", GetVersionPart(0), GetVersionPart(1), GetVersionPart(2));
}

int32_t VVersionInfo::GetBuildNumber() const
{
    if (!IsValid())
        return 0;
    const std::wstring text = GetFileVersionText();
    const size_t first = text.find(L'.');
    const size_t second = first == std::wstring::npos ? first : text.find(L'.', first + 1);
    if (second == std::wstring::npos)
        return 0;
    int32_t number = 0;
    ParseNumber(std::wstring_view(text).substr(second + 1), number); // the digits before the next dot
    return number;
}

bool VVersionInfo::IsVersionAtLeast(int a, int b, int c, int d) const
{
    const int wanted[] = {a, b, c};
    for (int i = 0; i < 3; ++i)
    {
        if (GetVersionPart(i) != wanted[i])
            return GetVersionPart(i) > wanted[i];
    }
    return GetVersionPart(3) >= d;
}

std::wstring VVersionInfo::GetFileFlagsText() const
{
    if (!IsValid())
        return std::wstring();
    // Set bits are named in this table's order, each followed by a space, and unknown bits are
    // dropped. With no known bit set, the result is the flags as 8 hex digits.
    static const std::pair<uint32_t, const wchar_t*> flags[] = {
        {0x01, L"VS_FF_DEBUG "},      {0x10, L"VS_FF_INFOINFERRED "}, {0x04, L"VS_FF_PATCHED "},
        {0x02, L"VS_FF_PRERELEASE "}, {0x08, L"VS_FF_PRIVATEBUILD "}, {0x20, L"VS_FF_SPECIALBUILD "},
    };
    std::wstring text;
    for (const auto& [bit, name] : flags)
    {
        if (GetFileFlags() & bit)
            text += name;
    }
    return text.empty() ? Format(L"%08x", GetFileFlags()) : text;
}

std::wstring VVersionInfo::GetFileOSText() const
{
    if (!IsValid())
        return std::wstring();
    static const wchar_t* const systems[] = {L"VOS_UNKNOWN", L"VOS_DOS", L"VOS_OS216", L"VOS_OS232",
                                             L"VOS_NT"};
    static const wchar_t* const shells[] = {L"", L"/VOS_WINDOWS16", L"/VOS_PM16", L"/VOS_PM32",
                                            L"/VOS_WINDOWS32"};
    // The high word indexes systems and the low word indexes shells: 0x00040004 gives
    // "VOS_NT/VOS_WINDOWS32". A part out of range adds nothing.
    const uint32_t system = GetFileOS() >> 16;
    const uint32_t shell = GetFileOS() & 0xFFFF;
    std::wstring text = system < std::size(systems) ? systems[system] : L"";
    if (shell < std::size(shells))
        text += shells[shell];
    return text;
}

std::wstring VVersionInfo::GetFileTypeText() const
{
    if (!IsValid())
        return std::wstring();
    static const wchar_t* const types[] = {L"VFT_UNKNOWN", L"VFT_APP", L"VFT_DLL", L"VFT_DRV",
                                           L"VFT_FONT",    L"VFT_VXD", L"",        L"VFT_STATIC_LIB"};
    // The empty entry at 6 and any type of 8 or more give an empty string.
    return GetFileType() < std::size(types) ? types[GetFileType()] : L"";
}

std::wstring VVersionInfo::GetFileSubtypeText() const
{
    if (!IsValid())
        return std::wstring();
    const uint32_t subtype = GetFileSubtype();
    // The subtype's meaning depends on the type: 5 shows the raw id, 4 uses the font names, and
    // every other type uses the driver names, so subtype 0 reads "VFT2_UNKNOWN".
    if (GetFileType() == 5)
        return Format(L"VFT_VXD %08x", subtype);
    if (GetFileType() == 4)
    {
        static const wchar_t* const fonts[] = {L"VFT2_UNKNOWN", L"VFT2_FONT_RASTER", L"VFT2_FONT_VECTOR",
                                               L"VFT2_FONT_TRUETYPE"};
        return subtype < std::size(fonts) ? fonts[subtype] : L"";
    }
    static const wchar_t* const drivers[] = {
        L"VFT2_UNKNOWN",         L"VFT2_DRV_PRINTER", L"VFT2_DRV_KEYBOARD", L"VFT2_DRV_LANGUAGE",
        L"VFT2_DRV_DISPLAY",     L"VFT2_DRV_MOUSE",   L"VFT2_DRV_NETWORK",  L"VFT2_DRV_SYSTEM",
        L"VFT2_DRV_INSTALLABLE", L"VFT2_DRV_SOUND"};
    return subtype < std::size(drivers) ? drivers[subtype] : L"";
}

std::wstring VVersionInfo::GetVersionReport() const
{
    if (!IsValid())
        return L"no version resource found\n";
    // Writes one "Name:value" line per field; the hex fields have no leading zeros.
    std::wostringstream out;
    out << L"InternalName:" << GetInternalName() << L"\n";
    out << L"FileVersion:" << GetFileVersionText() << L"\n";
    out << L"FileDescription:" << GetFileDescription() << L"\n";
    out << L"BuildNumber:" << Format(L"%d", GetBuildNumber()) << L"\n";
    out << L"CompanyName:" << GetCompanyName() << L"\n";
    out << L"ProductName:" << GetProductName() << L"\n";
    out << L"ProductVersion:" << GetProductVersion() << L"\n";
    out << L"Comments:" << GetComments() << L"\n";
    out << L"LegalCopyright:" << GetLegalCopyright() << L"\n";
    out << L"LegalTrademarks:" << GetLegalTrademarks() << L"\n";
    out << L"OriginalFilename:" << GetOriginalFilename() << L"\n";
    out << L"PrivateBuild:" << GetPrivateBuild() << L"\n";
    out << L"SpecialBuild:" << GetSpecialBuild() << L"\n";
    out << L"FileVersionLS:0x" << Format(L"%x", GetFileVersionLS()) << L"\n";
    out << L"FileVersionMS:0x" << Format(L"%x", GetFileVersionMS()) << L"\n";
    out << L"ProductVersionLS:0x" << Format(L"%x", GetProductVersionLS()) << L"\n";
    out << L"ProductVersionMS:0x" << Format(L"%x", GetProductVersionMS()) << L"\n";
    return out.str();
}

void VVersionInfo::SetTranslation(uint8_t languageHigh, uint8_t languageLow, uint16_t codePage)
{
    // Writes two lowercase hex digits per language byte and four for the code page.
    StringTablePrefix = Format(L"\\StringFileInfo\\%02x%02x%04x\\", languageHigh, languageLow, codePage);
}

// The parameters are in low, high order, the reverse of SetTranslation. Searches the whole table,
// not just the chosen translation, and leaves codePage unchanged when nothing matches.
bool VVersionInfo::FindTranslation(uint8_t languageLow, uint8_t languageHigh, uint16_t& codePage) const
{
    const uint32_t language = (static_cast<uint32_t>(languageHigh) << 8) | languageLow;
    for (int32_t i = 0; i < TranslationCount; ++i)
    {
        const uint32_t entry = Get32(Data, TranslationsOffset + 4 * static_cast<size_t>(i));
        if ((entry & 0xFFFF) == language)
        {
            codePage = static_cast<uint16_t>(entry >> 16);
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Packed version numbers

uint64_t MakeVersionNumber(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    // Each part is meant to fit 16 bits; a wider part carries into the part above. For example,
    // (1, 2, 3, 4) gives 0x0001000200030004.
    return (static_cast<uint64_t>(a) << 48) + (static_cast<uint64_t>(b) << 32) +
           (static_cast<uint64_t>(c) << 16) + d;
}

std::wstring VersionNumberToText(uint64_t v)
{
    // Reverses MakeVersionNumber for parts below 65536.
    return Format(L"%d.%d.%d.%d", static_cast<uint32_t>(v >> 48), static_cast<uint32_t>((v >> 32) & 0xFFFF),
                  static_cast<uint32_t>((v >> 16) & 0xFFFF), static_cast<uint32_t>(v & 0xFFFF));
}

int ParseVersionParts(const std::wstring& text, uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d,
                      std::wstring& error)
{
    // All four outputs are zeroed first, so parts that are not read stay 0. Empty text returns 0
    // without setting error.
    uint32_t* parts[] = {&a, &b, &c, &d};
    for (uint32_t* part : parts)
        *part = 0;
    if (text.empty())
        return 0;
    VTokenizer tokenizer(text, L".");
    int read = 0;
    for (size_t i = 0; i < tokenizer.Count() && read < 4; ++i)
    {
        const std::wstring& token = tokenizer.GetToken(static_cast<unsigned>(i));
        if (token.empty())
            continue; // consecutive dots count as one
        int32_t number = 0;
        const VParseResult result = ParseNumber(token, number);
        // A token is rejected only when it is blank or its invalid character is at position 0;
        // otherwise the number ParseNumber produced is kept. "1.2.x" returns 2 with a = 1, b = 2
        // and error "bad version:non-numeric 3rd part:x".
        if (IsBlank(token) || (result.Status == VParseResult::InvalidCharacter && result.Position == 0))
        {
            error = std::wstring(L"bad version:non-numeric ") + Ordinals[read] + L" part:" + token;
            return read;
        }
        *parts[read++] = static_cast<uint32_t>(number);
    }
    // Text made only of dots yields no tokens to read.
    if (read == 0)
        error = L"bad version:nothing found";
    return read;
}

uint64_t ParseVersionNumber(const std::wstring& text)
{
    uint32_t a, b, c, d;
    std::wstring error;
    // Both unparsable text and "0" give 0, so a 0 result cannot tell them apart.
    return ParseVersionParts(text, a, b, c, d, error) > 0 ? MakeVersionNumber(a, b, c, d) : 0;
}

// ---------------------------------------------------------------------------------------------
// VVersionNumber

VVersionNumber::VVersionNumber(int a, int b, int c, int d) : Parts{a, b, c, d} {}

// A five-part number; Compare looks at the fifth part only when both numbers have one.
VVersionNumber::VVersionNumber(int a, int b, int c, int d, int e) : Parts{a, b, c, d, e} {}

VVersionNumber::VVersionNumber(const VVersionInfo& info)
    : Parts{info.GetVersionPart(0), info.GetVersionPart(1), info.GetVersionPart(2), info.GetVersionPart(3)}
{
}

VVersionNumber::VVersionNumber(const VVersionInfo& info, int fifth) : VVersionNumber(info)
{
    Parts.push_back(fifth);
}

VVersionNumber::VVersionNumber(const std::wstring& text, int fifth)
{
    uint32_t a, b, c, d;
    std::wstring error;
    // Parse errors are ignored: unread parts are 0 and the fifth is always appended, so the result
    // always has five parts.
    ParseVersionParts(text, a, b, c, d, error);
    Parts = {static_cast<int32_t>(a), static_cast<int32_t>(b), static_cast<int32_t>(c),
             static_cast<int32_t>(d), fifth};
}

VVersionNumber::VVersionNumber(const std::wstring& moduleFileName)
{
    const VVersionInfo info(moduleFileName);
    // Without a valid block, Parts keeps its default.
    if (!info.IsValid())
        return;
    // Resources come from the running program's own table; another program's file has none.
    struct stat self, module;
    // A file is the running program when it has the same device and inode, so another path to the
    // same file also counts. A failed stat counts as a different file and leads to the throw.
    const bool isSelf =
        moduleFileName.empty() ||
        (stat(RunningProgram, &self) == 0 && stat(WideToUtf8(moduleFileName).c_str(), &module) == 0 &&
         self.st_dev == module.st_dev && self.st_ino == module.st_ino);
    if (!isSelf)
        throw ResourceNotFoundError("Can't find requested resource");
    const std::vector<char> data =
        LoadRcDataResource(nullptr, Platform::MakeIntResource(FifthPartResourceId));
    if (data.size() < 4)
        throw ResourceNotFoundError("Requested resource could not be loaded");
    uint32_t fifth = 0;
    // Reads the first 4 bytes little-endian from index 3 down to 0: bytes 2A 00 00 00 give 42.
    for (size_t i = 4; i-- > 0;)
        fifth = (fifth << 8) | static_cast<uint8_t>(data[i]);
    *this = VVersionNumber(info, static_cast<int32_t>(fifth));
}

std::wstring VVersionNumber::GetText() const
{
    std::wstring text = GetFourPartText();
    if (Parts.size() == 5)
        text += L" (" + GetFifthPartText() + L")";
    return text;
}

std::wstring VVersionNumber::GetFourPartText() const
{
    return JoinParts(Parts.data(), std::min<size_t>(Parts.size(), 4));
}

std::wstring VVersionNumber::GetFifthPartText() const
{
    return Parts.size() == 5 ? Format(L"%d", Parts[4]) : std::wstring();
}

int VVersionNumber::Compare(const VVersionNumber& a, const VVersionNumber& b)
{
    const size_t n = std::min(a.Parts.size(), b.Parts.size());
    for (size_t i = 0; i < n; ++i)
    {
        if (a.Parts[i] != b.Parts[i])
            return a.Parts[i] < b.Parts[i] ? -1 : 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Resources

const void* LoadRcDataResource(HMODULE module, const wchar_t* name, uint32_t& size)
{
    // Only a null module is searched, in the running program's resources; any other module gives
    // the not-found error.
    const auto data = module ? std::nullopt : Platform::FindResource(Platform::RT_RCDATA, name);
    if (!data)
        throw ResourceNotFoundError("Can't find requested resource");
    if (data->empty())
        throw ResourceNotFoundError("Requested resource was empty");
    size = static_cast<uint32_t>(data->size());
    return data->data();
}

std::vector<char> LoadRcDataResource(HMODULE module, const wchar_t* name)
{
    uint32_t size = 0;
    const char* data = static_cast<const char*>(LoadRcDataResource(module, name, size));
    // Copies the resource bytes into a vector that the caller owns.
    return std::vector<char>(data, data + size);
}

std::vector<char> LoadVersionResource(HMODULE module)
{
    // As with RCDATA, only a null module reads the running program's version block; any other
    // module throws.
    const auto block = module ? std::nullopt : Platform::ReadVersionBlock(RunningProgram);
    if (!block)
        throw ResourceNotFoundError("Can't find version info resource");
    return std::vector<char>(block->begin(), block->end());
}

} // namespace Ostrolux
