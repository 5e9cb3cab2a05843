/*
 * Reads Quorvane data files: a stream of FileInfo and Packet elements read through VXmlReader. It
 * also maps the packet, storage data type and sample precision names to and from their
 * enumerations. ReadDataFileInternal dispatches each top-level element. The packet readers walk
 * their children, pass times, positions, calibration values and ping counts to the VEchoDataFile
 * base, and skip binary blocks by lengths computed from attributes. Every format error is raised
 * as an EParseError carrying the file position; ReadDataFileInternal and IsSupportedFile catch it,
 * so the methods below report no failure themselves.
 */
#include "readers/QuorvaneDataFile.h"

#include "catalogue/Records.h"
#include "foundation/files/FileSystem.h"
#include "foundation/math/Numeric.h"
#include "foundation/system/Log.h"
#include "foundation/text/Encoding.h"
#include "foundation/text/Format.h"
#include "foundation/text/Strings.h"
#include "foundation/time/DateTime.h"
#include "readers/ReaderSupport.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace Ostrolux
{

// --- Enumerations ---------------------------------------------------------------------------------

namespace
{

// Each name's index is its PacketType value, because the names and values convert by casting the
// index. Reordering or inserting a name changes which packet type that text parses to.
constexpr std::string_view PacketTypeNames[] = {"SinglebeamPing",
                                                "SinglebeamAnglePing",
                                                "MultibeamPing",
                                                "MultibeamAnglePing",
                                                "Ex80WidebandPing",
                                                "Ex80WidebandAnglePing",
                                                "Roll",
                                                "Pitch",
                                                "Heading",
                                                "Distance",
                                                "DepthLine",
                                                "RangeLine",
                                                "Position",
                                                "TransducerList"};

// Index 0 is Unknown, which no file may name.
constexpr std::string_view StorageDataTypeNames[] = {
    "Unknown", "Power",       "UnspecifiedDb",        "Magnitude",   "Sv",
    "TS",      "Angle",       "PulseCompressedAngle", "Ex80Complex", "PulseCompressedEx80Complex",
    "Boolean", "SingleTarget"};

// The index is again the enumeration value. IsCompressedPrecision relies on the five compressed
// precisions, CompressedFloat through CompressedBoolean, lying next to each other in this order.
constexpr std::string_view SamplePrecisionNames[] = {
    "Unknown",          "Double",          "Float",          "Boolean",           "CompressedFloat",
    "CompressedDouble", "CompressedShort", "CompressedByte", "CompressedBoolean", "SingleTarget"};

template <size_t N>
std::string NameOf(const std::string_view (&names)[N], int32_t number, std::string_view other)
{
    // A negative number or one past the table gives the fallback. The 14 packet names cover 0..13,
    // so 14 gives "No packet".
    return std::string(number >= 0 && static_cast<size_t>(number) < N ? names[number] : other);
}

// The index of the first name equal to text ignoring ASCII case, from first on; -1 when none is.
template <size_t N> int32_t IndexOf(const std::string_view (&names)[N], std::string_view text, size_t first)
{
    // Both sides are lowered for each comparison, so "sv" finds "Sv" at index 4.
    const std::string lower = ToLower(text);
    for (size_t i = first; i < N; ++i)
    {
        if (ToLower(names[i]) == lower)
            return static_cast<int32_t>(i);
    }
    return -1;
}

bool EqualsAsciiIgnoreCase(std::string_view a, std::string_view b)
{
    return ToLower(a) == ToLower(b);
}

} // namespace

std::string GetPacketTypeName(PacketType type)
{
    return NameOf(PacketTypeNames, static_cast<int32_t>(type), "No packet");
}

std::string GetStorageDataTypeName(StorageDataType type)
{
    return NameOf(StorageDataTypeNames, static_cast<int32_t>(type), "Unknown");
}

std::string GetSamplePrecisionName(SamplePrecision precision)
{
    return NameOf(SamplePrecisionNames, static_cast<int32_t>(precision), "Unknown");
}

PacketType ParsePacketType(std::string_view text)
{
    // The search starts at 0, so every packet name can match. Text that matches none gives
    // NoPacket, which ReadPacket rejects.
    const int32_t index = IndexOf(PacketTypeNames, text, 0);
    return index < 0 ? PacketType::NoPacket : static_cast<PacketType>(index);
}

bool ParseStorageDataType(std::string_view text, StorageDataType& type)
{
    // The search starts at 1, so the text "Unknown" is rejected like any other unknown text. On
    // failure, type is set to Unknown and false is returned.
    const int32_t index = IndexOf(StorageDataTypeNames, text, 1);
    type = index < 0 ? StorageDataType::Unknown : static_cast<StorageDataType>(index);
    return index >= 0;
}

bool ParseSamplePrecision(std::string_view text, SamplePrecision& precision)
{
    const int32_t index = IndexOf(SamplePrecisionNames, text, 1);
    precision = index < 0 ? SamplePrecision::Unknown : static_cast<SamplePrecision>(index);
    return index >= 0;
}

// Angle and the complex types hold two values per sample. SingleTarget and Unknown give 0, so
// GetSampleSize gives 0 for them too.
int32_t GetValuesPerSample(StorageDataType type)
{
    switch (type)
    {
    case StorageDataType::Power:
    case StorageDataType::UnspecifiedDb:
    case StorageDataType::Magnitude:
    case StorageDataType::Sv:
    case StorageDataType::TS:
    case StorageDataType::Boolean:
        return 1;
    case StorageDataType::Angle:
    case StorageDataType::PulseCompressedAngle:
    case StorageDataType::Ex80Complex:
    case StorageDataType::PulseCompressedEx80Complex:
        return 2;
    default:
        return 0;
    }
}

// The result is bytes per sample and beam: Angle in Double is 2 × 8 = 16 bytes, and Power in
// Boolean is 1 byte. Compressed and other precisions give 0, and their block lengths come from
// CompressedByteCount instead.
int32_t GetSampleSize(StorageDataType type, SamplePrecision precision)
{
    switch (precision)
    {
    case SamplePrecision::Double:
        return GetValuesPerSample(type) * 8;
    case SamplePrecision::Float:
        return GetValuesPerSample(type) * 4;
    case SamplePrecision::Boolean:
        return GetValuesPerSample(type);
    default:
        return 0;
    }
}

bool IsCompressedPrecision(SamplePrecision precision)
{
    // Compressed precisions are CompressedFloat, CompressedDouble, CompressedShort, CompressedByte
    // and CompressedBoolean, by their order in the enumeration.
    return precision >= SamplePrecision::CompressedFloat && precision <= SamplePrecision::CompressedBoolean;
}

bool IsMultibeamStorageDataType(StorageDataType type)
{
    // The range Power..Angle takes Power, UnspecifiedDb, Magnitude, Sv, TS and Angle. It leaves
    // out PulseCompressedAngle, both complex types and SingleTarget.
    return (type >= StorageDataType::Power && type <= StorageDataType::Angle) ||
           type == StorageDataType::Boolean;
}

// --- Reader ---------------------------------------------------------------------------------------

namespace
{

[[noreturn]] void Raise(const VBlockFile& file, const std::string& message)
{
    // The position is where the file stood when the error was found, and it goes into the log
    // message.
    throw EParseError(message, file.GetPosition());
}

bool IsStart(const VXmlReader& xml, std::string_view name)
{
    // An empty-element tag counts as both a start and an end element. The checks below depend on
    // this to tell a tag with content from one without.
    return xml.IsStartElement() && xml.IsElement(name);
}

bool IsEnd(const VXmlReader& xml, std::string_view name)
{
    return xml.IsEndElement() && xml.IsElement(name);
}

std::string ElementName(const VXmlReader& xml)
{
    return std::string(xml.ElementName());
}

// count x factor, a block length: a negative count or a product beyond 64 bits has no meaning, and
// passing it to the stream would move the reading position backwards or nowhere.
int64_t BlockLength(const VBlockFile& file, int64_t count, int64_t factor, std::string_view attribute,
                    const VXmlReader& xml)
{
    if (count < 0)
        Raise(file, "The " + std::string(attribute) + " attribute from " + ElementName(xml) +
                        " element must not be negative");
    int64_t length = 0;
    // __builtin_mul_overflow returns true when the product does not fit in int64_t. For example, a
    // Size of 3 with factor 16 gives 48 bytes without overflow.
    if (__builtin_mul_overflow(count, factor, &length))
        Raise(file, "The block length of " + ElementName(xml) + " element is too large");
    return length;
}

// A real number of the Calibration element; a value that does not convert, or is not finite, counts
// as absent (a NaN would never equal a stored value).
std::optional<double> FindFiniteDouble(const VXmlReader& xml, std::string_view name)
{
    const std::optional<double> value = xml.FindAttributeDouble(name);
    if (value && !std::isfinite(*value))
        return std::nullopt;
    return value;
}

VCalValue RoundedCalValue(int32_t id, double value, int32_t freqDataType, int64_t groupId)
{
    // The value is rounded to the number of decimals that GetCalSettingDecimals gives for its
    // setting, so equal settings compare equal after rounding.
    VCalValue result(id, true, value, freqDataType, groupId);
    result.Value = RoundToDecimals(result.Value, GetCalSettingDecimals(result));
    return result;
}

// The Time text "DD/MM/YYYY HH:MM:SS.ffff", the fraction in 0.1-ms units; false when it is too short
// or a field does not convert or lies outside its range.
bool ParseTimeText(std::string_view text, VDateTime& time)
{
    // Twenty-one characters is the shortest complete text, "DD/MM/YYYY HH:MM:SS.f", which has one
    // fraction digit.
    if (text.size() < 21)
        return false;
    struct VField
    {
        size_t Offset;
        size_t Length;
        int32_t Min;
        int32_t Max;
    };
    // Each row gives offset, length, minimum and maximum. The last row's npos length takes every
    // character after the point as the fraction.
    constexpr VField Fields[] = {{0, 2, 1, 31},
                                 {3, 2, 1, 12},
                                 {6, 4, 1970, INT32_MAX},
                                 {11, 2, 0, 23},
                                 {14, 2, 0, 59},
                                 {17, 2, 0, 59},
                                 {20, std::string_view::npos, 0, INT32_MAX}};
    int32_t values[std::size(Fields)] = {};
    for (size_t i = 0; i < std::size(Fields); ++i)
    {
        // A field with a character that does not convert, or a value outside its range such as
        // hour 24, rejects the whole text.
        if (!TryParseNumber(text.substr(Fields[i].Offset, Fields[i].Length), values[i]) ||
            values[i] < Fields[i].Min || values[i] > Fields[i].Max)
            return false;
    }
    // The fields arrive as day, month, year but the constructor takes year, month, day. The
    // fraction is added afterwards as a count of ticks.
    time = VDateTime(values[2], values[1], values[0], values[3], values[4], values[5], 0);
    time.AddTicks(values[6]);
    return true;
}

} // namespace

VQuorvaneDataFile::VQuorvaneDataFile(std::unique_ptr<VBlockFile> file) : VEchoDataFile(std::move(file)) {}

bool VQuorvaneDataFile::IsSupportedFileName(const std::wstring& path) const
{
    return HasFileExtension(path, L"qvd");
}

bool VQuorvaneDataFile::IsSupportedFile(VBlockFile& file) const
{
    if (!IsSupportedFileName(file.GetFileName()))
        return false;
    try
    {
        // Only the first element is read. Any parse error while reading it means the file is not
        // supported, rather than being reported.
        VXmlReader xml(file);
        if (!xml.ReadNext() || !IsStart(xml, "FileInfo"))
            return false;
        const std::optional<std::string_view> type = xml.FindAttribute("Type");
        // The Type attribute must be present and equal "qvd" in any case.
        return type && EqualsAsciiIgnoreCase(*type, "qvd");
    }
    catch (const EParseError&)
    {
        return false;
    }
}

std::unique_ptr<VEchoDataFile> VQuorvaneDataFile::CreateReader(std::unique_ptr<VBlockFile> file) const
{
    return std::make_unique<VQuorvaneDataFile>(std::move(file));
}

bool VQuorvaneDataFile::ReadDataFileInternal()
{
    // A file that cannot be opened is logged and reported as failed with true.
    if (!EnsureFileOpen())
    {
        if (VLog* log = CurrentLog)
            log->Write(LogLevel::Error,
                       Format(L"QVD error: Unable to open input file: {/%s/}", GetFileName()));
        return true;
    }
    VBlockFile& file = *GetFile();
    try
    {
        VXmlReader xml(file);
        for (;;)
        {
            if (IsCancelled())
                return false;
            // The end of the input, and a cancel, both end the read as a success.
            if (!xml.ReadNext())
                return false;
            if (IsStart(xml, "FileInfo"))
                ReadFileInfo(xml);
            else if (IsStart(xml, "Packet"))
                ReadPacket(xml);
            else
                Raise(file, "Error reading file, unexpected " + ElementName(xml) + " element");
        }
    }
    catch (const EParseError& e)
    {
        if (VLog* log = CurrentLog)
            log->Write(LogLevel::Error, Format(L"QVD error: %s in {%s} at %I64d.", Utf8ToWide(e.what()),
                                               GetFileName(), e.Position));
        // Any format error raised anywhere below ends the whole read as failed, after it has been
        // logged with its position.
        return true;
    }
}

void VQuorvaneDataFile::ReadFileInfo(VXmlReader& xml)
{
    VBlockFile& file = *GetFile();
    // The Type attribute is checked again here because FileInfo may also occur later in the
    // stream, not only as the first element.
    if (!EqualsAsciiIgnoreCase(xml.GetAttribute("Type"), "qvd"))
        Raise(file, "The file info type must be 'qvd'");
    const std::string version(xml.GetAttribute("FormatVersion"));
    const size_t point = version.find('.');
    int32_t major = 0;
    int32_t minor = 0;
    // "2" reads as major 2, minor 0. "1.7" reads as 1 and 7. A version with no digits on either
    // side of the point fails.
    const bool parsed = point == std::string::npos
                            ? TryParseNumber(version, major)
                            : TryParseNumber(std::string_view(version).substr(0, point), major) &&
                                  TryParseNumber(std::string_view(version).substr(point + 1), minor);
    if (!parsed)
        Raise(file, "Failed to parse file verison '" + version + "'.");
    // Versions up to 2.0 are accepted: "2.0" and "1.7" pass, while "2.1" and "3" are rejected.
    if (major > 2 || (major == 2 && minor > 0))
        Raise(file, "This version of the Quorvane data file format is not supported.");
}

void VQuorvaneDataFile::ReadPacket(VXmlReader& xml)
{
    const std::string text(xml.GetAttribute("Type"));
    const PacketType type = ParsePacketType(text);
    switch (type)
    {
    case PacketType::SinglebeamPing:
    case PacketType::SinglebeamAnglePing:
    case PacketType::Ex80WidebandPing:
    case PacketType::Ex80WidebandAnglePing:
        ReadSinglebeamPacket(xml, type);
        break;
    case PacketType::MultibeamPing:
    case PacketType::MultibeamAnglePing:
        ReadMultibeamPacket(xml, type);
        break;
    case PacketType::TransducerList:
        ReadTransducerList(xml);
        break;
    case PacketType::NoPacket:
        // Raise does not return, so this case never falls into the default branch.
        Raise(*GetFile(),
              Format("Error reading Packet element, the package type \"%s\" is not supported.", text));
    default:
        // The remaining types are Roll, Pitch, Heading, Distance, DepthLine, RangeLine and
        // Position. These hold only Parameters and Calibration.
        ReadSimplePacket(xml, type);
        break;
    }
}

bool VQuorvaneDataFile::ReadPingPacketChild(VXmlReader& xml, PacketType type, VPingPacketState& state)
{
    // Returns true when the child has been handled here, and false for PingData and for any child
    // the caller must handle or reject itself.
    if (IsStart(xml, "Parameters"))
    {
        state.HaveParameters = true;
        ReadParameters(xml, type);
    }
    else if (IsStart(xml, "Calibration"))
        ReadCalibration(xml);
    else if (IsStart(xml, "MatchedFilter"))
        SkipMatchedFilter(xml);
    else if (IsEnd(xml, "Packet"))
    {
        state.Ended = true;
        if (!state.HaveParameters)
            Raise(*GetFile(),
                  "Error reading " + std::string(state.Group) + " packet, missing Parameters element");
        if (!state.HavePingData)
            Raise(*GetFile(),
                  "Error reading " + std::string(state.Group) + " packet, missing PingData element");
    }
    else if (IsStart(xml, "PingData"))
    {
        // The ping counts once its storage data type is known; the rest is read by the caller.
        GetStorageDataType(xml, "StorageDataType");
        AddPingCount(1);
        state.HavePingData = true;
        // Returning false leaves the PingData element current, so the caller reads or skips its
        // block.
        return false;
    }
    else
        return false;
    return true;
}

void VQuorvaneDataFile::ReadSinglebeamPacket(VXmlReader& xml, PacketType type)
{
    VBlockFile& file = *GetFile();
    VPingPacketState state{"Singlebeam"};
    while (!state.Ended)
    {
        if (!xml.ReadNext())
            Raise(file, "Expected closing Packet element");
        // Shared children are handled by ReadPingPacketChild, and this loop handles only the
        // singlebeam-specific ones.
        if (ReadPingPacketChild(xml, type, state))
            continue;
        if (IsStart(xml, "FrequencyCalibrationTable"))
            ReadFrequencyCalibrationTable(xml);
        else if (IsStart(xml, "PingData"))
            ReadSinglebeamPingData(xml);
        else
            Raise(file, "Error reading Singlebeam packet, unexpected " + ElementName(xml) + " element");
    }
}

void VQuorvaneDataFile::ReadMultibeamPacket(VXmlReader& xml, PacketType type)
{
    VBlockFile& file = *GetFile();
    VPingPacketState state{"Multibeam"};
    bool haveBeamAngles = false;
    bool haveBeamsWithData = false;
    int64_t angleBeamCount = 0;
    std::vector<uint8_t> beamsWithData;
    while (!state.Ended)
    {
        if (!xml.ReadNext())
            Raise(file, "Expected closing Packet element");
        // These order checks run before ReadPingPacketChild, so a PingData that comes too early
        // raises before its ping is counted.
        if (IsStart(xml, "PingData") && !haveBeamAngles)
            Raise(file, "Error reading Multibeam packet, the BeamAngles element is required before PingData "
                        "element");
        if (IsStart(xml, "BeamsWithData") && state.HavePingData)
            Raise(file, "Error reading Multibeam packet, BeamAngles element must be before PingData element");
        if (ReadPingPacketChild(xml, type, state))
            continue;
        if (IsStart(xml, "BeamsWithData"))
        {
            beamsWithData = ReadBeamsWithData(xml);
            haveBeamsWithData = true;
            // The counts must match whichever of BeamsWithData and BeamAngles comes first. The
            // later element performs the check.
            if (haveBeamAngles && angleBeamCount != static_cast<int64_t>(beamsWithData.size()))
                Raise(file,
                      "Error reading multibeam packet, the BeamCount attribute in BeamsWithData element "
                      "must match the BeamCount attriubte in BeamAngles element");
        }
        else if (IsStart(xml, "BeamAngles"))
        {
            angleBeamCount = ReadBeamAngles(xml);
            haveBeamAngles = true;
            if (haveBeamsWithData && angleBeamCount != static_cast<int64_t>(beamsWithData.size()))
                Raise(file, "Error reading multibeam packet, the BeamCount attribute in BeamAngles element "
                            "must match the BeamCount attriubte in BeamsWithData element");
        }
        else if (IsStart(xml, "PingData"))
        {
            // Beams without data have no samples in the block.
            ReadMultibeamPingData(xml, haveBeamsWithData
                                           ? std::count_if(beamsWithData.begin(), beamsWithData.end(),
                                                           [](uint8_t flag) { return flag != 0; })
                                           : angleBeamCount);
        }
        else
            Raise(file, "Error reading Multibeam packet, unexpected " + ElementName(xml) + " element");
    }
}

void VQuorvaneDataFile::ReadSimplePacket(VXmlReader& xml, PacketType type)
{
    VBlockFile& file = *GetFile();
    const std::string name = GetPacketTypeName(type);
    // A Calibration-only packet is rejected at its end tag, because Parameters is required.
    bool haveParameters = false;
    for (;;)
    {
        if (!xml.ReadNext())
            Raise(file, Format("Error reading %s packet, expected closing packet tag.", name));
        if (IsStart(xml, "Parameters"))
        {
            haveParameters = true;
            ReadParameters(xml, type);
        }
        else if (IsStart(xml, "Calibration"))
            ReadCalibration(xml);
        else if (IsEnd(xml, "Packet"))
        {
            if (!haveParameters)
                Raise(file, Format("Error reading %s packet, missing Parameters element.", name));
            return;
        }
        else
            Raise(file, "Error reading " + name + " packet, unexpected " + ElementName(xml) + " element");
    }
}

void VQuorvaneDataFile::ReadTransducerList(VXmlReader& xml)
{
    VBlockFile& file = *GetFile();
    for (;;)
    {
        if (!xml.ReadNext())
            Raise(file, "Expected closing Packet element.");
        if (IsEnd(xml, "Packet"))
            return;
        // A Transducer is an empty element: a separate end tag is a node of its own, and not allowed.
        if (!IsStart(xml, "Transducer"))
            Raise(file, "Error reading TransducerList packet, unexpected " + ElementName(xml) + " element");
    }
}

void VQuorvaneDataFile::ReadParameters(VXmlReader& xml, PacketType type)
{
    const std::string_view text = xml.GetAttribute("Time");
    VDateTime time;
    // A Time that is missing or unreadable rejects the packet, because ParseTimeText needs at
    // least 21 characters.
    if (!ParseTimeText(text, time))
        Raise(*GetFile(), "Unabled to convert \"" + std::string(text) +
                              "\" into a valid date for Time attribute from " + ElementName(xml) +
                              " element");
    // Every packet type other than Position gives only a time.
    if (type != PacketType::Position)
    {
        UpdateTimeRange(time);
        return;
    }
    const double latitude = xml.GetAttributeDouble("Latitude");
    const double longitude = xml.GetAttributeDouble("Longitude");
    // A position that is not a finite number is dropped by AddPosition; the packet's time still counts.
    UpdateTimeRange(time);
    AddPosition(time, latitude, longitude);
}

void VQuorvaneDataFile::ReadCalibration(VXmlReader& xml)
{
    std::vector<VCalValue> singles;
    std::optional<double> pulseLength = FindFiniteDouble(xml, "TransmittedPulseLength");
    // PulseDuration is used only when TransmittedPulseLength is absent or not finite.
    if (!pulseLength)
        pulseLength = FindFiniteDouble(xml, "PulseDuration");
    if (pulseLength)
        singles.push_back(RoundedCalValue(2, *pulseLength, 0, -1));
    if (const std::optional<double> power = FindFiniteDouble(xml, "TransmittedPower"))
        singles.push_back(RoundedCalValue(3, *power, 0, -1));

    const std::optional<double> frequency = FindFiniteDouble(xml, "Frequency");
    const std::optional<double> start = FindFiniteDouble(xml, "FrequencyStart");
    const std::optional<double> end = FindFiniteDouble(xml, "FrequencyEnd");
    // Equal start and end frequencies count as a single frequency. In that case, the frequency is
    // stored alone below with data type 2.
    if (frequency && start && end && *start != *end)
    {
        // With WidebandGroupCount 0, the group gets id 1. The count advances only when a group is
        // actually added, so the ids of stored groups stay consecutive.
        const int64_t groupId = WidebandGroupCount + 1;
        const std::vector<VCalValue> group = {RoundedCalValue(1, *frequency, 1, groupId),
                                              RoundedCalValue(4, *start, 1, groupId),
                                              RoundedCalValue(5, *end, 1, groupId)};
        // The three values of the group are added together or not at all.
        if (IsNewCalGroup(group))
        {
            for (const VCalValue& value : group)
                AddCalValue(value);
            WidebandGroupCount = groupId;
        }
    }
    else if (frequency)
        singles.push_back(RoundedCalValue(1, *frequency, 2, -1));

    for (const VCalValue& value : singles)
    {
        // The single values are added after any wideband group.
        AddCalValueIfNew(value);
    }
}

void VQuorvaneDataFile::ReadFrequencyCalibrationTable(VXmlReader& xml)
{
    static constexpr std::string_view Children[] = {"Frequency",
                                                    "Gain",
                                                    "Impedance",
                                                    "Phase",
                                                    "MinorAxisBeamWidth",
                                                    "MajorAxisBeamWidth",
                                                    "MinorAxisAngleOffset",
                                                    "MajorAxisAngleOffset"};
    VBlockFile& file = *GetFile();
    for (;;)
    {
        if (!xml.ReadNext())
            Raise(file, "Error reading FrequencyCalibrationTable element, expected closing tag.");
        // Each table child must close immediately after it opens. Any other element, or an end tag
        // that does not belong to the table, raises an error.
        if (xml.IsStartElement() && std::any_of(std::begin(Children), std::end(Children),
                                                [&](std::string_view name) { return xml.IsElement(name); }))
            ExpectClosingElement(xml);
        else if (IsEnd(xml, "FrequencyCalibrationTable"))
            return;
        else
            Raise(file, "Error reading FrequencyCalibrationTable element, unexpected " + ElementName(xml) +
                            " element");
    }
}

void VQuorvaneDataFile::ExpectClosingElement(VXmlReader& xml)
{
    // The current element is an empty-element tag, so it is already closed.
    if (xml.IsEndElement())
        return;
    const std::string name = ElementName(xml);
    if (!xml.ReadNext() || !IsEnd(xml, name))
        Raise(*GetFile(), Format("Expected closing %s element", name));
}

void VQuorvaneDataFile::SkipMatchedFilter(VXmlReader& xml)
{
    // Each Size unit is 16 bytes, so a Size of 100 skips 1600 bytes. A negative Size, or one that
    // overflows, raises an error before anything is skipped.
    xml.Skip(BlockLength(*GetFile(), xml.GetAttributeInt64("Size"), 16, "Size", xml));
    if (!xml.ReadNext() || !IsEnd(xml, "MatchedFilter"))
        Raise(*GetFile(), "Expected closing MatchFilter element");
}

StorageDataType VQuorvaneDataFile::GetStorageDataType(VXmlReader& xml, std::string_view attribute)
{
    const std::string_view text = xml.GetAttribute(attribute);
    StorageDataType type = StorageDataType::Unknown;
    // Unknown text, and the text "Unknown" itself, both raise an error here.
    if (!ParseStorageDataType(text, type))
        Raise(*GetFile(), "Unabled to convert \"" + std::string(text) +
                              "\" into a valid storage data type for " + std::string(attribute) +
                              " attribute from " + ElementName(xml) + " element");
    return type;
}

SamplePrecision VQuorvaneDataFile::GetSamplePrecision(VXmlReader& xml, std::string_view attribute)
{
    const std::string_view text = xml.GetAttribute(attribute);
    SamplePrecision precision = SamplePrecision::Unknown;
    if (!ParseSamplePrecision(text, precision))
        Raise(*GetFile(), "Unabled to convert \"" + std::string(text) +
                              "\" into a valid sample precision for " + std::string(attribute) +
                              " attribute from " + ElementName(xml) + " element");
    return precision;
}

void VQuorvaneDataFile::ReadSinglebeamPingData(VXmlReader& xml)
{
    const StorageDataType type = GetStorageDataType(xml, "StorageDataType");
    const SamplePrecision precision = GetSamplePrecision(xml, "SamplePrecision");
    const int64_t sampleCount = xml.GetAttributeInt64("SampleCount");
    // Every type except SingleTarget stores one beam of binary samples.
    if (type != StorageDataType::SingleTarget)
    {
        // Passing a beam count of 1 means the block is SampleCount × sample size bytes long.
        SkipPingData(xml, type, precision, sampleCount, 1);
        return;
    }
    // The single targets are mark-up up to the first end of PingData. Written as an empty-element tag,
    // the element holds none: reading on would take the following elements for its content.
    if (xml.IsEndElement())
        return;
    do
    {
        if (!xml.ReadNext())
            Raise(*GetFile(), "Expected closing PingData element");
    } while (!IsEnd(xml, "PingData"));
}

void VQuorvaneDataFile::ReadMultibeamPingData(VXmlReader& xml, int64_t beams)
{
    const StorageDataType type = GetStorageDataType(xml, "StorageDataType");
    const SamplePrecision precision = GetSamplePrecision(xml, "SamplePrecision");
    const int64_t sampleCount = xml.GetAttributeInt64("SampleCount");
    // SingleTarget, the complex types and PulseCompressedAngle are rejected here for multibeam
    // pings.
    if (!IsMultibeamStorageDataType(type))
        Raise(*GetFile(), "Error reading PingData element, the storage data type " +
                              GetStorageDataTypeName(type) + " is not supported for multibeam pings.");
    SkipPingData(xml, type, precision, sampleCount, beams);
}

void VQuorvaneDataFile::SkipPingData(VXmlReader& xml, StorageDataType type, SamplePrecision precision,
                                     int64_t sampleCount, int64_t beams)
{
    VBlockFile& file = *GetFile();
    int64_t length = 0;
    // A compressed block states its own length in bytes. SampleCount and beams are then not used.
    if (IsCompressedPrecision(precision))
        length =
            BlockLength(file, xml.GetAttributeInt64("CompressedByteCount"), 1, "CompressedByteCount", xml);
    else if (precision == SamplePrecision::SingleTarget)
        Raise(file, "The sample precision value of " + GetSamplePrecisionName(precision) +
                        " is not compatible with the storage data type " + GetStorageDataTypeName(type));
    else
        length = BlockLength(file, BlockLength(file, sampleCount, beams, "SampleCount", xml),
                             GetSampleSize(type, precision), "SampleCount", xml);
    xml.Skip(length);
    // The block must be followed directly by the end of PingData. A wrong length is therefore
    // found here as an unexpected element.
    if (!xml.ReadNext() || !IsEnd(xml, "PingData"))
        Raise(file, "Expected closing PingData element");
}

std::vector<uint8_t> VQuorvaneDataFile::ReadBeamsWithData(VXmlReader& xml)
{
    VBlockFile& file = *GetFile();
    const int64_t count = xml.GetAttributeInt64("BeamCount");
    if (count < 1)
        Raise(file, "The BeamCount attribute from BeamsWithData element must be greater than or equal to 1");
    // The count comes from the file: nothing is allocated for bytes that the file does not hold.
    const int64_t position = file.GetPosition();
    // A count that would reach past the end of the file raises an error, with the file size as its
    // position.
    if (count > MaxFilePosition || !EndsWithinFile(file, position + count))
        throw EParseError("Unexpected end of data", file.GetSize());
    // One flag byte per beam; a nonzero byte marks a beam that has data.
    std::vector<uint8_t> flags(static_cast<size_t>(count), 0);
    xml.ReadBytes(flags.data(), count);
    if (!xml.ReadNext() || !IsEnd(xml, "BeamsWithData"))
        Raise(file, "Expected closing BeamsWithData element");
    return flags;
}

int64_t VQuorvaneDataFile::ReadBeamAngles(VXmlReader& xml)
{
    VBlockFile& file = *GetFile();
    const int64_t count = xml.GetAttributeInt64("BeamCount");
    if (count < 1)
        Raise(file, "The BeamCount attribute from BeamAngles element must be greater than or equal to 1");
    const std::string mode(xml.GetAttribute("BeamAngleMode"));
    if (EqualsAsciiIgnoreCase(mode, "Variable"))
    {
        // Variable angles are 8 bytes per beam, so 10 beams skip 80 bytes.
        xml.Skip(BlockLength(file, count, 8, "BeamCount", xml));
        if (!xml.ReadNext() || !IsEnd(xml, "BeamAngles"))
            Raise(file, "Expected closing BeamAngles element");
    }
    else if (EqualsAsciiIgnoreCase(mode, "Constant"))
    {
        // Constant mode stores no angles, so the element is either an empty-element tag or
        // followed directly by its end.
        if (!xml.IsEndElement() && (!xml.ReadNext() || !IsEnd(xml, "BeamAngles")))
            Raise(file, "Expected closing BeamAngles element");
    }
    else
        Raise(file,
              "Unable to convert \"" + mode +
                  "\" into a valid beam angle mode for BeamAngleMode attribute from BeamAngles element");
    // The count is returned so that the caller can match it against BeamsWithData and use it as
    // the beam count for PingData.
    return count;
}

} // namespace Ostrolux
