/*
 * Reads DIDSON and ARIS files: it finds the file version from a signature table, decodes frame
 * times from either layout, and walks the frames. ReadDataFileInternal gets the cached version,
 * makes the matching frame-layout helper, and takes the ping count and frame size from the file
 * header. It then reads frame headers from ReadPosition, or from the first frame, adding time and
 * position and skipping each frame's samples. LastFrameTime, RepeatCount and ReadPosition stay on
 * the object, so a later read goes on from where the last one stopped.
 */
#include "readers/Didson.h"

#include "foundation/files/FileSystem.h"
#include "foundation/text/Strings.h"
#include "readers/ReaderSupport.h"

#include <algorithm>
#include <climits>
#include <iterator>

namespace Ostrolux
{

namespace NDidson
{

namespace
{

struct VVersionRow
{
    int32_t Version;
    bool HasSignature;
    uint32_t Signature;
    const wchar_t* Name;
};

// First match wins; DDF_02 has no signature of its own.
constexpr VVersionRow Versions[] = {
    {0, true, 0x00000000, L"UNKNOWN"},        {1, true, DdfSignature(0x00), L"DDF_00"},
    {2, true, DdfSignature(0x01), L"DDF_01"}, {3, false, 0, L"DDF_02"},
    {4, true, DdfSignature(0x03), L"DDF_03"}, {5, true, DdfSignature(0x04), L"DDF_04"},
    {6, true, DdfSignature(0x05), L"ARIS"},
};

// Microseconds to ticks of 100 microseconds, rounded half away from zero, without overflow.
int64_t MicrosecondsToTicks(int64_t us)
{
    // C++ division truncates toward zero, so rest has the sign of us; with 100 µs per tick, 250
    // gives 3 and -250 gives -3. Splitting into quotient and rest avoids adding a half before
    // dividing.
    const int64_t perTick = VDateTime::MicrosecondsPerTick();
    int64_t ticks = us / perTick;
    const int64_t rest = us % perTick;
    if (rest >= perTick / 2)
        ++ticks;
    else if (rest <= -perTick / 2)
        --ticks;
    return ticks;
}

} // namespace

int32_t FileVersionOf(const unsigned char (&signature)[4])
{
    // The four bytes are read as a little-endian uint32; rows without a signature are never
    // matched here.
    const uint32_t value = LoadField<uint32_t>(signature, 0);
    const auto found =
        std::find_if(std::begin(Versions), std::end(Versions),
                     [value](const VVersionRow& row) { return row.HasSignature && row.Signature == value; });
    return found == std::end(Versions) ? VersionUnknown : found->Version;
}

std::wstring FileVersionName(int32_t version)
{
    // Looked up by version, so DDF_02 is found here even though no signature leads to it.
    const auto found = std::find_if(std::begin(Versions), std::end(Versions),
                                    [version](const VVersionRow& row) { return row.Version == version; });
    return found == std::end(Versions) ? L"UNKNOWN" : found->Name;
}

VDateTime DidsonFrameTime(const unsigned char* frameHeader)
{
    if (LoadField<uint32_t>(frameHeader, FrameSignatureOffset) == DdfSignature(0x05))
    {
        // The sonar time is preferred; the frame time is used only when it is zero.
        int64_t us = LoadField<int64_t>(frameHeader, SonarTimeOffset);
        if (us == 0)
            us = LoadField<int64_t>(frameHeader, FrameTimeOffset);
        return VDateTime(MicrosecondsToTicks(us));
    }
    const int32_t year = LoadField<int32_t>(frameHeader, YearOffset);
    const int32_t month = LoadField<int32_t>(frameHeader, MonthOffset);
    const int32_t day = LoadField<int32_t>(frameHeader, DayOffset);
    // A date that IsValidDate rejects gives an invalid time, and the time-of-day fields are then
    // not read.
    if (!VDateTime::IsValidDate(year, month, day))
        return VDateTime::Invalid();
    VDateTime time(year, month, day);
    int32_t hour = LoadField<int32_t>(frameHeader, HourOffset);
    // Hour 24 is midnight of the next day.
    if (hour == 24)
    {
        time.AddDays(1);
        hour = 0;
    }
    // The time-of-day fields are not checked; they are added in 64 bits, so none can overflow.
    time = time + VDateTime::FromTimeOfDay(hour, LoadField<int32_t>(frameHeader, MinuteOffset),
                                           LoadField<int32_t>(frameHeader, SecondOffset), 0);
    // One hundredth is 10 ms, that is 100 ticks of 100 µs: 7 hundredths add 700 ticks.
    time.AddTicks(int64_t{LoadField<int32_t>(frameHeader, HundredthsOffset)} * 100);
    return time;
}

VDidsonFileReader::VDidsonFileReader(VBlockFile& file) : File(file) {}

void VDidsonFileReader::AllocateBuffers()
{
    // The sizes come from virtual getters, which is why the derived constructors call this rather
    // than the base constructor, where the pure overrides cannot yet be reached.
    FileHeader.assign(static_cast<size_t>(GetFileHeaderSize()), 0);
    FrameHeader.assign(static_cast<size_t>(GetFrameHeaderSize()), 0);
}

bool VDidsonFileReader::ReadFileHeader()
{
    const int32_t size = GetFileHeaderSize();
    // Reads at the current position; GetFileHeader puts the file at 0 first.
    return File.Read(FileHeader.data(), size) == size;
}

bool VDidsonFileReader::ReadFrameHeader()
{
    const int32_t size = GetFrameHeaderSize();
    return File.Read(FrameHeader.data(), size) == size;
}

void VDidsonFileReader::SeekToFirstFrame()
{
    File.Seek(GetFileHeaderSize(), 0);
}

const unsigned char* VDidsonFileReader::GetFileHeader()
{
    if (!Loaded)
    {
        const int64_t kept = File.GetPosition();
        // The seek is skipped when the file is already at 0.
        if (kept != 0)
            File.Seek(0, 0);
        Loaded = ReadFileHeader();
        // What a short read left behind is no header.
        if (!Loaded)
            std::fill(FileHeader.begin(), FileHeader.end(), 0);
        File.Seek(kept, 0);
    }
    return FileHeader.data();
}

VDidsonFileReaderDDF_03::VDidsonFileReaderDDF_03(VBlockFile& file) : VDidsonFileReader(file)
{
    AllocateBuffers();
}

VDidsonFileReaderDDF_04::VDidsonFileReaderDDF_04(VBlockFile& file) : VDidsonFileReader(file)
{
    AllocateBuffers();
}

} // namespace NDidson

using namespace NDidson;

VDidsonARISFile::VDidsonARISFile(std::unique_ptr<VBlockFile> file) : VEchoDataFile(std::move(file)) {}

// The frame reader refers to the file: it goes first.
VDidsonARISFile::~VDidsonARISFile()
{
    FrameReader.reset();
}

bool VDidsonARISFile::IsSupportedFile(VBlockFile& file) const
{
    // Only the name is tested; a file of an unread version fails later, in ReadDataFileInternal.
    return IsSupportedFileName(file.GetFileName());
}

int32_t VDidsonARISFile::GetDidsonFileVersion()
{
    // Only a known version is cached; 0, from a short read or an unmatched signature, is looked up
    // again at the next call.
    if (FileVersion != VersionUnknown)
        return FileVersion;
    if (!EnsureFileOpen())
        return VersionUnknown;
    VBlockFile& file = *GetFile();
    const int64_t kept = file.GetPosition();
    file.Seek(0, 0);
    unsigned char signature[4];
    FileVersion = file.Read(signature, 4) == 4 ? FileVersionOf(signature) : VersionUnknown;
    file.Seek(kept, 0);
    return FileVersion;
}

VDidsonFileReader* VDidsonARISFile::GetFrameReader()
{
    if (!FrameReader)
    {
        const int32_t version = GetDidsonFileVersion();
        // Versions 5 and 6 share the 1024-byte layout; any other version leaves the helper null.
        if (version == VersionDdf04 || version == VersionAris)
            FrameReader = std::make_unique<VDidsonFileReaderDDF_04>(*GetFile());
        else if (version == VersionDdf03)
            FrameReader = std::make_unique<VDidsonFileReaderDDF_03>(*GetFile());
    }
    return FrameReader.get();
}

bool VDidsonARISFile::ReadDataFileInternal()
{
    if (!EnsureFileOpen())
    {
        // The resume point is dropped, so the next read starts from the first frame.
        ReadPosition = 0;
        return true;
    }
    const int32_t version = GetDidsonFileVersion();
    // This test also keeps the null helper of other versions from being used below.
    if (version != VersionDdf03 && version != VersionDdf04 && version != VersionAris)
        return true;
    VDidsonFileReader& frames = *GetFrameReader();
    VBlockFile& file = *GetFile();
    const unsigned char* header = frames.GetFileHeader();
    // A count beyond the ping count's range is held at its largest value.
    SetPingCount(
        static_cast<int32_t>(std::min<uint32_t>(LoadField<uint32_t>(header, FrameCountOffset), INT32_MAX)));
    // The product is taken as uint32 before it is widened, so the skip is never negative: for
    // example, 48 beams of 1000 samples give 48000 bytes.
    const int64_t sampleBytes = static_cast<uint32_t>(LoadField<uint32_t>(header, BeamCountOffset) *
                                                      LoadField<uint32_t>(header, SamplesPerBeamOffset));
    // A previous read's stopping point is used when there is one, so frames already read are not
    // read again.
    if (ReadPosition > 0)
        file.Seek(ReadPosition, 0);
    else
        frames.SeekToFirstFrame();

    bool failed = false;
    while (!IsCancelled() && !file.IsEof())
    {
        // A frame header cut by the end of the file: recording stopped there.
        if (!frames.ReadFrameHeader())
            break;
        const unsigned char* frame = frames.GetFrameHeader();
        VDateTime time = DidsonFrameTime(frame);
        UpdateTimeRange(time);
        if (time.IsInvalid())
        {
            failed = true;
            break;
        }
        // Frames stamped with the same time are spread one millisecond apart; the next frame is
        // compared with the time as read.
        if (time == LastFrameTime)
        {
            ++RepeatCount;
            time.AddMilliseconds(RepeatCount);
        }
        else
        {
            RepeatCount = 0;
            LastFrameTime = time;
        }
        const double latitude = LoadField<double>(frame, LatitudeOffset);
        const double longitude = LoadField<double>(frame, LongitudeOffset);
        // 0, 0 is taken as no fix and adds no position.
        if (latitude != 0 || longitude != 0)
            AddPosition(time, latitude, longitude);
        // Skips the samples to the next frame header.
        file.Seek(sampleBytes, 1);
    }
    ReadPosition = file.GetPosition();
    return failed;
}

bool VDidsonFile::IsSupportedFileName(const std::wstring& path) const
{
    return HasFileExtension(path, L"ddf");
}

// Each reader makes a reader of its own type, so the extension chosen also fixes the file type.
std::unique_ptr<VEchoDataFile> VDidsonFile::CreateReader(std::unique_ptr<VBlockFile> file) const
{
    return std::make_unique<VDidsonFile>(std::move(file));
}

bool VArisFile::IsSupportedFileName(const std::wstring& path) const
{
    return HasFileExtension(path, L"aris");
}

std::unique_ptr<VEchoDataFile> VArisFile::CreateReader(std::unique_ptr<VBlockFile> file) const
{
    return std::make_unique<VArisFile>(std::move(file));
}

} // namespace Ostrolux
