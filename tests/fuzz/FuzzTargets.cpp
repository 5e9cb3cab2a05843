#include "tests/fuzz/FuzzTargets.h"

#include "tests/support/AzfpFixture.h"

#include <algorithm>

namespace Ostrolux::Fuzz
{

std::string AzfpConfigurationFile()
{
    return Test::AzfpConfiguration({"125", "200", "455", "769"});
}

std::string AzfpDataFile()
{
    Test::VAzfpRecordFields record;
    record.Channels = 4;
    record.Bins[2] = 1;
    record.Bins[3] = 1;
    Test::VAzfpRecordFields second = record;
    second.Date[5] = 1;
    return Test::VAzfpBuilder(true).Record(record).Record(second).Str();
}

const std::vector<VReaderFamily>& ReaderFamilies()
{
    static const std::vector<VReaderFamily> families = {
        // Simrad EK60, ME70 and EK80 raw files (and whatever else the content tests give ".raw").
        {"raw", {"input.raw"}, {"input.raw"}, {}},
        {"didson", {"input.ddf", "input.aris"}, {"input.ddf", "input.aris"}, {}},
        {"dt4", {"input.dt4"}, {"input.dt4"}, {}},
        {"qvd", {"input.qvd"}, {"input.qvd"}, {}},
        // The data file with its configuration beside it, and the configuration beside a fixed data file.
        {"azfp", {"17031001.01A"}, {"17031001.01A"}, {{"17030815.XML", &AzfpConfigurationFile}}},
        {"azfpconfig", {"17030815.XML"}, {"17031001.01A"}, {{"17031001.01A", &AzfpDataFile}}},
        // EK500 telegram logs: ek5 (16-bit lengths), dg and dgN (32-bit lengths).
        {"ek500", {"input.ek5", "input.dg", "input.dg0"}, {"input.ek5", "input.dg", "input.dg0"}, {}},
        {"smp", {"input.smp"}, {"input.smp"}, {}},
        // HTI reports: bottom, integration and raw echo.
        {"hti", {"input.bot", "input.int", "input.raw"}, {"input.bot", "input.int", "input.raw"}, {}},
        {"s7k", {"input.s7k"}, {"input.s7k"}, {}},
        {"m3", {"input.imb"}, {"input.imb"}, {}},
    };
    return families;
}

const VReaderFamily* FindReaderFamily(std::string_view target)
{
    const std::vector<VReaderFamily>& families = ReaderFamilies();
    const auto found =
        std::find_if(families.begin(), families.end(),
                     [target](const VReaderFamily& family) { return family.Target == target; });
    return found == families.end() ? nullptr : &*found;
}

} // namespace Ostrolux::Fuzz
