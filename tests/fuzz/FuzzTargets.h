#pragma once

// The fuzz targets of the readers: one per reader family, each naming the files that one input is
// written as (a family whose readers take several extensions reads the input under each name) and the
// fixed files that lie beside it (the instrument configuration of an AZFP data file). The fuzzers and
// the seed writer share this table.

#include <string>
#include <string_view>
#include <vector>

namespace Ostrolux::Fuzz
{

// A file that lies beside the input, written once when the fuzzer starts.
struct VFixedFile
{
    std::string_view Name;
    std::string (*Bytes)();
};

struct VReaderFamily
{
    std::string_view Target;
    // The names the input is written as.
    std::vector<std::string_view> InputNames;
    // The data files read as a scan reads them, after each input is written.
    std::vector<std::string_view> ReadNames;
    std::vector<VFixedFile> FixedFiles;
};

// The reader families, in the order of the reader registry's formats.
const std::vector<VReaderFamily>& ReaderFamilies();

// The family of a target name; null when there is none.
const VReaderFamily* FindReaderFamily(std::string_view target);

// The fixed AZFP files: a configuration of four channels, and a data file of two records in
// big-endian order.
std::string AzfpConfigurationFile();
std::string AzfpDataFile();

// The key of the keyed catalogue target and of its seeds.
inline constexpr std::wstring_view CatalogueKey = L"fuzz catalogue key";

} // namespace Ostrolux::Fuzz
