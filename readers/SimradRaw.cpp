/*
 * Walks a Simrad raw file datagram by datagram; each datagram carries a leading length and must
 * end with a trailing copy of it. Timed RAW and X datagrams go to HandleDatagram, which reads only
 * RAW0: it counts a ping and offers three calibration values whenever a channel's frequency, pulse
 * length or power differ from those it last offered. A channel's frequency comes from the
 * transducer records of the CON0 datagram at the file's start, which LoadConfiguration reads once
 * into Transducers and TransceiverCount. NME0 datagrams yield positions. The VEk6RawFile and
 * VME70RawFile content tests tell sounders apart by the name in that first datagram.
 */
#include "readers/SimradRaw.h"

#include "foundation/files/FileSystem.h"
#include "foundation/math/Numeric.h"
#include "foundation/system/Log.h"
#include "foundation/text/Cp1252.h"
#include "foundation/text/Strings.h"
#include "readers/Nmea.h"
#include "readers/ReaderSupport.h"

#include <array>
#include <bit>
#include <cerrno>
#include <cmath>
#include <optional>
#include <string_view>

namespace Ostrolux
{

using namespace SimradRaw;

VSimradRawFile::VSimradRawFile(std::unique_ptr<VBlockFile> file) : VEchoDataFile(std::move(file)) {}

bool VSimradRawFile::IsSupportedFileName(const std::wstring& path) const
{
    return HasFileExtension(path, L"raw");
}

bool VSimradRawFile::ReadDataFileInternal()
{
    if (!OpenOrLogUnableToOpen(*this))
    {
        ReadPosition = 0;
        return true;
    }
    VBlockFile& file = *GetFile();
    file.Seek(0, 0);
    // A scan cancelled before it begins returns false with nothing read, unlike a read failure.
    if (IsCancelled())
        return false;
    int64_t position = 0;
    while (!file.IsEof())
    {
        int64_t next = 0;
        // ReadDatagram sets next only when it returns Next; EndOfWalk ends the walk normally, as
        // for a cut last datagram, while Failure ends it as failed.
        const DatagramStep step = ReadDatagram(file, position, next);
        if (step == DatagramStep::Failure)
            return true;
        if (step == DatagramStep::EndOfWalk)
            break;
        position = next;
        // Each datagram is left by seeking to its computed end, because the handlers move the file
        // position.
        file.Seek(position, 0);
        if (IsCancelled())
            break;
    }
    return false;
}

VSimradRawFile::DatagramStep VSimradRawFile::ReadDatagram(VBlockFile& file, int64_t position, int64_t& next)
{
    char bytes[HeaderSize];
    const int32_t count = file.Read(bytes, HeaderSize);
    // Not even one byte although IsEof was false: the file has stopped yielding bytes.
    if (count <= 0)
    {
        if (VLog* log = CurrentLog)
            log->Write(LogLevel::Error, ReadAbortedMessage(GetFilePath()));
        return DatagramStep::Failure;
    }
    // A header cut by the end of the file: recording stopped in the middle of it.
    if (count < HeaderSize)
        return DatagramStep::EndOfWalk;
    const VSimradDatagramHeader header = VSimradDatagramHeader::Decode(bytes);
    // A negative length would not move the walk forward: the framing is corrupt.
    if (header.Length < 0)
        return DatagramStep::Failure;
    // The length field counts neither itself nor the trailing copy of the length, so both sizes
    // are added to reach the datagram's end.
    const int64_t end = position + LengthFieldSize + header.Length + TrailerSize;
    // The last datagram, cut when recording stopped.
    if (!EndsWithinFile(file, end))
        return DatagramStep::EndOfWalk;
    int32_t trailingLength = 0;
    // A failed seek or read leaves 0, which fails the match below unless the leading length is
    // also 0.
    if (!file.Seek(position + LengthFieldSize + header.Length, 0) || !file.ReadValue(trailingLength))
        trailingLength = 0;
    // A trailing length unlike the leading one means the framing is lost, so the walk stops rather
    // than continue from a wrong place.
    if (trailingLength != header.Length)
        return DatagramStep::Failure;
    next = end;
    // A datagram too short to hold its time stamp holds nothing to read either.
    if (trailingLength <= 0 || header.BodyLength() < 0)
        return DatagramStep::Next;

    const int64_t bodyPosition = position + HeaderSize;
    const std::string_view type = header.TypeText();
    if (type[0] == 'X')
    {
        if (header.HasTime())
            HandleDatagram(header, bodyPosition);
    }
    else if (type.starts_with("RAW"))
    {
        if (header.HasTime())
        {
            // Only RAW datagrams widen the time range here; HandleDatagram then acts only on RAW0
            // among them.
            UpdateTimeRange(VDateTime::FromFileTime(header.Time));
            HandleDatagram(header, bodyPosition);
        }
    }
    else if (type == "NME0")
        HandleNmeaDatagram(header, bodyPosition);
    return DatagramStep::Next;
}

void VSimradRawFile::HandleNmeaDatagram(const VSimradDatagramHeader& header, int64_t bodyPosition)
{
    char first7[7] = {};
    // A body of no more than those 7 bytes holds no sentence.
    if (header.BodyLength() <= static_cast<int64_t>(sizeof first7))
        return;
    VBlockFile& file = *GetFile();
    file.Seek(bodyPosition, 0);
    // first7 starts zeroed, so a short read leaves zero bytes rather than stale data.
    file.Read(first7, sizeof first7);
    // Most sentences carry no position: their type, in the first six bytes, is enough to pass them by.
    if (!Ostrolux::IsNmeaPositionSentence(std::string_view(first7, 6)))
        return;
    // ReadNmeaText continues from the file position just after the seven bytes read here.
    const std::wstring text = ReadNmeaText(header.Length, first7);
    if (!header.HasTime())
    {
        // No time of its own: the position widens the extents only.
        if (const std::optional<VNmeaPosition> found = ParseNmeaPosition(text))
            UpdateExtents(found->Latitude, found->Longitude);
        return;
    }
    const VDateTime time = VDateTime::FromFileTime(header.Time);
    UpdateTimeRange(time);
    ParseNmeaSentence(text, time);
}

std::wstring VSimradRawFile::ReadNmeaText(int32_t length, const char (&first7)[7])
{
    // The body bytes left after the seven already read; a body of no more than seven bytes yields
    // the empty text.
    const int64_t rest = int64_t{length} - LengthBeforeBody - static_cast<int64_t>(sizeof first7);
    if (rest <= 0)
        return std::wstring();
    // The first six bytes and the comma, then the rest read behind them (a short read leaves zeros).
    std::string sentence(static_cast<size_t>(rest) + 7, '\0');
    std::copy(first7, first7 + 6, sentence.begin());
    // The seventh byte is always written as a comma, whatever was read there.
    sentence[6] = ',';
    GetFile()->Read(sentence.data() + 7, static_cast<int32_t>(rest));
    // The text stops at the first zero after the prefix, so zeros left by a short read are
    // dropped; when there is none, npos keeps the whole string.
    const size_t end = sentence.find('\0', 7);
    return AnsiToWide(std::string_view(sentence).substr(0, end));
}

void VSimradRawFile::HandleDatagram(const VSimradDatagramHeader& header, int64_t bodyPosition)
{
    if (!header.IsType("RAW0"))
        return;
    // The configuration is loaded when the first RAW0 datagram arrives; LoadConfiguration returns
    // early once a configuration has been read.
    if (Transducers.empty())
        LoadConfiguration();
    // A body shorter than the part read is corrupt.
    if (header.BodyLength() < Raw0HeadSize)
        return;
    VBlockFile& file = *GetFile();
    char head[Raw0HeadSize];
    if (!file.Seek(bodyPosition, 0) || file.Read(head, Raw0HeadSize) != Raw0HeadSize)
        return;
    const int16_t channel = LoadField<int16_t>(head, Raw0ChannelOffset);
    // Channels are 1-based, and a count of 0 from an unreadable configuration rejects every
    // channel.
    if (channel < 1 || channel > TransceiverCount)
        return;
    // The ping is counted before the settings comparison, so every accepted RAW0 datagram counts,
    // including those that offer nothing.
    AddPingCount(1);
    const float frequency =
        LoadField<float>(Transducers.data(), static_cast<size_t>((channel - 1) * TransducerRecordSize +
                                                                 TransducerFrequencyOffset));
    const float pulseLength = LoadField<float>(head, Raw0PulseLengthOffset);
    const float power = LoadField<float>(head, Raw0TransmitPowerOffset);
    // A channel's settings seldom change: values offered before are in CalValues already.
    const std::array<uint32_t, 3> settings = {std::bit_cast<uint32_t>(frequency),
                                              std::bit_cast<uint32_t>(pulseLength),
                                              std::bit_cast<uint32_t>(power)};
    // OfferedSettings grows to the highest channel seen; new slots are empty, so the first ping of
    // each channel always offers its values.
    if (OfferedSettings.size() < static_cast<size_t>(channel))
        OfferedSettings.resize(static_cast<size_t>(channel));
    std::optional<std::array<uint32_t, 3>>& offered = OfferedSettings[static_cast<size_t>(channel - 1)];
    if (offered == settings)
        return;
    offered = settings;
    AddNewCalValue(VCalValue(1, true, double{frequency} * 0.001, 2, -1));
    AddNewCalValue(VCalValue(2, true, double{pulseLength} * 1000, 0, -1));
    AddNewCalValue(VCalValue(3, true, double{power}, 0, -1));
}

void VSimradRawFile::LoadConfiguration()
{
    // Returns at once when a configuration has already been read, or when the file cannot be
    // opened.
    if ((TransceiverCount != -1 && !ConfigurationHeader.empty()) || !EnsureFileOpen())
        return;
    VBlockFile& file = *GetFile();
    // The caller's position is restored at the end, because this runs in the middle of the
    // datagram walk.
    const int64_t remembered = file.GetPosition();
    file.Seek(0, 0);
    char bytes[HeaderSize];
    if (file.Read(bytes, HeaderSize) == HeaderSize)
    {
        const VSimradDatagramHeader header = VSimradDatagramHeader::Decode(bytes);
        if (header.IsType("CON0"))
        {
            std::vector<char> block(ConfigurationHeaderSize, '\0');
            int32_t count = 0;
            if (header.BodyLength() >= ConfigurationHeaderSize &&
                file.Read(block.data(), ConfigurationHeaderSize) == ConfigurationHeaderSize)
            {
                count = LoadField<int32_t>(block.data(), TransceiverCountOffset);
                // The records must lie within the datagram and the file before they are allocated.
                const int64_t recordBytes = int64_t{count} * TransducerRecordSize;
                const int64_t recordsEnd = int64_t{HeaderSize} + ConfigurationHeaderSize + recordBytes;
                if (count < 0 || recordBytes > header.BodyLength() - ConfigurationHeaderSize ||
                    !EndsWithinFile(file, recordsEnd))
                    count = 0;
                else
                {
                    Transducers.assign(static_cast<size_t>(recordBytes), '\0');
                    // A short read drops the partial records, so Transducers never holds fewer
                    // records than TransceiverCount states.
                    if (file.Read(Transducers.data(), static_cast<int32_t>(recordBytes)) != recordBytes)
                    {
                        Transducers.clear();
                        count = 0;
                    }
                }
            }
            // A configuration that cannot be read configures no channel, and is not read again.
            ConfigurationHeader = std::move(block);
            TransceiverCount = count;
        }
    }
    file.Seek(remembered, 0);
}

bool VSimradRawFile::RoundCalValue(VCalValue& value)
{
    // A value without a number passes untouched; a NaN or infinite value is refused, and
    // AddNewCalValue then drops it.
    if (!value.HasValue)
        return true;
    if (!std::isfinite(value.Value))
        return false;
    value.Value = RoundToDecimals(value.Value, GetCalSettingDecimals(value));
    return true;
}

void VSimradRawFile::AddNewCalValue(VCalValue value)
{
    if (RoundCalValue(value))
        AddCalValueIfNew(value);
}

bool VSimradRawFile::ReadSounderName(VBlockFile& file, char* name, int32_t count) const
{
    // Only a file named with the raw extension is examined, so another name fails the content test
    // without a read.
    if (!IsSupportedFileName(file.GetFileName()))
        return false;
    char bytes[HeaderSize];
    // The header is read from the current position, expected to be the file's start where the
    // configuration datagram lies.
    if (file.Read(bytes, HeaderSize) != HeaderSize)
        return false;
    const VSimradDatagramHeader header = VSimradDatagramHeader::Decode(bytes);
    // Only a configuration datagram holds a sounder name there.
    if (!header.IsType("CON0") || header.BodyLength() < SounderNameOffset + count)
        return false;
    // The name is read at its fixed place in the file; the body length check above keeps those
    // count bytes within the datagram.
    return file.Seek(SounderNameFileOffset, 0) && file.Read(name, count) == count;
}

bool VEk6RawFile::IsSupportedFile(VBlockFile& file) const
{
    char name[2];
    if (!ReadSounderName(file, name, sizeof name))
        return false;
    // The name must be 'E' followed by one of the six letters listed.
    return name[0] == 'E' && name[1] != '\0' &&
           std::string_view("AKQRSY").find(name[1]) != std::string_view::npos;
}

std::unique_ptr<VEchoDataFile> VEk6RawFile::CreateReader(std::unique_ptr<VBlockFile> file) const
{
    return std::make_unique<VEk6RawFile>(std::move(file));
}

bool VME70RawFile::IsSupportedFile(VBlockFile& file) const
{
    char name[4];
    if (!ReadSounderName(file, name, sizeof name))
        return false;
    const std::string_view text(name, sizeof name);
    // Both four-byte names are compared exactly, with no terminator.
    return text == "ME70" || text == "MBES";
}

std::unique_ptr<VEchoDataFile> VME70RawFile::CreateReader(std::unique_ptr<VBlockFile> file) const
{
    return std::make_unique<VME70RawFile>(std::move(file));
}

} // namespace Ostrolux
