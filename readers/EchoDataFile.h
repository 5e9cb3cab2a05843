#pragma once

// The base of every data-file reader.
//
// A reader is made for exactly one file: it owns that file, reads it once (ReadDataFile) and collects
// the file's metadata in the fields below: time range, geographic extent, track, calibration values
// and ping count. Every reader class also exists once as a prototype inside the registry
// (readers/ReaderRegistry.h): an instance without a file that answers the name and content tests and
// creates real readers.
//
// Writing a reader (one subclass per format):
//   - GetDataFileType, IsSupportedFileName, IsSupportedFile and CreateReader are const and must not
//     change the object: the prototypes are shared by every scan task at once. IsSupportedFileName
//     looks at the path text only (it runs for every file of every scanned folder); IsSupportedFile
//     may read and move the open file, which the registry rewinds after every test.
//   - CreateReader returns a new reader of the same class that owns the file:
//         std::unique_ptr<VEchoDataFile> CreateReader(std::unique_ptr<VBlockFile> file) const override
//         { return std::make_unique<VMyFile>(std::move(file)); }
//     and the class has a constructor taking std::unique_ptr<VBlockFile> (null for the prototype).
//   - ReadDataFileInternal calls EnsureFileOpen first (false: return true, failure), reads through
//     GetFile(), records each time with UpdateTimeRange or, with a position, AddPosition (a position
//     without a time of its own goes to UpdateExtents), records calibration values with
//     AddCalValueIfNew (or IsNewCalGroup + one AddCalValue per value of a group), counts
//     pings with AddPingCount or SetPingCount, polls IsCancelled between records, and returns false
//     when the file was read, true when reading failed. Exceptions may escape: the scan catches them.
//   - It may rely on the file being open at offset 0 (the one its own content test accepted), the
//     path naming it, the cancellation token being set, and the result fields being in their initial
//     state.
//   - Positions that are not finite or lie outside ±90° latitude / ±180° longitude, and invalid
//     times, are dropped by the recording operations themselves; a reader need not test for them.

