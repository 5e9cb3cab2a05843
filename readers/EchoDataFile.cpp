/*
 * Base reader that owns one block file and collects a file's metadata: its time range, geographic
 * extent, track, calibration values and ping count. ReadDataFile runs the subclass's
 * ReadDataFileInternal, which records what it reads through AddPosition, UpdateTimeRange,
 * UpdateExtents and the calibration helpers. Those helpers share the fields: AddPosition widens
 * the time range and the extents, and HavePosition decides whether the extent getters return a
 * value. ComputeFingerprint hashes the whole file with XXH64, leaves it at offset 0 and may hand a
 * one-block file its read block.
 */
#include "readers/EchoDataFile.h"

#include "foundation/files/FileSystem.h"
#include "foundation/files/NetworkShare.h"
#include "foundation/files/ReadBuffer.h"
#include "foundation/system/Log.h"
#include "foundation/text/Encoding.h"
#include "foundation/text/Format.h"
#include "readers/Nmea.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

#include <xxhash.h>

namespace Ostrolux
{

namespace
{

bool IsValidPosition(double latitude, double longitude)
{
    return std::isfinite(latitude) && std::isfinite(longitude) && std::fabs(latitude) <= 90 &&
           std::fabs(longitude) <= 180;
}

struct VXxh64StateDeleter
{
    void operator()(XXH64_state_t* state) const { XXH64_freeState(state); }
};

} // namespace

VEchoDataFile::VEchoDataFile(std::unique_ptr<VBlockFile> file) : File(std::move(file))
{
    // A prototype has a null file, so its Path stays default-constructed.
    if (File)
        Path = VPathName(File->GetFileName());
}

VEchoDataFile::~VEchoDataFile()
{
    if (File)
        File->Close();
}

void VEchoDataFile::SetPingCount(int32_t count)
{
    PingCount = count;
}

bool VEchoDataFile::ReadDataFileInternal()
{
    throw ENotImplemented("ReadDataFileInternal not implemented for VEchoDataFile.");
}

bool VEchoDataFile::ReadDataFile()
{
    // On failure it returns at once, without adding the defaults. The base ReadDataFileInternal
    // throws ENotImplemented, which passes through here.
    if (ReadDataFileInternal())
        return true;
    // Every file lists frequency, pulse length and power, with no value when it did not give one.
    for (const int32_t id : {1, 2, 3})
    {
        const bool present = std::any_of(CalValues.begin(), CalValues.end(),
                                         [id](const VCalValue& value) { return value.CalSettingID == id; });
        if (!present)
        {
            // The default value carries only its CalSettingID. It is appended after the values the
            // file gave, in the order 1, 2, 3.
            VCalValue value;
            value.CalSettingID = id;
            CalValues.push_back(value);
        }
    }
    return false;
}

bool VEchoDataFile::EnsureFileOpen()
{
    if (!File)
        return false;
    if (File->IsOpen())
        return true;
    try
    {
        // Only VFileError is caught and turned into false. Any other exception from Open passes to
        // the caller.
        File->Open(GetFilePath());
        return true;
    }
    catch (const VFileError& e)
    {
        if (VLog* log = CurrentLog)
            log->Write(LogLevel::Error,
                       Format(L"Failed to open '%s': %s", GetFilePath(), Utf8ToWide(e.what())));
        return false;
    }
}

std::wstring VEchoDataFile::GetFilePath() const
{
    return Path.GetFullPath();
}

std::wstring VEchoDataFile::GetFileName() const
{
    return Path.GetFileName();
}

std::wstring VEchoDataFile::GetFolderPath() const
{
    return Path.GetFolderPath();
}

int64_t VEchoDataFile::GetFileSize() const
{
    // An open file answers from its handle. Otherwise the size is looked up by path.
    if (File && File->IsOpen())
        return File->GetSize();
    return FileSizeOf(GetFilePath());
}

VDateTime VEchoDataFile::GetLastWriteTime() const
{
    if (File && File->IsOpen())
        return File->GetLastWriteTime();
    return GetFileLastWriteTime(GetFilePath());
}

std::wstring VEchoDataFile::RemoteTestPath() const
{
    // The folder that really holds the file (a link into a network mount counts as remote); the path
    // as given when the open file cannot tell.
    std::wstring path = !FinalPath.empty()       ? FinalPath
                        : File && File->IsOpen() ? GetFinalPath(File->GetHandle())
                                                 : std::wstring();
    // The final path may come back empty from the handle, and then the given path is tested.
    if (path.empty())
        path = GetFilePath();
    return GetPathFolder(path);
}

bool VEchoDataFile::IsRemoteFile() const
{
    return IsNetworkPath(RemoteTestPath());
}

bool VEchoDataFile::IsRemoteFile(const VMountTable& mounts) const
{
    return mounts.IsNetworkPath(RemoteTestPath());
}

char* VFingerprintBlock::Get()
{
    // A use count above one means a file that held a previous fingerprint still shares the block.
    // Reading into it would overwrite that file's bytes, so a fresh block is taken instead.
    if (!Bytes || Bytes.use_count() > 1)
    {
        VReadBuffer<char> block = TakeReadBuffer<char>(Size);
        if (!block)
            throw std::bad_alloc();
        Bytes = std::move(block);
    }
    return Bytes.get();
}

std::wstring VEchoDataFile::ComputeFingerprint()
{
    VFingerprintBlock block;
    return ComputeFingerprint(block);
}

std::wstring VEchoDataFile::ComputeFingerprint(VFingerprintBlock& block)
{
    if (!File)
        return std::wstring();
    // The deleter frees the state on every return path.
    const std::unique_ptr<XXH64_state_t, VXxh64StateDeleter> state(XXH64_createState());
    if (!state)
        return std::wstring();
    char* const buffer = block.Get();
    if (XXH64_reset(state.get(), FingerprintSeed) != XXH_OK)
        return std::wstring();
    // Rewinds so that the hash covers the file from its first byte, wherever the file stood
    // before.
    File->Seek(0, 0);
    int32_t blocks = 0;
    int32_t lastCount = 0;
    for (;;)
    {
        const int32_t count = File->Read(buffer, VFingerprintBlock::Size);
        if (count <= 0 || IsCancelled())
            break;
        if (XXH64_update(state.get(), buffer, static_cast<size_t>(count)) != XXH_OK)
            return std::wstring();
        ++blocks;
        lastCount = count;
        // A block that came short ends at the end of the file (a read stops early only there).
        if (count < VFingerprintBlock::Size)
            break;
    }
    // The whole file in one block: the reading that follows takes its bytes from there.
    if (blocks == 1 && !IsCancelled())
        File->HoldPrefix(block.Share(), lastCount);
    const unsigned long long digest = XXH64_digest(state.get());
    File->Seek(0, 0);
    // Uppercase hex with no zero padding, so a digest of 0xAB prints as "0xAB".
    return Format(L"0x%llX", digest);
}

std::optional<double> VEchoDataFile::GetMinLatitude() const
{
    // HavePosition becomes true only in UpdateExtents, after the first valid position.
    return HavePosition ? std::optional<double>(MinLatitude) : std::nullopt;
}

std::optional<double> VEchoDataFile::GetMaxLatitude() const
{
    return HavePosition ? std::optional<double>(MaxLatitude) : std::nullopt;
}

std::optional<double> VEchoDataFile::GetMinLongitude() const
{
    return HavePosition ? std::optional<double>(MinLongitude) : std::nullopt;
}

std::optional<double> VEchoDataFile::GetMaxLongitude() const
{
    return HavePosition ? std::optional<double>(MaxLongitude) : std::nullopt;
}

bool VEchoDataFile::IsNmeaPositionSentence(const std::wstring& sentence) const
{
    return Ostrolux::IsNmeaPositionSentence(sentence);
}

void VEchoDataFile::ParseNmeaSentence(const std::wstring& sentence, const VDateTime& time)
{
    if (const std::optional<VNmeaPosition> position = ParseNmeaPosition(sentence))
        AddPosition(time, position->Latitude, position->Longitude);
}

void VEchoDataFile::AddPosition(const VDateTime& time, double latitude, double longitude)
{
    if (!IsValidPosition(latitude, longitude))
        return;
    // An invalid time leaves both Track and the time range unchanged.
    if (time.IsInvalid())
    {
        // A point without a usable time cannot join the track; its position still counts.
        UpdateExtents(latitude, longitude);
        return;
    }
    Track.emplace_back(time, latitude, longitude);
    UpdateTimeRange(time);
    UpdateExtents(latitude, longitude);
}

void VEchoDataFile::UpdateTimeRange(const VDateTime& time)
{
    if (time.IsInvalid())
        return;
    // The first valid time sets both ends. After that StartTime never exceeds StopTime, so a time
    // cannot be both earlier than the start and later than the stop.
    if (StartTime.IsInvalid())
    {
        StartTime = time;
        StopTime = time;
    }
    else if (time < StartTime)
        StartTime = time;
    else if (time > StopTime)
        StopTime = time;
}

void VEchoDataFile::UpdateExtents(const double& latitude, const double& longitude)
{
    if (!IsValidPosition(latitude, longitude))
        return;
    if (!HavePosition)
    {
        MinLatitude = MaxLatitude = latitude;
        MinLongitude = MaxLongitude = longitude;
        HavePosition = true;
        return;
    }
    // Min and Max are equal after the first point and never cross, so a value cannot be both below
    // the minimum and above the maximum, and else-if is enough.
    if (latitude < MinLatitude)
        MinLatitude = latitude;
    else if (latitude > MaxLatitude)
        MaxLatitude = latitude;
    if (longitude < MinLongitude)
        MinLongitude = longitude;
    else if (longitude > MaxLongitude)
        MaxLongitude = longitude;
}

bool VEchoDataFile::IsNewCalValue(const VCalValue& value) const
{
    // Compares with VCalValue's operator==.
    return std::find(CalValues.begin(), CalValues.end(), value) == CalValues.end();
}

void VEchoDataFile::AddCalValueIfNew(const VCalValue& value)
{
    if (IsNewCalValue(value))
        AddCalValue(value);
}

bool VEchoDataFile::IsNewCalGroup(const std::vector<VCalValue>& group) const
{
    if (CalValues.empty())
        return true;
    bool examined = false;
    int64_t lastGroup = -1;
    for (const VCalValue& value : CalValues)
    {
        // Skips ungrouped values and further members of the group just counted. A group id that
        // reappears after another group is counted again.
        if (value.CalGroupID == -1 || (examined && value.CalGroupID == lastGroup))
            continue;
        examined = true;
        lastGroup = value.CalGroupID;
        // Counts the stored members of this group that appear in group. For example, for group {a,
        // b} and a stored group 5 that holds a, b and c, matches is 2, which equals group.size(),
        // so the group is not new.
        const size_t matches = static_cast<size_t>(
            std::count_if(CalValues.begin(), CalValues.end(),
                          [&](const VCalValue& member) {
                              return member.CalGroupID == lastGroup &&
                                     std::find(group.begin(), group.end(), member) != group.end();
                          }));
        if (matches == group.size())
            return false;
    }
    return true;
}

} // namespace Ostrolux
