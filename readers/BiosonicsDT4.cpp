/*
 * Reads a DT4 file as a chain of tuples, gathering the time range, positions, ping count and
 * calibration values. ReadDataFileInternal reads each tuple header, checks that the tuple ends
 * within the file and that its backlink matches, then hands it to HandleTuple, which dispatches on
 * the type and leaves the file position to the walk. A VWalk holds the time references and sounder
 * clock of one read. Dt4Version and TimeTupleSeen stay on the object, so a version or time tuple
 * gates the NMEA tuples that follow it in the chain.
 */
#include "readers/BiosonicsDT4.h"

#include "foundation/files/FileSystem.h"
#include "foundation/system/Log.h"
#include "foundation/text/Cp1252.h"
#include "foundation/text/Strings.h"
#include "foundation/text/Tokenizer.h"

#include <string_view>

namespace Ostrolux
{

using namespace BiosonicsDT4;

VBiosonicsDT4File::VBiosonicsDT4File(std::unique_ptr<VBlockFile> file) : VEchoDataFile(std::move(file)) {}

bool VBiosonicsDT4File::IsSupportedFileName(const std::wstring& path) const
{
    return HasFileExtension(path, L"dt4");
}

bool VBiosonicsDT4File::IsSupportedFile(VBlockFile& file) const
{
    // The name is tested before any byte is read, so a file of another extension is never touched.
    if (!IsSupportedFileName(file.GetFileName()))
        return false;
    // The first tuple is checked at the file's current position, not at offset 0.
    const int64_t start = file.GetPosition();
    unsigned char header[TupleHeaderSize];
    if (file.Read(header, TupleHeaderSize) != TupleHeaderSize)
        return false;
    return IsTupleComplete(file, start, LoadField<uint16_t>(header, 0));
}

std::unique_ptr<VEchoDataFile> VBiosonicsDT4File::CreateReader(std::unique_ptr<VBlockFile> file) const
{
    return std::make_unique<VBiosonicsDT4File>(std::move(file));
}

bool VBiosonicsDT4File::IsTupleComplete(VBlockFile& file, int64_t start, uint16_t payloadSize)
{
    // The position is put back whether or not the check passes, so callers go on from just after
    // the header.
    const int64_t kept = file.GetPosition();
    uint16_t backlink = 0;
    // The sum is formed in int after promotion, so it cannot wrap: N = 10 at start 0 needs 16 in
    // the backlink at offset 14, and N = 65535 needs 65541, which no uint16 holds, so that tuple
    // is never complete.
    const bool complete = file.Seek(start + TupleHeaderSize + payloadSize, 0) && file.ReadValue(backlink) &&
                          backlink == payloadSize + TupleOverhead;
    file.Seek(kept, 0);
    return complete;
}

// The clock value is taken relative to the reference's own clock: reference SystemTime 1000 and
// systemMs 3500 give the reference time plus 2500 ms, and an earlier clock gives a negative
// offset.
VDateTime VBiosonicsDT4File::ClockTime(const std::optional<VTimeTuple>& reference, int32_t systemMs)
{
    if (!reference)
        return VDateTime::Invalid();
    VDateTime time = reference->ToDateTime();
    // The difference of two 32-bit clock values needs 33 bits.
    time.AddMilliseconds(static_cast<double>(int64_t{systemMs} - reference->SystemTime));
    return time;
}

bool VBiosonicsDT4File::ReadDataFileInternal()
{
    // A file that cannot be opened counts as a failed read.
    if (!EnsureFileOpen())
        return true;
    VBlockFile& file = *GetFile();
    VWalk walk;
    while (!IsCancelled() && !file.IsEof() && !walk.Failed)
    {
        const int64_t start = file.GetPosition();
        unsigned char header[TupleHeaderSize];
        // A cut header is logged and marks the walk failed, which ends the loop at its next test.
        if (file.Read(header, TupleHeaderSize) != TupleHeaderSize)
        {
            if (VLog* log = CurrentLog)
                log->Write(LogLevel::Error, ReadAbortedMessage(GetFilePath()));
            walk.Failed = true;
            continue;
        }
        const uint16_t payloadSize = LoadField<uint16_t>(header, 0);
        const uint16_t type = LoadField<uint16_t>(header, 2);
        // Each tuple's end comes from its own start, so that a broken tuple cannot put the walk out
        // of step with the chain.
        const int64_t end = start + payloadSize + TupleOverhead;
        // The walk stops here without failure: for example, start 100 and N 20 give end 126, and
        // the walk stops if 126 lies beyond the file.
        if (!EndsWithinFile(file, end))
            break;
        // A tuple whose backlink does not match is passed over: the next header is looked for right
        // after its header.
        if (!IsTupleComplete(file, start, payloadSize))
            continue;
        // The handler reads from just after the header and may read less than the payload, or none
        // of it.
        HandleTuple(file, type, payloadSize, walk);
        // The walk moves to the tuple's end whatever the handler read, so skipped payloads such as
        // pings cost no reads.
        file.Seek(end, 0);
    }
    // Records where the walk stopped.
    ReadPosition = file.GetPosition();
    return walk.Failed;
}

void VBiosonicsDT4File::HandleTuple(VBlockFile& file, uint16_t type, uint16_t payloadSize, VWalk& walk)
{
    switch (type)
    {
    case TupleType::Header:
        // The version is set before the header is read, so it stands even when that read fails.
        Dt4Version = 1;
        ReadHeaderTuple(file, Type1HeaderSize, Type1PulseLengthOffset, Type1FrequencyOffset, walk);
        break;
    case TupleType::HeaderV2:
        ReadHeaderTuple(file, Type18HeaderSize, Type18PulseLengthOffset, Type18FrequencyOffset, walk);
        break;
    case TupleType::Ping:
    case TupleType::PingV2:
    case TupleType::PingV3:
    case TupleType::PingV4:
        // Ping payloads are not read; only the count grows.
        AddPingCount(1);
        break;
    case TupleType::Position:
        ReadPositionTuple(file, payloadSize, walk);
        break;
    case TupleType::Time:
    case TupleType::TimeWithFraction:
        ReadTimeTuple(file, type, payloadSize, walk);
        break;
    case TupleType::NmeaText:
        // Version -1, before any version tuple, also passes this test; a text is read only once a
        // time tuple has given a reference.
        if (Dt4Version <= 3 && TimeTupleSeen)
        {
            // The payload lies within the file: the tuple's end was checked against its size.
            std::string text(payloadSize, '\0');
            if (file.Read(text.data(), payloadSize) != payloadSize)
                break;
            // The text is dated from the latest reference and the last clock value seen, since
            // this tuple carries no clock of its own.
            const VDateTime time = ClockTime(walk.Current, walk.SystemMs);
            ParseNmeaText(text, time);
            UpdateTimeRange(time);
        }
        break;
    case TupleType::Version2:
        Dt4Version = 2;
        break;
    case TupleType::Version3:
        // A 12-byte payload gives 3; any other length gives 4.
        Dt4Version = payloadSize == Version3PayloadSize ? 3 : 4;
        break;
    case TupleType::NmeaTextWithClock:
        if (Dt4Version >= 4)
        {
            unsigned char head[ClockedTextHeadSize];
            if (file.Read(head, ClockedTextHeadSize) != ClockedTextHeadSize)
                break;
            // The head is the clock followed by the text length; the text follows it.
            const int32_t clock = LoadField<int32_t>(head, 0);
            const uint16_t length = LoadField<uint16_t>(head, 4);
            // A text that would run past the end of the file cannot be read in full.
            if (!EndsWithinFile(file, file.GetPosition() + length))
                break;
            std::string text(length, '\0');
            if (file.Read(text.data(), length) != length)
                break;
            const VDateTime time = ClockTime(walk.Current, clock);
            // The clock becomes the walk's latest, so later tuples are dated from it.
            walk.SystemMs = clock;
            ParseNmeaText(text, time);
            UpdateTimeRange(time);
        }
        break;
    default:
        break;
    }
}

void VBiosonicsDT4File::ReadHeaderTuple(VBlockFile& file, int32_t size, int32_t pulseLengthOffset,
                                        int32_t frequencyOffset, VWalk& walk)
{
    // The buffer is sized for the larger header (286 bytes), so the 280-byte header fits as well.
    unsigned char header[Type1HeaderSize];
    if (file.Read(header, size) != size)
    {
        walk.Failed = true;
        return;
    }
    // Both fields are stored times 1000: a stored frequency of 200000 becomes 200 under setting 1,
    // and a pulse length becomes setting 2.
    AddNewCalValue(1, LoadField<uint32_t>(header, frequencyOffset) * 0.001, 2);
    AddNewCalValue(2, LoadField<uint16_t>(header, pulseLengthOffset) * 0.001, 0);
}

void VBiosonicsDT4File::AddNewCalValue(int32_t calSettingId, double value, int32_t freqDataType)
{
    // The value is rounded first and only then compared with the values already held.
    const VCalValue calValue = RoundedCalValue(calSettingId, value, freqDataType);
    AddCalValueIfNew(calValue);
}

void VBiosonicsDT4File::ReadTimeTuple(VBlockFile& file, uint16_t type, uint16_t payloadSize, VWalk& walk)
{
    // Zeroed so that a short payload leaves the missing fields at zero: N = 6 reads only Time,
    // TimeSource and SubSecond, and SystemTime stays 0.
    unsigned char bytes[VTimeTuple::Size] = {};
    const int32_t count = payloadSize < VTimeTuple::Size ? payloadSize : VTimeTuple::Size;
    if (file.Read(bytes, count) != count)
    {
        if (VLog* log = CurrentLog)
            log->Write(LogLevel::Error, ReadAbortedMessage(GetFilePath()));
        walk.Failed = true;
        return;
    }
    VTimeTuple tuple = VTimeTuple::Decode(bytes);
    // Type 15 carries no fraction, so SubSecond is cleared and ToDateTime adds none.
    if (type == TupleType::Time)
        tuple.SubSecond = 0;
    if (!walk.Current)
    {
        // The first time tuple is both the latest and the first reference.
        walk.Current = tuple;
        walk.First = tuple;
        walk.SystemMs = tuple.SystemTime;
    }
    else
    {
        // The clock always moves on, even when the reference is kept.
        walk.SystemMs = tuple.SystemTime;
        const bool sameTime = tuple.ToDateTime() == walk.Current->ToDateTime();
        const bool sameClock = tuple.SystemTime != 0 && tuple.SystemTime == walk.Current->SystemTime;
        // The reference is kept when either the time or a nonzero clock repeats: clock 5000 in
        // both tuples keeps the old one even if their times differ.
        if (!sameTime && !sameClock)
            walk.Current = tuple;
    }
    UpdateTimeRange(ClockTime(walk.Current, walk.SystemMs));
    // From here on NMEA text tuples of versions up to 3 are read.
    TimeTupleSeen = true;
}

void VBiosonicsDT4File::ReadPositionTuple(VBlockFile& file, uint16_t payloadSize, VWalk& walk)
{
    // A position counts only within -90..90 and -180..180 and not at exactly 0, 0.
    const auto usable = [](double latitude, double longitude)
    {
        return latitude >= -90 && latitude <= 90 && longitude >= -180 && longitude <= 180 &&
               !(latitude == 0 && longitude == 0);
    };
    if (payloadSize == ShortPositionSize)
    {
        unsigned char bytes[ShortPositionSize];
        // A zero in byte 8 drops the position.
        if (file.Read(bytes, ShortPositionSize) != ShortPositionSize || bytes[8] == 0)
            return;
        // For example, 360000000 / 6000000 gives 60 degrees.
        const double latitude = LoadField<int32_t>(bytes, 0) / PositionUnitsPerDegree;
        const double longitude = LoadField<int32_t>(bytes, 4) / PositionUnitsPerDegree;
        // A position out of range is no position: it is tested before it widens the extents.
        if (latitude < -90 || latitude > 90 || longitude < -180 || longitude > 180)
            return;
        // The extents take in 0, 0 as well, since the usable test comes after.
        UpdateExtents(latitude, longitude);
        if (!usable(latitude, longitude))
            return;
        // Files of the first layout generation date positions from the latest time reference, the
        // others from the first.
        const std::optional<VTimeTuple>& reference = Dt4Version == 1 ? walk.Current : walk.First;
        // Without a reference no position is added, though the extents have already grown.
        if (reference)
            AddPosition(ClockTime(reference, walk.SystemMs), latitude, longitude);
        return;
    }
    // Any payload shorter than 18 bytes other than 10 fails the walk.
    if (payloadSize < LongPositionSize)
    {
        walk.Failed = true;
        return;
    }
    unsigned char bytes[LongPositionSize];
    if (file.Read(bytes, LongPositionSize) != LongPositionSize || bytes[8] == 0)
        return;
    const double latitude = LoadField<int32_t>(bytes, 0) / PositionUnitsPerDegree;
    const double longitude = LoadField<int32_t>(bytes, 4) / PositionUnitsPerDegree;
    // The long form adds no position: it only takes the clock at bytes 10-13 and widens the time
    // range from the first reference.
    if (usable(latitude, longitude) && walk.First)
    {
        walk.SystemMs = LoadField<int32_t>(bytes, 10);
        UpdateTimeRange(ClockTime(walk.First, walk.SystemMs));
    }
}

void VBiosonicsDT4File::ParseNmeaText(const std::string& bytes, const VDateTime& time)
{
    // NMEA text is ASCII; like a C string it ends at its first zero byte.
    const std::string_view text(bytes.data(),
                                bytes.find('\0') == std::string::npos ? bytes.size() : bytes.find('\0'));
    // The text is converted to wide characters and split at CR and LF into sentences.
    const VTokenizer sentences(AnsiToWide(text), L"\r\n");
    for (size_t i = 0; i < sentences.Count(); ++i)
    {
        const std::wstring& sentence = sentences.GetToken(static_cast<unsigned>(i));
        // Only position sentences are parsed, each at the time the caller gave.
        if (IsNmeaPositionSentence(sentence))
            ParseNmeaSentence(sentence, time);
    }
}

} // namespace Ostrolux
