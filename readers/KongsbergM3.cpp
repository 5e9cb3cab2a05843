/*
 * Reads Kongsberg Mesotech M3 recordings record by record. IsSupportedFile checks the name, then
 * the first record's sync words and record kind. ReadDataFileInternal walks each record by the
 * length in its header, reads the ping block at the start of the data part and checks that the
 * trailer repeats the length. It then reports the ping's time, position, frequency and pulse
 * length, and one ping per record, to the VEchoDataFile base. The next record is found only from
 * the current record's length, so one bad record ends the walk.
 */
#include "readers/KongsbergM3.h"

#include "foundation/files/FileSystem.h"
#include "readers/KongsbergM3Types.h"
#include "readers/ReaderSupport.h"

#include <cerrno>
#include <cmath>
#include <regex>

namespace Ostrolux
{

using namespace KongsbergM3;

namespace
{

// "imb" in any case, or decimal digits only; compiled once for the process and only read.
const std::wregex& RecordingExtension()
{
    // regex_match must cover the whole extension, so "imb", "IMB" and "0001" pass while "imb2" or
    // "12a" do not.
    static const std::wregex expression(L"(imb|\\d+)", std::regex::ECMAScript | std::regex::icase);
    return expression;
}

} // namespace

VKongsbergM3File::VKongsbergM3File(std::unique_ptr<VBlockFile> file) : VEchoDataFile(std::move(file)) {}

bool VKongsbergM3File::IsSupportedFileName(const std::wstring& path) const
{
    return std::regex_match(GetFileExtension(path), RecordingExtension());
}

bool VKongsbergM3File::IsSupportedFile(VBlockFile& file) const
{
    if (!IsSupportedFileName(file.GetFileName()))
        return false;
    unsigned char bytes[SignatureSize] = {};
    if (file.Read(bytes, SignatureSize) <= 0)
        return false;
    // The sync word 0x80008000, stored little-endian, reads as two 16-bit words of 0x8000 each.
    // Offsets 0, 2, 4 and 6 therefore cover both sync words.
    for (int32_t offset = 0; offset < 8; offset += 2)
    {
        if (LoadField<uint16_t>(bytes, static_cast<size_t>(offset)) != SyncHalfWord)
            return false;
    }
    const uint16_t kind = LoadField<uint16_t>(bytes, RecordKindOffset);
    return kind == RecordKind1 || kind == RecordKind2;
}

std::unique_ptr<VEchoDataFile> VKongsbergM3File::CreateReader(std::unique_ptr<VBlockFile> file) const
{
    return std::make_unique<VKongsbergM3File>(std::move(file));
}

VDateTime VKongsbergM3File::M3PingTime(const unsigned char* pingBlock)
{
    VDateTime time =
        VDateTime::FromSecondsAndMilliseconds(LoadField<uint32_t>(pingBlock, TimeSecondsOffset),
                                              LoadField<uint32_t>(pingBlock, TimeMillisecondsOffset));
    double hours = static_cast<double>(LoadField<float>(pingBlock, TimeZoneOffset));
    if (!std::isfinite(hours) || std::fabs(hours) > MaxTimeZoneHours)
        hours = 0;
    // The offset is in hours, so a time zone of +2 moves the stamp back 7200 seconds.
    time.AddSeconds(-hours * 60 * 60);
    return time;
}

bool VKongsbergM3File::ReadDataFileInternal()
{
    if (!OpenOrLogUnableToOpen(*this))
        return true;
    VBlockFile& file = *GetFile();
    // Reading starts at the first record, wherever the file position was left.
    file.Seek(0, 0);
    bool failed = false;
    // A cancelled read leaves failed false, so it ends without failure.
    while (!IsCancelled() && !file.IsEof() && !failed)
    {
        const int64_t start = file.GetPosition();
        unsigned char header[RecordHeaderSize] = {};
        file.Read(header, RecordHeaderSize);
        if (LoadField<uint32_t>(header, Sync1Offset) != SyncWord ||
            LoadField<uint32_t>(header, Sync2Offset) != SyncWord)
        {
            failed = true;
            // The continue returns to the loop test, which stops the walk because failed is now
            // set.
            continue;
        }
        const uint32_t length = LoadField<uint32_t>(header, DataLengthOffset);

        // Only the data part is read: a short one leaves the rest of the block zero, and the trailer
        // never enters it.
        unsigned char block[PingBlockSize] = {};
        // With a data part of 4000 bytes, only those bytes are read. The latitude at 4480 then
        // stays 0, and no position is added for that ping.
        file.Read(block, static_cast<int32_t>(std::min<uint32_t>(length, PingBlockSize)));
        if (LoadField<uint32_t>(block, SizeFactor1Offset) == 0 ||
            LoadField<uint16_t>(block, SizeFactor2Offset) == 0)
        {
            failed = true;
            continue;
        }

        unsigned char trailer[RecordTrailerSize] = {};
        // The trailer sits right after the data part, at start + 56 + L, even when L is larger
        // than the ping block that was read.
        file.Seek(start + RecordHeaderSize + length, 0);
        file.Read(trailer, RecordTrailerSize);
        if (LoadField<uint32_t>(trailer, 0) != length)
        {
            // A record cut by the end of the file: recording stopped in it.
            if (!file.IsEof())
                failed = true;
            break;
        }

        const VDateTime time = M3PingTime(block);
        UpdateTimeRange(time);
        const double latitude = LoadField<double>(block, LatitudeOffset);
        const double longitude = LoadField<double>(block, LongitudeOffset);
        // A zero in either coordinate counts as no position.
        if (latitude != 0 && longitude != 0)
            AddPosition(time, latitude, longitude);
        // Setting 1 is the frequency and setting 2 the pulse length. Both are stored times 1000,
        // and AddNewCalValue scales them back.
        AddNewCalValue(1, LoadField<uint32_t>(block, FrequencyOffset), 2);
        AddNewCalValue(2, LoadField<uint32_t>(block, PulseLengthOffset), 0);
        AddPingCount(1);
        // The next record begins L + 100 bytes after this one. For L = 9000, that is start + 9100.
        file.Seek(start + RecordOverhead + length, 0);
    }
    return failed;
}

void VKongsbergM3File::AddNewCalValue(int32_t calSettingId, uint32_t scaledValue, int32_t freqDataType)
{
    // A zero field counts as not recorded, and no calibration value is made from it.
    if (scaledValue == 0)
        return;
    // Scaling undoes the factor of 1000: a stored 38000000 gives 38000.
    const VCalValue value = RoundedCalValue(calSettingId, scaledValue * 0.001, freqDataType);
    AddCalValueIfNew(value);
}

} // namespace Ostrolux
