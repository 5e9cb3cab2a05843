// Truncated and corrupted Simrad files: every prefix of a small file, and random byte changes with a
// fixed seed, read through each reader's content test and, when it accepts, a full read. Under the
// sanitizers no variant may crash or hang a reader, nor make it allocate more than the file allows.

#include "readers/Ek80Raw.h"
#include "readers/SimradRaw.h"
#include "tests/support/ReaderHarness.h"
#include "tests/support/SimradRawFixture.h"

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

using Test::Ek80ConfigurationXml;
using Test::Ek80ParameterXml;
using Test::ReadMutations;
using Test::VMutationOptions;
using Test::VMutationSummary;
using Test::VSimradRawBuilder;

uint64_t At(int milliseconds)
{
    return Test::SimradTime(VDateTime(2019, 3, 4, 5, 6, 7, 0), milliseconds);
}

// A file of the EK60 generation, or of the ME70 with that sounder name.
std::string Ek60File(std::string_view sounder = "EK60")
{
    VSimradRawBuilder raw;
    raw.Con0(sounder, {38000.f, 120000.f}, At(0))
        .Nme0(At(10), "$GPGGA,050607,5434.7252,N,16238.5370,W,2,10,00.9,29.1,M,11.2,M,07.0,0138", 4)
        .Raw0(At(20), 1, 1000.f, 0.001024f)
        .Raw0(At(20), 2, 250.f, 0.000256f)
        .Nme0(At(30), "$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K*48")
        .Raw0(At(40), 1, 1000.f, 0.001024f)
        .Raw0(At(40), 2, 250.f, 0.000256f)
        .Nme0(At(50), "$GPRMC,050608,A,5434.8070,N,16238.9505,W,0.0,0.0,040319,,");
    return raw.Str();
}

std::string Ek80File()
{
    VSimradRawBuilder raw;
    raw.Xml0(At(0), Ek80ConfigurationXml("EK80", {{"WBT 1-1 ES38", "38000"}, {"WBT 2-1 ES120", "120000"}}))
        .Nme0(At(10), "$GPGGA,050607,5434.7252,N,16238.5370,W,2,10,00.9,29.1,M,11.2,M,07.0,0138")
        .Xml0(At(20), Ek80ParameterXml({{"ChannelID", "WBT 1-1 ES38"},
                                        {"FrequencyStart", "34000"},
                                        {"FrequencyEnd", "45000"},
                                        {"PulseDurationFM", "0.001024"},
                                        {"TransmitPower", "1000"}}))
        .Raw3(At(20), "WBT 1-1 ES38")
        .Xml0(At(30), Ek80ParameterXml({{"ChannelID", "WBT 2-1 ES120"}, {"PulseLength", "0.000256"}}))
        .Raw3(At(30), "WBT 2-1 ES120");
    return raw.Str();
}

TEST(SimradRawFuzzTest, TruncatedAndChangedFilesAreReadSafely)
{
    const VEk6RawFile ek60(nullptr);
    const VME70RawFile me70(nullptr);
    const VEk80RawFile ek80(nullptr);
    VMutationOptions options;
    options.FlipRounds = 500;
    options.MaxFlips = 4;
    // The XML parser's document carries its first 64 KiB memory block.
    VMutationOptions xmlOptions = options;
    xmlOptions.AllocationAllowance = 96 * 1024;
    const struct
    {
        const VEchoDataFile& Prototype;
        std::string Bytes;
        const VMutationOptions& Options;
    } cases[] = {
        {ek60, Ek60File(), options},
        {me70, Ek60File("ME70"), options},
        {ek80, Ek80File(), xmlOptions},
    };
    for (const auto& c : cases)
    {
        const VMutationSummary summary = ReadMutations(c.Prototype, "f.raw", c.Bytes, c.Options);
        EXPECT_EQ(summary.Excess, "") << std::hex << c.Prototype.GetDataFileType();
        EXPECT_GT(summary.Read, 0) << std::hex << c.Prototype.GetDataFileType();
    }
}

} // namespace
} // namespace Ostrolux
