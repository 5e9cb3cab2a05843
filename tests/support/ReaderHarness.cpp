/*
 * Reads test fixtures through a reader prototype, turns a reader's results into locale-independent
 * text for gtest comparisons, checks real recordings read twice against one digest, and runs
 * mutation checks. ReadFixture is the path they share: it writes the bytes to a temporary file,
 * asks the content test, rewinds, reads, and turns a thrown standard exception into a failed read.
 * ReadMutations feeds prefixes and byte-flipped copies through ReadVariant. ReadVariant sets a
 * thread-local watch flag around each read, so the sanitizer allocation hook can record the
 * largest block requested.
 */
#include "tests/support/ReaderHarness.h"

#include "foundation/files/File.h"
#include "foundation/text/Encoding.h"
#include "readers/ReaderRegistry.h"
#include "tests/support/Samples.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <random>

#include <gtest/gtest.h>
#include <xxhash.h>

// The largest single allocation made on this thread while a watch is on, seen through the
// sanitizers' allocation hook (without the sanitizers, allocations are not watched).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*))
    __attribute__((weak));

namespace
{
// Per thread, so only allocations made on the reading thread while its flag is set are counted.
thread_local bool Watching = false;
thread_local size_t Largest = 0;

// Called from inside each allocation; it only compares and stores.
void OnAllocation(const volatile void*, size_t size)
{
    if (Watching && size > Largest)
        Largest = size;
}

void OnFree(const volatile void*) {}

// True when allocations can be watched; the hook is installed once for the process.
bool InstallAllocationHook()
{
    // The install function is a weak symbol, so it is null without a sanitizer runtime. The static
    // runs the install once, and a zero return counts as not watched.
    static const bool installed = __sanitizer_install_malloc_and_free_hooks != nullptr &&
                                  __sanitizer_install_malloc_and_free_hooks(&OnAllocation, &OnFree) != 0;
    return installed;
}
} // namespace

