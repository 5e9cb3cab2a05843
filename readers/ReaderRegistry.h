#pragma once

// The registry of readers and the data-type table.
//
// VEchoDataFileReader holds one prototype of every reader class in a fixed order (the order of every
// name test and content test; it decides which reader gets a file that two content tests would
// accept). The standard list is built in ReaderRegistry.cpp, in MakeStandardPrototypes: each format's
// reader takes its numbered place there when it is written. The registry never changes after
// construction and is shared, without a lock, by every scan task.

#include "foundation/threads/CancellationToken.h"
#include "readers/EchoDataFile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Ostrolux
{

// The data-type codes of the readers of this system, in prototype order.
namespace DataFileType
{
inline constexpr uint32_t Ek6Raw = 0xB0000000;
inline constexpr uint32_t Ek80Raw = 0x92000000;
inline constexpr uint32_t ME70Raw = 0x87000000;
inline constexpr uint32_t Aris = 0x91000000;
inline constexpr uint32_t Didson = 0xE6000000;
inline constexpr uint32_t BiosonicsDT4 = 0x80000000;
inline constexpr uint32_t QuorvaneDataFile = 0x96000000;
inline constexpr uint32_t Azfp = 0x94000000;
inline constexpr uint32_t Ek5 = 0x20000000;
inline constexpr uint32_t DgN = 0x30000000;
inline constexpr uint32_t Dg = 0x7E000000;
inline constexpr uint32_t HtiSample = 0x71000000;
inline constexpr uint32_t HtiBot = 0x74000000;
inline constexpr uint32_t HtiInt = 0x72000000;
inline constexpr uint32_t HtiRaw = 0x70000000;
inline constexpr uint32_t ResonSeaBat7k = 0x88000000;
inline constexpr uint32_t KongsbergM3 = 0x8F000000;
} // namespace DataFileType

using VReaderPrototypes = std::vector<std::unique_ptr<VEchoDataFile>>;

// The prototypes of every reader of this system, in the fixed order.
VReaderPrototypes MakeStandardPrototypes();

class VEchoDataFileReader
{
public:
    // The standard prototypes.
    VEchoDataFileReader();
    // These prototypes, in this order (tests register their own readers this way).
    explicit VEchoDataFileReader(VReaderPrototypes prototypes);
    VEchoDataFileReader(const VEchoDataFileReader&) = delete;
    VEchoDataFileReader& operator=(const VEchoDataFileReader&) = delete;

    // Some prototype accepts the path's name; no file is opened.
    bool IsSupportedFileName(const std::wstring& path) const;
    // Opens the path (a VFileError passes to the caller), asks the content tests in prototype order,
    // rewinding the file after each, and returns the first accepting prototype's reader, which owns
    // the file and has the token. Null when no prototype accepts the file (the file is closed). When
    // a content test throws, the file is closed before the exception passes on.
    std::unique_ptr<VEchoDataFile> CreateReader(const std::wstring& path,
                                                const VCancellationToken& token) const;

    // The prototypes' data-type codes, in prototype order.
    const std::vector<uint32_t>& GetTypeCodes() const { return TypeCodes; }

private:
    VReaderPrototypes Prototypes;
    std::vector<uint32_t> TypeCodes;
};

// The display name of a data-type code, or "(Unsupported data file type)". underscoreForm replaces
// every '/' of a name by '_'.
std::wstring GetDataFileTypeName(uint32_t code, bool underscoreForm = false);
// The extensions of a data-type code (".raw", ".all, .wcd", ...), or the empty text.
std::wstring GetDataFileTypeExtensions(uint32_t code);

} // namespace Ostrolux
