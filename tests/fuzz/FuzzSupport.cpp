/*
 * Gives the fuzz targets a scratch folder per process and the scan's handling of one data file.
 * WorkFolder makes a unique folder on its first call; WriteInput, InputPath and RemoveInput
 * resolve names inside it, and WriteFile stores bytes over any earlier file. ReadAsScan picks a
 * reader through the registry, fingerprints and reads the file, and adds every result to a
 * volatile sink. Set-up faults go through Fail, which aborts.
 */
#include "tests/fuzz/FuzzSupport.h"

#include "crawler/ScanLocationTask.h"
#include "foundation/files/NetworkShare.h"
#include "foundation/text/Encoding.h"
#include "readers/ReaderRegistry.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace Ostrolux::Fuzz
{

void Fail(const std::string& message)
{
    std::fprintf(stderr, "fuzz target: %s\n", message.c_str());
    std::abort();
}

namespace
{

struct VWorkFolder
{
    VWorkFolder()
    {
        const char* base = std::getenv("TMPDIR");
        // An unset or empty TMPDIR falls back to /tmp; mkdtemp needs the trailing XXXXXX, which it
        // replaces in place through the writable data() buffer.
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/ostrolux-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data()))
            Fail("cannot create a work folder: " + std::string(std::strerror(errno)));
        Path = pattern;
    }
    ~VWorkFolder()
    {
        std::error_code ignored;
        // The error_code overload keeps the destructor from throwing when removal fails; the error
        // is dropped.
        std::filesystem::remove_all(Path, ignored);
    }

    std::string Path;
};

// Something the results are added to, so that reading them is not optimised away.
volatile double Sink = 0;

} // namespace

const std::string& WorkFolder()
{
    // Function-local static: made on the first call and destroyed at normal exit, which removes
    // the folder; an abort leaves it behind.
    static const VWorkFolder folder;
    return folder.Path;
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size)
{
    // O_TRUNC matters because inputs reuse names: a shorter input must leave no tail of a longer
    // earlier one.
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (file < 0)
        Fail("cannot write " + path);
    size_t done = 0;
    while (done < size)
    {
        // write may store fewer bytes than asked, so the loop resumes at done; an interrupted call
        // is retried, and a zero count fails too, since retrying it could loop forever.
        const ssize_t n = ::write(file, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            Fail("cannot write " + path);
        done += static_cast<size_t>(n);
    }
    ::close(file);
}

void WriteFile(const std::wstring& path, const uint8_t* data, size_t size)
{
    WriteFile(WideToUtf8(path), data, size);
}

std::wstring WriteInput(std::string_view name, const uint8_t* data, size_t size)
{
    const std::string path = WorkFolder() + "/" + std::string(name);
    WriteFile(path, data, size);
    return Utf8ToWide(path);
}

std::wstring InputPath(std::string_view name)
{
    return Utf8ToWide(WorkFolder() + "/" + std::string(name));
}

void RemoveInput(std::string_view name)
{
    ::unlink((WorkFolder() + "/" + std::string(name)).c_str());
}

void ReadAsScan(const std::wstring& path)
{
    // Built once per process and shared by every call; the mount table is read once, so mounts
    // made later are not seen.
    static const VEchoDataFileReader registry;
    static VFingerprintBlock block;
    static const VMountTable mounts = VMountTable::Read();
    if (!registry.IsSupportedFileName(path))
        Fail("no reader takes the name " + WideToUtf8(path));
    try
    {
        const std::unique_ptr<VEchoDataFile> reader = registry.CreateReader(path, VCancellationToken());
        // A null reader means no reader took the content, and the input ends here, as the scan
        // skips such a file.
        if (!reader)
            return;
        const std::wstring fingerprint = reader->ComputeFingerprint(block);
        if (reader->ReadDataFile())
            return;
        // Every getter's result goes into the volatile Sink so the calls are not optimised away;
        // no value is checked.
        double sum = static_cast<double>(fingerprint.size() + reader->GetFileName().size() +
                                         reader->GetFolderPath().size()) +
                     static_cast<double>(reader->GetFileSize()) + reader->IsRemoteFile(mounts) +
                     static_cast<double>(reader->GetDataFileType()) +
                     static_cast<double>(reader->GetPingCount());
        for (const VDateTime& time :
             {reader->GetLastWriteTime(), reader->GetStartTime(), reader->GetStopTime()})
            sum += static_cast<double>(time.Ticks()) + static_cast<double>(time.ToString().size());
        for (const std::optional<double>& edge : {reader->GetMinLatitude(), reader->GetMaxLatitude(),
                                                  reader->GetMinLongitude(), reader->GetMaxLongitude()})
            sum += edge.value_or(0);
        for (const VGpsFix& fix : SelectTrackPoints(reader->GetTrack()))
            sum += fix.Latitude + fix.Longitude + static_cast<double>(fix.Time.Ticks());
        for (const VCalValue& value : reader->GetCalValues())
            sum +=
                value.Value + value.CalSettingID + value.FreqDataType + static_cast<double>(value.CalGroupID);
        Sink = Sink + sum;
    }
    catch (...)
    {
        // The scan logs the file as unreadable and goes on with the next one.
    }
}

} // namespace Ostrolux::Fuzz
