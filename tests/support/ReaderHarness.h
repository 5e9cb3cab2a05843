#pragma once

// Reading fixture files through a reader prototype as the registry does, and mutation checks of a
// reader: a small, valid fixture is read again cut at every length and with
// random bytes changed (fixed seed, so every run reads the same variants). Each variant goes through
// the prototype's content test and, when it passes, a full read. The read may succeed or fail, and an
// exception from the standard library's hierarchy is accepted (the scan catches those), but nothing
// may crash (the sanitizers watch), hang, or allocate more than the file could justify.

#include "readers/EchoDataFile.h"
#include "tests/support/TempFolder.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace Ostrolux::Test
{

// A fixture read through a prototype.
struct VFixtureRead
{
    // The content test accepted the file.
    bool Accepted = false;
    // ReadDataFile reported failure (or threw; Error holds the message).
    bool Failed = true;
    std::string Error;
    // The reader, for its results; null when the file was not accepted.
    std::unique_ptr<VEchoDataFile> Reader;
};

// Writes bytes to fileName in the folder, asks the prototype's content test on the open file and,
// when it accepts, creates a reader from the rewound file and reads it with ReadDataFile.
VFixtureRead ReadFixture(const VEchoDataFile& prototype, const VTempFolder& folder,
                         const std::string& fileName, const std::string& bytes);

// Results as text, for readable comparisons (numbers never depend on the process locale):
// a time "yyyy-mm-dd hh:mm:ss.ffff" with its four tick digits, or "invalid";
std::string TimeText(const VDateTime& time);
// the track "time lat lon" per point (degrees to 6 decimals), joined by " | ";
std::string TrackText(const VEchoDataFile& reader);
// the extents "minLat..maxLat minLon..maxLon", or "none";
std::string ExtentsText(const VEchoDataFile& reader);
// the calibration values "id:value:frequency type" (value "-" without one), joined by blanks.
std::string CalText(const VEchoDataFile& reader);

// What a fixture read must give. "*" leaves the extents or the calibration text unchecked.
struct VExpectedRead
{
    bool Failed = false;
    int64_t Pings = 0;
    std::string Start = "invalid";
    std::string Stop = "invalid";
    std::string Track;
    std::string Extents = "*";
    std::string Cal = "*";
};

// Checks an accepted fixture read against the expectation (gtest failures in the caller's test).
void ExpectRead(const VFixtureRead& read, const VExpectedRead& expected);

// A table row: a fixture and what reading it must give.
struct VFixtureCase
{
    const char* Name;
    std::string Bytes;
    VExpectedRead Expected;
};

// Reads each case's bytes under fileName through the prototype and checks the result; the case's
// name is in the trace of any failure.
void ExpectReads(const VEchoDataFile& prototype, const std::string& fileName,
                 std::span<const VFixtureCase> cases);

// A table row of the content test: a file name, its bytes and the answer.
struct VContentCase
{
    const char* FileName;
    std::string Bytes;
    bool Accepted;
};

void ExpectContentTests(const VEchoDataFile& prototype, std::span<const VContentCase> cases);

// A real recording from the samples folder read as the scan reads it: the registry must create a
// reader of the data type for it, reading must succeed and count the pings. When it could be read,
// reader holds the reader for the caller's further checks; otherwise it stays null and the test is
// skipped (the recording is absent) or has a fatal failure, so the caller returns.
// The recording is read twice, from the disk and as a scan reads it (the bytes held from its
// fingerprint), and both reads must give the same values (ReadValuesDigest).
void ReadRecording(const char* fileName, uint32_t dataType, int64_t pings,
                   std::unique_ptr<VEchoDataFile>& reader);

// A digest of every value a reader gives: the times to the tick, the ping count, the whole track,
// the extents and every calibration value in order, numbers bit for bit. Equal digests show that a
// change to a reader left each value it reads as it was.
uint64_t ReadValuesDigest(const VEchoDataFile& reader);

// A copy of a record description with one field changed: With(ping, &VPing::Seconds, 5u).
template <typename T, typename F, typename V> T With(T record, F T::*field, V value)
{
    record.*field = static_cast<F>(value);
    return record;
}

struct VMutationOptions
{
    // How many variants with changed bytes are read.
    int FlipRounds = 300;
    // The most bytes changed in one variant.
    int MaxFlips = 8;
    uint32_t Seed = 0x5EED1234;
    // No single allocation during a read may exceed max(file size, this).
    size_t AllocationAllowance = 64 * 1024;
};

// What the variants came to.
struct VMutationSummary
{
    int Variants = 0;
    // Accepted by the content test and read.
    int Read = 0;
    // Reads that reported failure or threw.
    int Failed = 0;
    // The largest single allocation seen during any read, and the file size it was seen with.
    size_t LargestAllocation = 0;
    int64_t LargestAllocationFileSize = 0;
    // False when the build has no sanitizer hook to watch allocations with.
    bool AllocationsWatched = false;
    // Set when an allocation went beyond the allowance: which variant it was.
    std::string Excess;
};

// Reads every prefix of bytes (length 0 to size - 1) and options.FlipRounds copies with up to
// options.MaxFlips random bytes changed, each written to a temporary file named fileName.
VMutationSummary ReadMutations(const VEchoDataFile& prototype, const std::string& fileName,
                               const std::string& bytes, const VMutationOptions& options = {});

} // namespace Ostrolux::Test