namespace Ostrolux::Test
{

namespace
{

// Reads one variant; records its outcome in the summary.
void ReadVariant(const VEchoDataFile& prototype, const VTempFolder& folder, const std::string& fileName,
                 const std::string& bytes, const std::string& what, size_t allowance,
                 VMutationSummary& summary)
{
    ++summary.Variants;
    // Cleared before each read so the figure belongs to this variant alone. The flag is cleared
    // right after the read, before the summary's own strings allocate.
    Largest = 0;
    Watching = true;
    const VFixtureRead read = ReadFixture(prototype, folder, fileName, bytes);
    Watching = false;
    if (read.Accepted)
        ++summary.Read;
    // Failed starts true in VFixtureRead, so rejected variants must be kept out of this count.
    if (read.Accepted && read.Failed)
        ++summary.Failed;
    if (Largest > summary.LargestAllocation)
    {
        summary.LargestAllocation = Largest;
        summary.LargestAllocationFileSize = static_cast<int64_t>(bytes.size());
    }
    // Only the first excess is kept. With the default allowance of 65536, a 200-byte variant may
    // allocate up to 65536 bytes at once; 70000 would be recorded.
    if (Largest > std::max(bytes.size(), allowance) && summary.Excess.empty())
        summary.Excess = what + ": an allocation of " + std::to_string(Largest) + " bytes for a file of " +
                         std::to_string(bytes.size());
}

} // namespace

namespace
{

std::string Number(double value, int decimals)
{
    char text[64];
    // Fixed notation ignores the locale: 12.5 with 6 decimals gives "12.500000".
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return std::string(text, result.ptr);
}

} // namespace

std::string TimeText(const VDateTime& time)
{
    if (time.IsInvalid())
        return "invalid";
    // The first ten characters of ToString, a blank, then ToTimeString(true), converted from wide
    // text to UTF-8.
    return WideToUtf8(time.ToString().substr(0, 10) + L" " + time.ToTimeString(true));
}

std::string TrackText(const VEchoDataFile& reader)
{
    std::string text;
    for (const VGpsFix& fix : reader.GetTrack())
    {
        if (!text.empty())
            text += " | ";
        text += TimeText(fix.Time) + " " + Number(fix.Latitude, 6) + " " + Number(fix.Longitude, 6);
    }
    return text;
}

std::string ExtentsText(const VEchoDataFile& reader)
{
    // The minimum latitude alone decides between "none" and the four bounds.
    if (!reader.GetMinLatitude())
        return "none";
    return Number(*reader.GetMinLatitude(), 6) + ".." + Number(*reader.GetMaxLatitude(), 6) + " " +
           Number(*reader.GetMinLongitude(), 6) + ".." + Number(*reader.GetMaxLongitude(), 6);
}

std::string CalText(const VEchoDataFile& reader)
{
    std::string text;
    for (const VCalValue& value : reader.GetCalValues())
    {
        if (!text.empty())
            text += " ";
        std::string number = "-";
        if (value.HasValue)
        {
            char digits[64];
            // std::to_chars writes the value without regard to the locale; a value without
            // HasValue stays "-".
            number.assign(digits, std::to_chars(digits, digits + sizeof digits, value.Value).ptr);
        }
        text += std::to_string(value.CalSettingID) + ":" + number + ":" + std::to_string(value.FreqDataType);
    }
    return text;
}

VFixtureRead ReadFixture(const VEchoDataFile& prototype, const VTempFolder& folder,
                         const std::string& fileName, const std::string& bytes)
{
    VFixtureRead read;
    // Each call rewrites the same name in the folder, so one folder serves many reads.
    const std::wstring path = folder.WriteFile(fileName, bytes);
    // The file stays owned here until an accepted read hands it to the reader; on a rejection it
    // is destroyed on return.
    auto file = std::make_unique<VBlockFile>(path);
    try
    {
        read.Accepted = prototype.IsSupportedFile(*file);
        if (!read.Accepted)
            return read;
        // The content test may have moved the position, so the reader gets the file from its
        // start.
        file->Seek(0, 0);
        read.Reader = prototype.CreateReader(std::move(file));
        // A true return means the read failed.
        read.Failed = read.Reader->ReadDataFile();
    }
    catch (const std::exception& e)
    {
        // An exception from the content test leaves Accepted false; one from the read keeps it
        // true with Failed set.
        read.Failed = true;
        read.Error = e.what();
    }
    return read;
}

void ExpectRead(const VFixtureRead& read, const VExpectedRead& expected)
{
    // Fatal checks return from this function only, so a missing reader is never used below.
    ASSERT_TRUE(read.Accepted);
    ASSERT_TRUE(read.Reader);
    EXPECT_EQ(read.Failed, expected.Failed) << read.Error;
    EXPECT_EQ(read.Reader->GetPingCount(), expected.Pings);
    EXPECT_EQ(TimeText(read.Reader->GetStartTime()), expected.Start);
    EXPECT_EQ(TimeText(read.Reader->GetStopTime()), expected.Stop);
    EXPECT_EQ(TrackText(*read.Reader), expected.Track);
    if (expected.Extents != "*")
    {
        EXPECT_EQ(ExtentsText(*read.Reader), expected.Extents);
    }
    if (expected.Cal != "*")
    {
        EXPECT_EQ(CalText(*read.Reader), expected.Cal);
    }
}

void ExpectReads(const VEchoDataFile& prototype, const std::string& fileName,
                 std::span<const VFixtureCase> cases)
{
    // One folder for the whole table; every case is written under the same fileName.
    const VTempFolder folder;
    for (const VFixtureCase& c : cases)
    {
        SCOPED_TRACE(c.Name);
        ExpectRead(ReadFixture(prototype, folder, fileName, c.Bytes), c.Expected);
    }
}

void ExpectContentTests(const VEchoDataFile& prototype, std::span<const VContentCase> cases)
{
    const VTempFolder folder;
    for (const VContentCase& c : cases)
        EXPECT_EQ(ReadFixture(prototype, folder, c.FileName, c.Bytes).Accepted, c.Accepted) << c.FileName;
}

void ReadRecording(const char* fileName, uint32_t dataType, int64_t pings,
                   std::unique_ptr<VEchoDataFile>& reader)
{
    // Cleared first, so on a skip or a fatal failure the caller sees null.
    reader.reset();
    const std::string path = SamplePath(fileName);
    if (path.empty())
        GTEST_SKIP() << "the recording " << fileName << " is not in the samples folder";
    const VEchoDataFileReader registry;
    std::unique_ptr<VEchoDataFile> created = registry.CreateReader(Utf8ToWide(path), {});
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->GetDataFileType(), dataType);
    ASSERT_FALSE(created->ReadDataFile());
    EXPECT_EQ(created->GetPingCount(), pings);

