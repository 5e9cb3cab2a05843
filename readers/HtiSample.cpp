/*
 * Decodes the fixed 132-byte ping headers of HTI sample files and walks a file header by header to
 * collect its time range, track, ping count and calibration values. VHtiSampleRecord keeps the raw
 * bytes and decodes each field on demand with LoadField. The decoding of its date and coordinates
 * depends on the record's version and on UsesAlternativeLayout. ReadDataFileInternal reads a
 * header, uses it, then seeks past its samples. GetHtiSampleWidth decides the byte width of those
 * samples once from the first records and caches it in SampleWidthKind. The walk stops at the end
 * of the file, at a short header, on a failed read, or on cancellation.
 */
#include "readers/HtiSample.h"

#include "foundation/files/FileSystem.h"
#include "foundation/system/Log.h"
#include "foundation/text/Strings.h"
#include "readers/ReaderSupport.h"

#include <cerrno>

namespace Ostrolux
{

using namespace HtiSample;

// ---- The ping header ----

namespace
{

// Degrees and minutes of one coordinate: the degree word carries the hemisphere.
struct VCoordinate
{
    int32_t DegreeWord;
    // Minutes in millionths, joined from two 16-bit words as high * 32768 + low.
    int64_t MinutesMillionths;
};

// The coordinate in degrees. newCoding: version above 105, where the flag is 8192 added to the
// degrees; older records count the southern or western degrees down from 32768 (the hemisphere is
// told by the word lying above 32768 - maxDegrees).
double DecodeCoordinate(const VCoordinate& c, bool newCoding, int32_t maxDegrees)
{
    bool negative = false;
    int32_t degrees = c.DegreeWord;
    // Example with newCoding: a degree word of 8250 is 58 degrees south or west. With the old
    // coding for a latitude, 32710 lies above 32768 - 91 = 32677, so it reads as 32768 - 32710 =
    // 58 degrees south.
    if (newCoding && c.DegreeWord >= 8192)
    {
        negative = true;
        degrees = c.DegreeWord - 8192;
    }
    else if (!newCoding && c.DegreeWord > 32768 - maxDegrees)
    {
        negative = true;
        degrees = 32768 - c.DegreeWord;
    }
    // The sign is applied after the minutes are added, so it covers the whole value: 30,000,000
    // millionths are 30 minutes, or 0.5 degrees, and 58 degrees south reads -58.5.
    const double value = degrees + static_cast<double>(c.MinutesMillionths) / 1'000'000.0 / 60.0;
    return negative ? -value : value;
}

VCoordinate CoordinateAt(const VHtiSampleRecord& record, int32_t offset)
{
    const auto word = [&](int32_t at)
    { return LoadField<int16_t>(record.Bytes.data(), static_cast<size_t>(at)); };
    // The high word sits at offset + 4 and the low word at offset + 2, both loaded as signed. For
    // 30 minutes (30,000,000 millionths) the high word is 915 and the low word is 17280, since 915
    // * 32768 = 29,982,720.
    return {word(offset), int64_t{word(offset + 4)} * 32768 + word(offset + 2)};
}

// The calendar fields of a record's date, adjusted as the record's version says.
struct VSampleDate
{
    int32_t Year;
    int32_t Month;
    int32_t Day;
    int32_t Hour;
    int32_t Minute;
    uint16_t Seconds;
};

VSampleDate DateOf(const VHtiSampleRecord& record)
{
    // b points at the four date bytes; which byte holds which field depends on the layout.
    const unsigned char* b = record.Bytes.data() + DateByteOffset;
    const bool alternative = record.UsesAlternativeLayout();
    VSampleDate date{};
    date.Year = LoadField<int16_t>(record.Bytes.data(), YearOffset);
    // A year of 1900 or less counts from 1900, so 105 reads as 2005; a year of 0 becomes 1900 and
    // then fails the 1970 floor of IsTimeValid.
    if (date.Year <= 1900)
        date.Year += 1900;
    date.Month = alternative ? b[1] : b[0];
    date.Day = alternative ? b[0] : b[1];
    // The top bit of the fourth date byte is masked off, whether that byte holds the hour or the
    // minute.
    date.Hour = alternative ? (b[3] & 0x7F) : b[2];
    date.Minute = alternative ? b[2] : (b[3] & 0x7F);
    // Records before version 106 count months from 0.
    if (record.Version() < 106)
        date.Month += 1;
    date.Seconds = LoadField<uint16_t>(record.Bytes.data(), SecondsOffset);
    return date;
}

} // namespace

int16_t VHtiSampleRecord::PingNumber() const
{
    return LoadField<int16_t>(Bytes.data(), PingNumberOffset);
}

int16_t VHtiSampleRecord::SampleCount() const
{
    return LoadField<int16_t>(Bytes.data(), SampleCountOffset);
}

int16_t VHtiSampleRecord::Version() const
{
    return LoadField<int16_t>(Bytes.data(), VersionOffset);
}

int16_t VHtiSampleRecord::Frequency() const
{
    return LoadField<int16_t>(Bytes.data(), FrequencyOffset);
}

int16_t VHtiSampleRecord::PingInterval() const
{
    return LoadField<int16_t>(Bytes.data(), PingIntervalOffset);
}

int16_t VHtiSampleRecord::PulseLength() const
{
    return LoadField<int16_t>(Bytes.data(), PulseLengthOffset);
}

int16_t VHtiSampleRecord::Power() const
{
    return LoadField<int16_t>(Bytes.data(), PowerOffset);
}

bool VHtiSampleRecord::IsUsable() const
{
    // A date counts as present when the year word is positive or either of the first two date
    // bytes is nonzero.
    return LoadField<uint16_t>(Bytes.data(), StatusOffset) != 0xFFFF && Bytes[CheckedByteOffset] <= 31 &&
           LoadField<uint16_t>(Bytes.data(), CheckedWordOffset) <= 63 && SampleCount() > 0 &&
           (LoadField<int16_t>(Bytes.data(), YearOffset) > 0 || Bytes[DateByteOffset] != 0 ||
            Bytes[DateByteOffset + 1] != 0);
}

bool VHtiSampleRecord::UsesAlternativeLayout() const
{
    // A version 105 record with a frequency and an interval takes this layout. It still uses the
    // old coordinate coding, which switches only above 105, and in DateOf the zero-based months of
    // versions before 106.
    return Version() >= 105 && Frequency() != 0 && PingInterval() != 0;
}

bool VHtiSampleRecord::IsTimeValid() const
{
    const VSampleDate d = DateOf(*this);
    // The seconds bound tests the raw word; Time divides it by 100 for versions before 106.
    return d.Year >= 1970 && d.Month >= 1 && d.Month <= 12 && d.Day != 0 && d.Day <= 31 && d.Hour <= 23 &&
           d.Minute <= 59 && d.Seconds < 10000;
}

VDateTime VHtiSampleRecord::Time() const
{
    if (!IsTimeValid())
        return VDateTime::Invalid();
    // Example before version 106: a seconds word of 3725 gives 37 seconds, and the remaining 25
    // hundredths go into the last field scaled by 100.
    const VSampleDate d = DateOf(*this);
    // Before version 106 the seconds word holds hundredths of a second.
    if (Version() < 106)
        return VDateTime(d.Year, d.Month, d.Day, d.Hour, d.Minute, d.Seconds / 100, d.Seconds % 100 * 100);
    return VDateTime(d.Year, d.Month, d.Day, d.Hour, d.Minute, d.Seconds, 0);
}

double VHtiSampleRecord::Latitude() const
{
    // 91 and 181 set each axis's old-coding threshold: 32677 for latitude, 32587 for longitude.
    return DecodeCoordinate(CoordinateAt(*this, LatitudeOffset), Version() > 105, 91);
}

double VHtiSampleRecord::Longitude() const
{
    return DecodeCoordinate(CoordinateAt(*this, LongitudeOffset), Version() > 105, 181);
}

bool VHtiSampleRecord::IsPositionValid() const
{
    const double latitude = Latitude();
    const double longitude = Longitude();
    return latitude >= -90 && latitude <= 90 && longitude >= -180 && longitude <= 180 &&
           !(latitude == 0 && longitude == 0);
}

// ---- The reader ----

VHtiSampleFile::VHtiSampleFile(std::unique_ptr<VBlockFile> file) : VEchoDataFile(std::move(file)) {}

bool VHtiSampleFile::IsSupportedFileName(const std::wstring& path) const
{
    return HasFileExtension(path, L"smp");
}

bool VHtiSampleFile::IsSupportedFile(VBlockFile& file) const
{
    return IsSupportedFileName(file.GetFileName());
}

std::unique_ptr<VEchoDataFile> VHtiSampleFile::CreateReader(std::unique_ptr<VBlockFile> file) const
{
    return std::make_unique<VHtiSampleFile>(std::move(file));
}

int32_t VHtiSampleFile::ReadRecord(VHtiSampleRecord& record)
{
    // A short read leaves zeros, never the bytes of an earlier record.
    record.Bytes.fill(0);
    return GetFile()->Read(record.Bytes.data(), RecordSize);
}

int32_t VHtiSampleFile::GetHtiSampleWidth()
{
    // The decision is cached. A file that cannot be opened gets 1 without caching, so a later call
    // tries again.
    if (SampleWidthKind != -1)
        return SampleWidthKind;
    if (!EnsureFileOpen())
        return 1;
    VBlockFile& file = *GetFile();
    const int64_t kept = file.GetPosition();
    // The first header is read from the start whatever the current position; the position is put
    // back before returning.
    file.Seek(0, 0);
    VHtiSampleRecord first;
    ReadRecord(first);
    const int64_t size = file.GetSize();
    const int64_t n = first.SampleCount();
    // A record (or nothing) at the end of the first ping's samples, for each width.
    const auto readAt = [&](int64_t offset, VHtiSampleRecord& record)
    { return file.Seek(offset, 0) && ReadRecord(record) > 0; };
    // Width 1 is the fallback. It holds when the size fits 8-byte samples, when no header can be
    // read after 8-byte samples, or when the header there has the next ping number and samples.
    // Width 2 needs the size to fit 10-byte samples, or any readable header after them.
    int32_t width = 1;
    VHtiSampleRecord next;
    // Example: a first ping of 100 samples in a 932-byte file (132 + 800) is the only ping, at 8
    // bytes per sample; a 1132-byte file (132 + 1000) means 10 bytes per sample.
    if (size == RecordSize + 8 * n)
        width = 1;
    else if (size == RecordSize + 10 * n)
        width = 2;
    else if (!readAt(RecordSize + 8 * n, next))
        width = 1;
    else if (next.PingNumber() == first.PingNumber() + 1 && next.SampleCount() > 0 && n > 0)
        width = 1;
    else
        width = readAt(RecordSize + 10 * n, next) ? 2 : 1;
    file.Seek(kept, 0);
    SampleWidthKind = width;
    return width;
}

void VHtiSampleFile::AddHtiSampleCalValues(const VHtiSampleRecord& record)
{
    // Codes 1, 2 and 3: the frequency as stored, with two decimals; the pulse length and the
    // power, stored times 100, are divided by 100 and kept with no decimals.
    const VCalValue values[] = {
        RoundedCalValue(1, record.Frequency(), 2),
        RoundedCalValue(2, record.PulseLength() / 100.0, 0),
        RoundedCalValue(3, record.Power() / 100.0, 0),
    };
    for (const VCalValue& value : values)
    {
        AddCalValueIfNew(value);
    }
}

bool VHtiSampleFile::ReadDataFileInternal()
{
    // Returning true is the failure result, here as at every other exit.
    if (!OpenOrLogUnableToOpen(*this))
        return true;
    VBlockFile& file = *GetFile();
    file.Seek(0, 0);
    const auto readFailed = [&]
    {
        if (VLog* log = CurrentLog)
            log->Write(LogLevel::Error, ReadAbortedMessage(GetFilePath()));
        return true;
    };
    VHtiSampleRecord record;
    const int32_t firstCount = ReadRecord(record);
    // readFailed logs and returns true, so a first read that yields nothing both logs and fails.
    bool failed = firstCount <= 0 && readFailed();
    // A record cut short by the end of the file ends the walk; the records before it count.
    bool whole = firstCount == RecordSize;
    VDateTime lastTime = VDateTime::Invalid();
    VDateTime runningTime = VDateTime::Invalid();
    int32_t interval = 0;
    bool timed = false;
    int32_t count = 0;
    while (!IsCancelled() && !file.IsEof() && !failed && whole)
    {
        const int32_t samples = record.SampleCount();
        if (record.IsUsable())
        {
            const VDateTime time = record.Time();
            if (time.IsValid())
            {
                const bool alternative = record.UsesAlternativeLayout();
                // A time later than the latest so far moves both clocks. A time earlier than the
                // latest leaves the range alone, but the ping still gives a position and counts.
                if (time > lastTime)
                {
                    lastTime = runningTime = time;
                    UpdateTimeRange(time);
                    if (alternative)
                        interval = record.PingInterval();
                }
                else if (time == lastTime)
                {
                    // Pings within the same second: the time runs on by the ping interval.
                    runningTime.AddMilliseconds(interval);
                    // Example: three pings stamped 10:00:05 with an interval of 200 give 10:00:05,
                    // 10:00:05.200 and 10:00:05.400. The interval added is the one taken before
                    // this record, and it stays 0 until an alternative-layout record sets it.
                    UpdateTimeRange(runningTime);
                    if (alternative)
                        interval = record.PingInterval();
                }
                // The position takes the record's own time, not the running time.
                if (record.IsPositionValid())
                    AddPosition(time, record.Latitude(), record.Longitude());
                ++count;
                timed = true;
            }
            // Calibration values come from every usable alternative-layout record, whether its
            // time is valid or not.
            if (record.UsesAlternativeLayout())
                AddHtiSampleCalValues(record);
        }
        // A record without samples is followed directly by the next header.
        if (samples > 0)
            file.Seek(int64_t{samples} * (GetHtiSampleWidth() == 2 ? 10 : 8), 1);
        if (file.IsEof())
            continue;
        const int32_t n = ReadRecord(record);
        // A read that yields nothing fails the file; a short one only ends the walk with whole
        // false.
        if (n <= 0)
            failed = readFailed();
        whole = n == RecordSize;
    }
    // A file with no usable record holding a valid time fails even when every read succeeded.
    failed = failed || !timed;
    if (!failed && count > 0)
        SetPingCount(count);
    return failed;
}

} // namespace Ostrolux
