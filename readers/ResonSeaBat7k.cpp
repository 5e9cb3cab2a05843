/*
 * Scans a Reson 7k file record by record: each 64-byte frame is read and checked, its time widens
 * the time range when UseOf knows its type, beam data records add pings, and Position records are
 * read further for the track. The walk always moves to the next record by the frame's size field,
 * so record data is read only for Position records. ReadDataFileInternal drives the walk and calls
 * RecordTime for each frame and ReadPositionRecord for each Position record.
 */
#include "readers/ResonSeaBat7k.h"

#include "foundation/files/FileSystem.h"
#include "foundation/system/Log.h"
#include "foundation/text/Strings.h"
#include "readers/ReaderSupport.h"
#include "readers/ResonSeaBat7kTypes.h"

#include <cerrno>
#include <cmath>
#include <numbers>

namespace Ostrolux
{

using namespace ResonSeaBat7k;

namespace
{

// What a record type adds to the scan; Position is handled apart because it also yields a track
// point.
enum class RecordUse
{
    Skip,
    Time,
    TimeAndPing,
};

RecordUse UseOf(uint32_t type)
{
    switch (type)
    {
    case ReferencePoint:
    case CustomAttitude:
    case DepthData:
    case RollPitchHeave:
    case SonarSettings:
    case BeamGeometry:
    case BathymetricData:
    case BackscatterImageData:
    case TvgValues:
    case ImageData:
    case RemoteControlSonarSettings:
        return RecordUse::Time;
    case BeamData:
    case BeamformedData:
        return RecordUse::TimeAndPing;
    // FileHeader and every unlisted type add nothing, but the walk still passes over them by their
    // size.
    default:
        return RecordUse::Skip;
    }
}

} // namespace

VResonSeaBat7kFile::VResonSeaBat7kFile(std::unique_ptr<VBlockFile> file) : VEchoDataFile(std::move(file)) {}

bool VResonSeaBat7kFile::IsSupportedFileName(const std::wstring& path) const
{
    return HasFileExtension(path, L"s7k");
}

bool VResonSeaBat7kFile::IsSupportedFile(VBlockFile& file) const
{
    return IsSupportedFileName(file.GetFileName());
}

std::unique_ptr<VEchoDataFile> VResonSeaBat7kFile::CreateReader(std::unique_ptr<VBlockFile> file) const
{
    return std::make_unique<VResonSeaBat7kFile>(std::move(file));
}

VDateTime VResonSeaBat7kFile::RecordTime(const unsigned char* frame)
{
    // Seconds that are no number, or lie outside the day, would carry the time anywhere.
    const float seconds = LoadField<float>(frame, SecondsOffset);
    if (!std::isfinite(seconds) || seconds < 0 || seconds >= 86400)
        return VDateTime::Invalid();
    // The time starts on 1 January of the year and is advanced by day minus one, so day 1 stays on
    // 1 January and day 32 lands on 1 February.
    VDateTime time(LoadField<uint16_t>(frame, YearOffset), 1, 1);
    time.AddDays(LoadField<uint16_t>(frame, DayOfYearOffset) - 1.0);
    time = time + VDateTime::FromTimeOfDay(frame[HoursOffset], frame[MinutesOffset], 0, 0);
    time.AddSeconds(seconds);
    return time;
}

bool VResonSeaBat7kFile::ReadDataFileInternal()
{
    // A file that cannot be opened ends the scan as failed; the log line has already been written.
    if (!OpenOrLogUnableToOpen(*this))
        return true;
    VBlockFile& file = *GetFile();
    file.Seek(0, 0);
    const std::wstring readError = ReadAbortedMessage(GetFilePath());
    // Every exit for a short read or a corrupt frame writes the same aborted-read message and
    // reports failure.
    const auto fail = [&readError]
    {
        if (VLog* log = CurrentLog)
            log->Write(LogLevel::Error, readError);
        return true;
    };
    while (!file.IsEof())
    {
        if (IsCancelled())
            return true;
        const int64_t start = file.GetPosition();
        unsigned char frame[FrameSize];
        if (file.Read(frame, FrameSize) != FrameSize)
            return fail();
        const uint32_t type = LoadField<uint32_t>(frame, RecordTypeOffset);
        const uint32_t size = LoadField<uint32_t>(frame, RecordSizeOffset);
        // A zero type, a missing sync pattern or a size below the frame leaves no way to find the
        // next record, so the scan stops rather than guess.
        if (type == 0 || LoadField<uint32_t>(frame, SyncPatternOffset) != SyncPattern || size < FrameSize)
            return fail();
        const int64_t next = start + size;
        // Records of other protocol versions are passed over by size without their time being
        // read.
        if (LoadField<uint16_t>(frame, ProtocolVersionOffset) != ReadProtocolVersion)
        {
            file.Seek(next, 0);
            continue;
        }
        const VDateTime time = RecordTime(frame);
        if (type == Position)
        {
            // The time range is widened before the record's data is checked, so a Position record
            // that then fails still counts in the range.
            UpdateTimeRange(time);
            if (!ReadPositionRecord(file, start, size, time))
                return fail();
        }
        else
        {
            const RecordUse use = UseOf(type);
            if (use != RecordUse::Skip)
                UpdateTimeRange(time);
            if (use == RecordUse::TimeAndPing)
                AddPingCount(1);
        }
        // Seeking by the size field rather than by the bytes read keeps the walk aligned, whatever
        // ReadPositionRecord consumed.
        file.Seek(next, 0);
    }
    return false;
}

bool VResonSeaBat7kFile::ReadPositionRecord(VBlockFile& file, int64_t start, uint32_t size,
                                            const VDateTime& time)
{
    // The record must hold its data and checksum and lie within the file; its size is checked before
    // anything is read, and only the fields used are read.
    if (size < FrameSize + ChecksumSize || !EndsWithinFile(file, start + size))
        return false;
    // Example: a record of size 104 leaves 104 - 64 - 4 = 36 data bytes, exactly
    // PositionFieldsSize, enough to reach the method byte at offset 35.
    const int64_t dataSize = int64_t{size} - FrameSize - ChecksumSize;
    if (dataSize < PositionFieldsSize)
        return true;
    unsigned char data[PositionFieldsSize];
    if (file.Read(data, PositionFieldsSize) != PositionFieldsSize)
        return false;
    // Only geographic positions are in radians; grid positions are metres.
    if (data[PositionTypeOffset] != GeographicPosition || data[MethodOffset] > 1)
        return true;
    // Example: a latitude of 0.5 radians times 180/pi gives about 28.648 degrees.
    const double toDegrees = 180.0 / std::numbers::pi;
    AddPosition(time, LoadField<double>(data, LatitudeOffset) * toDegrees,
                LoadField<double>(data, LongitudeOffset) * toDegrees);
    return true;
}

} // namespace Ostrolux
