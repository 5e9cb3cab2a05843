/*
 * Builds the fixed, ordered list of reader prototypes and wraps it in VEchoDataFileReader, which
 * answers name tests and picks a reader for a file by running each prototype's content test in
 * turn. Two constant tables map a type code to its display name and to its file extensions. After
 * construction, Prototypes holds no null entries and TypeCodes holds each prototype's
 * GetDataFileType value at the same index. The name and extension lookups are free functions that
 * depend only on the tables, not on any reader.
 */
#include "readers/ReaderRegistry.h"

#include "foundation/files/File.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>

// ---- The readers of this system: one include per format family ----
// (each reader's header goes here)
#include "readers/Azfp.h"
#include "readers/BiosonicsDT4.h"
#include "readers/Didson.h"
#include "readers/Ek5.h"
#include "readers/Ek80Raw.h"
#include "readers/HtiSample.h"
#include "readers/HtiText.h"
#include "readers/KongsbergM3.h"
#include "readers/QuorvaneDataFile.h"
#include "readers/ResonSeaBat7k.h"
#include "readers/SimradRaw.h"
// ---- end of the readers' includes ----

namespace Ostrolux
{

namespace
{

// One row of the name table, which is searched linearly for an exact Code match. Several codes may
// share one display name, for example 0x7A000000 and 0x7B000000.
struct VTypeName
{
    uint32_t Code;
    std::wstring_view Name;
};

// Any code missing from this table gets "(Unsupported data file type)" from GetDataFileTypeName.
// For example, 0x96000000 gives "Quorvane Data File Format", the same value
// VQuorvaneDataFile::GetDataFileType returns.
constexpr VTypeName TypeNames[] = {
    {0x00000000, L"Virtual"},
    {0x10000000, L"Fennick"},
    {0x20000000, L"Tindrel 500"},
    {0x30000000, L"EY500/EP500"},
    {0x40000000, L"BI500"},
    {0x50000000, L"Kaijo KFC"},
    {0x60000000, L"HAC v1.x"},
    {0x61000000, L"Furuno FQ80"},
    {0x70000000, L"HTI raw echo"},
    {0x71000000, L"HTI sample"},
    {0x72000000, L"HTI integration"},
    {0x73000000, L"Reson SeaBat 6012"},
    {0x74000000, L"HTI physical echo"},
    {0x75000000, L"RD Instruments Workhorse"},
    {0x79000000, L"Tindrel SM"},
    {0x7A000000, L"HARP TS4"},
    {0x7B000000, L"HARP TS4"},
    {0x7C000000, L"HTI sample configuration"},
    {0x7D000000, L"HTI sample calibration"},
    {0x7E000000, L"ER60"},
    {0x80000000, L"BioSonics DT"},
    {0x83000000, L"Kongsberg Mesotech SMB"},
    {0x84000000, L"Furuno ETR-30N"},
    {0x85000000, L"Furuno ETR-30N"},
    {0x86000000, L"Furuno ETR-30N"},
    {0x87000000, L"ME70"},
    {0x88000000, L"Reson SeaBat 7k series"},
    {0x89000000, L"Simrad SP70 or SH80"},
    {0x8A000000, L"SciFish SF2K"},
    {0x8C000000, L"Tindrel 500 (Ex60 source)"},
    {0x8D000000, L"Video file"},
    {0x8E000000, L"Simrad SX90, SH90, SC90 or SU90"},
    {0x8F000000, L"Kongsberg Mesotech M3/Flexview (beamformed)"},
    {0x90000000, L"EK500/EY500"},
    {0x91000000, L"ARIS"},
    {0x92000000, L"Simrad EK80, ES80, WBAT, EKAuto or Kongsberg EA640"},
    {0x93000000, L"WASSP NWSF"},
    {0x94000000, L"ASL AZFP"},
    {0x95000000, L"Sonic KFC-6000/KSE-300"},
    {0x96000000, L"Quorvane Data File Format"},
    {0x97000000, L"Image file"},
    {0xA0000000, L"SM2000"},
    {0xA2000000, L"Comma-separated heading values"},
    {0xA3000000, L"Comma-separated multibeam color values"},
    {0xA4000000, L"Comma-separated multibeam targets"},
    {0xA5000000, L"Comma-separated roll values"},
    {0xA6000000, L"Comma-separated split-beam angles"},
    {0xA7000000, L"Comma-separated pitch values"},
    {0xA8000000, L"BlueView"},
    {0xB0000000, L"Ex60/Ex70/EK15"},
    {0xB1000000, L"Comma-separated Power_dB values"},
    {0xD0000000, L"Tindrel 60"},
    {0xE0000000, L"Comma-separated linear values"},
    {0xE1000000, L"Comma-separated GPS values"},
    {0xE2000000, L"Comma-separated Sv values"},
    {0xE3000000, L"Comma-separated target values"},
    {0xE4000000, L"Comma-separated TS values"},
    {0xE6000000, L"DIDSON"},
    {0xE7000000, L"Reson SeaBat 8000 series snapshot"},
    {0xE8000000, L"Kongsberg EM series"},
    {0xEA000000, L"Comma-separated multibeam beamformed magnitude values"},
    {0xEB000000, L"Comma-separated multibeam beamformed phase values"},
    {0xEC000000, L"Comma-separated multibeam Sv values"},
    {0xED000000, L"Comma-separated multibeam TS values"},
    {0xEE000000, L"Comma-separated multibeam unspecified dB values"},
    {0xEF000000, L"Comma-separated multibeam boolean values"},
};

// One row of the extension table, covering a closed range of codes. Extensions may list several
// entries separated by ", ", such as ".all, .wcd", and callers get that text unsplit.
struct VTypeExtensions
{
    // Since only codes with zero low 24 bits are looked up, a range such as 0xA2000000..0xA7000000
    // covers six codes.
    uint32_t First; // a range of codes, both ends included (in steps of 0x01000000)
    uint32_t Last;
    std::wstring_view Extensions;
};

// The first row whose range contains the code wins, so row order matters only where ranges
// overlap. A code with no row, such as 0x94000000, gets an empty string.
constexpr VTypeExtensions TypeExtensions[] = {
    {0x20000000, 0x20000000, L".ek5"},
    {0x30000000, 0x30000000, L".dgn"},
    {0x60000000, 0x60000000, L".hac"},
    {0x61000000, 0x61000000, L".HAC"},
    {0x70000000, 0x70000000, L".raw"},
    {0x87000000, 0x87000000, L".raw"},
    {0x8E000000, 0x8E000000, L".raw"},
    {0x90000000, 0x90000000, L".raw"},
    {0x92000000, 0x92000000, L".raw"},
    {0xB0000000, 0xB0000000, L".raw"},
    {0x71000000, 0x71000000, L".smp"},
    {0x72000000, 0x72000000, L".int"},
    {0x73000000, 0x73000000, L".sbi"},
    {0x74000000, 0x74000000, L".bot"},
    {0x7E000000, 0x7E000000, L".dg"},
    {0x80000000, 0x80000000, L".dt4"},
    {0x83000000, 0x83000000, L".all, .wcd"},
    {0x88000000, 0x88000000, L".s7k"},
    {0x89000000, 0x89000000, L".dat, .dzt"},
    {0x8A000000, 0x8A000000, L".sfd"},
    // Tindrel 500 telegrams recorded from an Ex60 source are kept in EK500 telegram logs.
    {0x8C000000, 0x8C000000, L".ek5"},
    {0x8F000000, 0x8F000000, L".imb"},
    {0x91000000, 0x91000000, L".aris"},
    {0x93000000, 0x93000000, L".nwsf"},
    {0x96000000, 0x96000000, L".qvd"},
    {0xA2000000, 0xA7000000, L".csv"},
    {0xB1000000, 0xB1000000, L".csv"},
    {0xE0000000, 0xE4000000, L".csv"},
    {0xEA000000, 0xEF000000, L".csv"},
    {0xA8000000, 0xA8000000, L".son"},
    {0xD0000000, 0xD0000000, L".ek6, .ek60"},
    {0xE6000000, 0xE6000000, L".ddf"},
    {0xE7000000, 0xE7000000, L".raw, .sns"},
    // Kongsberg EM series multibeam recordings.
    {0xE8000000, 0xE8000000, L".all, .wcd"},
    // Fennick (0x10000000): no file extension is known.
};

// A code names a type only with its low 24 bits zero.
constexpr uint32_t TypeCodeLowBits = 0x00FFFFFF;

} // namespace

// Returns a fresh list on every call. Each prototype is built with a null file and serves only for
// its name test, content test and CreateReader. Because CreateReader picks the first prototype
// whose content test accepts, a reader placed earlier here wins over a later one that would also
// accept the file.
VReaderPrototypes MakeStandardPrototypes()
{
    VReaderPrototypes list;
    // ---- The prototypes, in the fixed order of every name and content test ----
    // Each format's reader takes its numbered place here, one line each:
    //     list.push_back(std::make_unique<VEk6RawFile>(nullptr));
    // The order never changes.
    //  1 VEk6RawFile          0xB0000000
    list.push_back(std::make_unique<VEk6RawFile>(nullptr));
    //  2 VEk80RawFile         0x92000000
    list.push_back(std::make_unique<VEk80RawFile>(nullptr));
    //  3 VME70RawFile         0x87000000
    list.push_back(std::make_unique<VME70RawFile>(nullptr));
    //  4 VArisFile            0x91000000
    list.push_back(std::make_unique<VArisFile>(nullptr));
    //  5 VDidsonFile          0xE6000000
    list.push_back(std::make_unique<VDidsonFile>(nullptr));
    //  6 VBiosonicsDT4File    0x80000000
    list.push_back(std::make_unique<VBiosonicsDT4File>(nullptr));
    //  7 VQuorvaneDataFile    0x96000000
    list.push_back(std::make_unique<VQuorvaneDataFile>(nullptr));
    //  8 VAzfpFile            0x94000000
    list.push_back(std::make_unique<VAzfpFile>(nullptr));
    //  9 VEk5File             0x20000000
    list.push_back(std::make_unique<VEk5File>(nullptr));
    // 10 VDgNFile             0x30000000
    list.push_back(std::make_unique<VDgNFile>(nullptr));
    // 11 VDgFile              0x7E000000
    list.push_back(std::make_unique<VDgFile>(nullptr));
    // 12 VHtiSampleFile       0x71000000
    list.push_back(std::make_unique<VHtiSampleFile>(nullptr));
    // 13 VHtiBotFile          0x74000000
    list.push_back(std::make_unique<VHtiBotFile>(nullptr));
    // 14 VHtiIntFile          0x72000000
    list.push_back(std::make_unique<VHtiIntFile>(nullptr));
    // 15 VHtiRawFile          0x70000000
    list.push_back(std::make_unique<VHtiRawFile>(nullptr));
    // 16 VResonSeaBat7kFile   0x88000000
    list.push_back(std::make_unique<VResonSeaBat7kFile>(nullptr));
    // 17 VKongsbergM3File     0x8F000000
    list.push_back(std::make_unique<VKongsbergM3File>(nullptr));
    // ---- end of the prototypes ----
    return list;
}

// The default reader uses the standard prototypes from MakeStandardPrototypes.
VEchoDataFileReader::VEchoDataFileReader() : VEchoDataFileReader(MakeStandardPrototypes()) {}

VEchoDataFileReader::VEchoDataFileReader(VReaderPrototypes prototypes) : Prototypes(std::move(prototypes))
{
    // Null entries are dropped first, so every later loop can dereference each prototype without
    // checking. This also keeps TypeCodes one entry per remaining prototype.
    std::erase(Prototypes, nullptr);
    // TypeCodes runs parallel to Prototypes: entry i is prototype i's type code, in the same
    // order.
    TypeCodes.reserve(Prototypes.size());
    for (const std::unique_ptr<VEchoDataFile>& prototype : Prototypes)
        TypeCodes.push_back(prototype->GetDataFileType());
}

// True as soon as any prototype accepts the path, since any_of stops at the first match. It is
// false when the list is empty.
bool VEchoDataFileReader::IsSupportedFileName(const std::wstring& path) const
{
    return std::any_of(Prototypes.begin(), Prototypes.end(),
                       [&](const std::unique_ptr<VEchoDataFile>& prototype)
                       { return prototype->IsSupportedFileName(path); });
}

// Opens the file at path and runs each prototype's content test on that same file object, in list
// order.
std::unique_ptr<VEchoDataFile> VEchoDataFileReader::CreateReader(const std::wstring& path,
                                                                 const VCancellationToken& token) const
{
    // The file is closed and freed on every way out that does not hand it to a reader.
    auto file = std::make_unique<VBlockFile>(path);
    const VEchoDataFile* accepting = nullptr;
    for (const std::unique_ptr<VEchoDataFile>& prototype : Prototypes)
    {
        // The content test may move the file position.
        const bool accepted = prototype->IsSupportedFile(*file);
        // The file is returned to its start after every test, whether or not it accepted. The next
        // prototype, or the reader created below, then always begins reading at offset 0.
        file->Seek(0, 0);
        if (accepted)
        {
            accepting = prototype.get();
            // The first accepting prototype is used, and later prototypes are not tested.
            break;
        }
    }
    // When no prototype accepts, the result is null and the file is released when it goes out of
    // scope.
    if (accepting == nullptr)
        return nullptr;
    // The file's ownership moves to whatever the accepting prototype's CreateReader does with it.
    std::unique_ptr<VEchoDataFile> reader = accepting->CreateReader(std::move(file));
    // The cancellation token is set only on a reader that was actually created.
    if (reader)
        reader->SetCancellationToken(token);
    return reader;
}

// Looks up the display name by exact code. With underscoreForm, every '/' becomes '_', so
// "Ex60/Ex70/EK15" becomes "Ex60_Ex70_EK15".
std::wstring GetDataFileTypeName(uint32_t code, bool underscoreForm)
{
    const auto found = std::find_if(std::begin(TypeNames), std::end(TypeNames),
                                    [code](const VTypeName& entry) { return entry.Code == code; });
    if (found == std::end(TypeNames))
        return L"(Unsupported data file type)";
    std::wstring name(found->Name);
    if (underscoreForm)
        std::replace(name.begin(), name.end(), L'/', L'_');
    return name;
}

// Returns the extension text for a type code, or an empty string for an invalid or unlisted code.
std::wstring GetDataFileTypeExtensions(uint32_t code)
{
    // A code with any low bit set, such as 0x96000001, returns empty without searching, even when
    // its high byte falls inside a range.
    if ((code & TypeCodeLowBits) != 0)
        return std::wstring();
    const auto found = std::find_if(std::begin(TypeExtensions), std::end(TypeExtensions),
                                    [code](const VTypeExtensions& entry)
                                    { return code >= entry.First && code <= entry.Last; });
    return found == std::end(TypeExtensions) ? std::wstring() : std::wstring(found->Extensions);
}

} // namespace Ostrolux