    // A second reader of the same path computes its fingerprint before reading, in the order a
    // scan uses. Its digest must match the first reader's.
    std::unique_ptr<VEchoDataFile> scanned = registry.CreateReader(Utf8ToWide(path), {});
    ASSERT_NE(scanned, nullptr);
    VFingerprintBlock block;
    EXPECT_FALSE(scanned->ComputeFingerprint(block).empty());
    ASSERT_FALSE(scanned->ReadDataFile());
    EXPECT_EQ(ReadValuesDigest(*scanned), ReadValuesDigest(*created)) << "read from the held bytes";
    // Handed over only after every fatal check has passed.
    reader = std::move(created);
}

uint64_t ReadValuesDigest(const VEchoDataFile& reader)
{
    // The deleter frees the hash state on every return.
    const std::unique_ptr<XXH64_state_t, decltype(&XXH64_freeState)> state(XXH64_createState(),
                                                                           &XXH64_freeState);
    XXH64_reset(state.get(), 0);
    // Hashes each value's object bytes, so doubles compare bit for bit and the order of the calls
    // matters.
    const auto add = [&](const auto& value) { XXH64_update(state.get(), &value, sizeof value); };
    add(reader.GetStartTime().Ticks());
    add(reader.GetStopTime().Ticks());
    add(reader.GetPingCount());
    for (const VGpsFix& fix : reader.GetTrack())
    {
        add(fix.Time.Ticks());
        add(fix.Latitude);
        add(fix.Longitude);
    }
    for (const std::optional<double>& bound : {reader.GetMinLatitude(), reader.GetMaxLatitude(),
                                               reader.GetMinLongitude(), reader.GetMaxLongitude()})
    {
        add(bound.has_value());
        // The presence flag goes in too, so an absent bound and a bound of 0 give different
        // digests.
        add(bound.value_or(0));
    }
    for (const VCalValue& value : reader.GetCalValues())
    {
        add(value.CalSettingID);
        add(value.HasValue);
        add(value.Value);
        add(value.FreqDataType);
        add(value.CalGroupID);
    }
    return XXH64_digest(state.get());
}

VMutationSummary ReadMutations(const VEchoDataFile& prototype, const std::string& fileName,
                               const std::string& bytes, const VMutationOptions& options)
{
    VTempFolder folder;
    VMutationSummary summary;
    summary.AllocationsWatched = InstallAllocationHook();
    // Lengths 0 to size - 1; the full length is not read here.
    for (size_t length = 0; length < bytes.size(); ++length)
        ReadVariant(prototype, folder, fileName, bytes.substr(0, length), "prefix " + std::to_string(length),
                    options.AllocationAllowance, summary);
    // A fixed seed gives the same draws, so each run reads the same variants.
    std::mt19937 random(options.Seed);
    // Skipped for empty input, where no position could be drawn.
    for (int round = 0; round < options.FlipRounds && !bytes.empty(); ++round)
    {
        std::string variant = bytes;
        // Draws can hit one position twice or write the byte it already held, so a round may
        // change fewer bytes than flips.
        const int flips = std::uniform_int_distribution<int>(1, options.MaxFlips)(random);
        for (int i = 0; i < flips; ++i)
        {
            const size_t at = std::uniform_int_distribution<size_t>(0, bytes.size() - 1)(random);
            variant[at] = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(random));
        }
        ReadVariant(prototype, folder, fileName, variant, "flip round " + std::to_string(round),
                    options.AllocationAllowance, summary);
    }
    return summary;
}

} // namespace Ostrolux::Test