#include "catalogue/Records.h"
#include "foundation/files/File.h"
#include "foundation/files/Path.h"
#include "foundation/threads/CancellationToken.h"
#include "foundation/time/DateTime.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Ostrolux
{

// An operation that a class does not implement.
class ENotImplemented : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class VMountTable;

// The read block of ComputeFingerprint (4 MiB). A caller that fingerprints many files (a scan) keeps
// one, so that the block is allocated once rather than for every file. A file that fits into the
// block keeps it after its fingerprint and reads from it (see ComputeFingerprint); the next file then
// gets another block only while that file is still open. Blocks come from TakeReadBuffer, which
// keeps them for the next scan when they go.
class VFingerprintBlock
{
public:
    static constexpr int32_t Size = 4 * 1024 * 1024;
    // The block to read into: allocated on first use, and again when a file still holds the last one.
    char* Get();
    // The block as a file holds it.
    std::shared_ptr<const char[]> Share() const { return Bytes; }

private:
    std::shared_ptr<char[]> Bytes;
};

// The seed of the XXH64 content fingerprint. The fingerprint is stored in the catalogue as each
// file's Hash: changing the seed makes every stored hash differ, so every catalogued file whose time
// or size changed is read again. Keep it the same in every build that shares a catalogue.
inline constexpr uint64_t FingerprintSeed = 0x4F7374726F6C7578ULL;

class VEchoDataFile
{
public:
    // Takes ownership of the file (null for a prototype); Path is built from the file's name.
    explicit VEchoDataFile(std::unique_ptr<VBlockFile> file);
    // Closes and frees the file.
    virtual ~VEchoDataFile();
    VEchoDataFile(const VEchoDataFile&) = delete;
    VEchoDataFile& operator=(const VEchoDataFile&) = delete;

    // The format's data-type code: one byte in bits 24-31, the lower 24 bits zero.
    virtual uint32_t GetDataFileType() const = 0;
    // Cheap test on the full path of a directory entry; never opens the file.
    virtual bool IsSupportedFileName(const std::wstring& path) const = 0;
    // Content test on an open file positioned at offset 0; may read and move the position, must not
    // keep or close the file.
    virtual bool IsSupportedFile(VBlockFile& file) const = 0;
    // A new reader of the same class that owns the file.
    virtual std::unique_ptr<VEchoDataFile> CreateReader(std::unique_ptr<VBlockFile> file) const = 0;
    // Replaces the ping count.
    virtual void SetPingCount(int32_t count);

    // The one entry point of reading: ReadDataFileInternal, then a default value for each of the
    // calibration settings 1, 2 and 3 that the file did not give. True when reading failed.
    bool ReadDataFile();

    // File and name
    VBlockFile* GetFile() const { return File.get(); }
    // The file is open, or was opened again; false (logged) when it cannot be opened.
    bool EnsureFileOpen();
    std::wstring GetFilePath() const;
    // Name with extension.
    std::wstring GetFileName() const;
    // The containing folder, ending in '/'.
    std::wstring GetFolderPath() const;
    // The open file's size, else the size on disk (-1 when the file is not found).
    int64_t GetFileSize() const;
    // The open file's last-write time, else the time on disk (not valid when it cannot be read).
    VDateTime GetLastWriteTime() const;
    // The file lies on a network file system (judged by the folder of its final path).
    bool IsRemoteFile() const;
    // The same against a mount table read beforehand (a scan reads it once for all its files).
    bool IsRemoteFile(const VMountTable& mounts) const;
    // The file's path with every link resolved, where its opener knows it already (a scan lists
    // each folder once, and a file that is no link lies in its folder's final path): IsRemoteFile
    // then judges by it and asks the system nothing. Empty (the default): the open file is asked.
    void SetFinalPath(std::wstring path) { FinalPath = std::move(path); }
    // XXH64 of the whole file under FingerprintSeed as "0x%llX"; empty when hashing failed. Leaves
    // the file at offset 0.
    std::wstring ComputeFingerprint();
    // The same, reading through the caller's block. A file that the block holds whole keeps the
    // block, and ReadDataFile reads the bytes hashed from there rather than from the disk again.
    std::wstring ComputeFingerprint(VFingerprintBlock& block);

    // Results
    VDateTime GetStartTime() const { return StartTime; }
    VDateTime GetStopTime() const { return StopTime; }
    std::optional<double> GetMinLatitude() const;
    std::optional<double> GetMaxLatitude() const;
    std::optional<double> GetMinLongitude() const;
    std::optional<double> GetMaxLongitude() const;
    const std::vector<VGpsFix>& GetTrack() const { return Track; }
    const std::vector<VCalValue>& GetCalValues() const { return CalValues; }
    int64_t GetPingCount() const { return PingCount; }

    // Cancellation (the scan's token; a reader keeps a copy sharing the source's flag).
    void SetCancellationToken(const VCancellationToken& token) { CancellationToken = token; }
    bool IsCancelled() const { return CancellationToken.IsCancellationRequested(); }

    // NMEA 0183 position sentences (readers/Nmea.h): the test of the sentence type, and the parser
    // that records the position it finds with AddPosition at the given time.
    bool IsNmeaPositionSentence(const std::wstring& sentence) const;
    void ParseNmeaSentence(const std::wstring& sentence, const VDateTime& time);

protected:
    // Reads the whole file into the fields; true on failure. The base raises ENotImplemented.
    virtual bool ReadDataFileInternal();

    // A track point; also widens the time range and the extents. A position that is not finite or
    // out of range is dropped; with an invalid time the position only widens the extents.
    void AddPosition(const VDateTime& time, double latitude, double longitude);
    // Widens the time range; an invalid time is ignored.
    void UpdateTimeRange(const VDateTime& time);
    // Widens the extents; a position that is not finite or out of range is ignored.
    void UpdateExtents(const double& latitude, const double& longitude);

    void AddCalValue(const VCalValue& value) { CalValues.push_back(value); }
    // No value of CalValues equals this one (VCalValue's equality).
    bool IsNewCalValue(const VCalValue& value) const;
    // AddCalValue when IsNewCalValue.
    void AddCalValueIfNew(const VCalValue& value);
    // No group of CalValues (values sharing a CalGroupID other than -1) holds every value of group.
    bool IsNewCalGroup(const std::vector<VCalValue>& group) const;
    void AddPingCount(int32_t n) { PingCount += n; }

    int64_t ReadPosition = 0;
    VDateTime StartTime;
    VDateTime StopTime;
    double MinLatitude = 0;
    double MinLongitude = 0;
    double MaxLatitude = 0;
    double MaxLongitude = 0;
    bool HavePosition = false;
    std::vector<VGpsFix> Track;
    std::vector<VCalValue> CalValues;
    std::unique_ptr<VBlockFile> File;
    VPathName Path;
    VCancellationToken CancellationToken;
    int32_t PingCount = 0;

private:
    std::wstring FinalPath;
    // The folder whose file system decides IsRemoteFile.
    std::wstring RemoteTestPath() const;
};

} // namespace Ostrolux
