// The updater's outside input (OSTROLUX_FUZZ_TARGET):
//   manifest     the update server's reply (an error text or the manifest of folders and files, with
//                version strings, sizes and optional digests) read against a fixed product list, then
//                sorted and described as the update list shows it;
//   description  the bytes the install process reads from the hand-off channel, written by a window
//                process of the fuzzer's own on the channel's socket;
//   zip          an update package installed as the install engine installs an archive: checked,
//                then extracted into scratch/zip-extract/out. After each input that folder's parent
//                must hold nothing but out/ (a write outside out/ aborts), and out/ is emptied.

#include "foundation/text/Encoding.h"
#include "platform/NamedPipe.h"
#include "platform/RegistryStore.h"
#include "tests/fuzz/FuzzQt.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/support/UserFolders.h"
#include "tests/updater/ProductsFixture.h"
#include "updater/InstallTransaction.h"
#include "updater/LogFile.h"
#include "updater/Stream.h"
#include "updater/UpdateCollection.h"
#include "updater/UpdateListTexts.h"
#include "updater/Updater.h"
#include "updater/Utilities.h"
#include "updater/ZipArchive.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace
{

using namespace Ostrolux;

const std::string_view Target = OSTROLUX_FUZZ_TARGET;

volatile double Sink = 0;

// The updater's log stays in the work folder; the per-user folders (the settings store, the runtime
// folder of the hand-off channel) are a fresh user's of the fuzzer's own.
void UseWorkFolders()
{
    static const Test::VTestUserFolders user;
    static const bool done = []
    {
        const std::string program = Fuzz::WorkFolder() + "/program";
        ::mkdir(program.c_str(), 0700);
        SetProgramPath(Utf8ToWide(program + "/Kestrune.exe"));
        Platform::SetRegistryDiagnostics([](const std::string&) {});
        return true;
    }();
    (void)done;
}

void ForgetLog()
{
    std::error_code ignored;
    std::filesystem::remove(WideToUtf8(GetLogFilePath()), ignored);
}

// ---- manifest

void Manifest(const uint8_t* data, size_t size)
{
    static Test::VProductsFixture products;
    ::VMemoryStream stream;
    stream.Write(data, size);
    stream.Seek(0);
    VUpdateCollection updates;
    Test::VProductsFixture::HandOver(updates, Test::VProductsFixture::MakeProducts());
    updates.ReadReply(StreamToText(&stream));
    updates.SortForProduct(L"Ostrolux");
    double sum = GetUpdateStatus(updates, L"Ostrolux", VVersion(L"3.1.0.5")) + updates.GetServerState() +
                 static_cast<double>(ServerStateText(updates.GetServerState(), L"Ostrolux").size());
    for (const auto& item : updates.GetItems())
    {
        sum += item->IsValid() + item->HasDownload() + static_cast<double>(item->TotalSize) +
               static_cast<double>(DescribeUpdate(*item).size() + SizeText(*item).size() +
                                   GetItemProductName(*item).size());
        for (const VUpdateFile& file : item->Files)
        {
            if (file.Size < 0)
                Fuzz::Fail("a file of negative size was kept");
            sum += static_cast<double>(file.Url.size() + file.Sha256.size());
        }
    }
    Sink = Sink + sum;
}

// ---- description

// The window process's end of the channel, bound where the install process looks for it.
class VChannel
{
public:
    VChannel()
    {
        const Platform::VNamedPipeClient client(Platform::UpdatePipeName);
        const std::string path = client.GetName();
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof address.sun_path)
            Fuzz::Fail("the channel's path is too long: " + path);
        path.copy(address.sun_path, path.size());
        ::unlink(path.c_str());
        Listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (Listener < 0 ||
            ::bind(Listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(Listener, 4) != 0)
            Fuzz::Fail("cannot listen on " + path);
    }

    // Accepts the install process's connection and writes the bytes; the connection closes after.
    void Send(const uint8_t* data, size_t size) const
    {
        pollfd waiting{Listener, POLLIN, 0};
        if (::poll(&waiting, 1, 10000) != 1)
            return;
        const int peer = ::accept4(Listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0)
            return;
        size_t done = 0;
        while (done < size)
        {
            const ssize_t n = ::send(peer, data + done, size - done, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        ::close(peer);
    }

private:
    int Listener = -1;
};

void Description(const uint8_t* data, size_t size)
{
    static const VChannel channel;
    std::thread writer([&] { channel.Send(data, size); });
    {
        VUpdater engine([] {}, [] {});
        const bool read = engine.ReadUpdateInfo();
        double sum = read + static_cast<double>(engine.TotalBytes) + static_cast<int>(engine.GetState());
        for (const auto& file : engine.Files)
            sum += static_cast<double>(file->LocalPath.size() + file->Sha256.size());
        Sink = Sink + sum;
        for (const auto& file : engine.Files)
        {
            if (read && file->SizeInBytes < 0)
                Fuzz::Fail("a file of negative size was taken");
        }
    }
    writer.join();
    ForgetLog();
}

// ---- zip

// Aborts unless the folder holds out/ (a real folder) and nothing else; then empties out/.
void CheckAndEmpty(const std::string& folder)
{
    const std::filesystem::path out = std::filesystem::path(folder) / "out";
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder))
    {
        if (entry.path() != out || entry.is_symlink() || !entry.is_directory())
            Fuzz::Fail("the package wrote " + entry.path().string() + " outside the extraction folder");
    }
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(out))
        std::filesystem::remove_all(entry.path());
}

void Zip(const uint8_t* data, size_t size)
{
    static const std::string folder = []
    {
        const std::string path = OSTROLUX_FUZZ_SCRATCH "/zip-extract";
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path + "/out");
        return path;
    }();
    const std::wstring out = Utf8ToWide(folder + "/out");
    const std::string package = Fuzz::WorkFolder() + "/package.zip";
    Fuzz::WriteFile(package, data, size);
    const int descriptor = ::open(package.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        Fuzz::Fail("cannot open " + package);
    {
        VUpdater engine([] {}, [] {});
        engine.InstallFolder = out;
        VUpdateFileInfo file;
        file.LocalPath = out + L"/package.zip";
        file.Url = L"https://updates.invalid/package.zip";
        file.TempFileStream = std::make_unique<VHandleStream>(descriptor);
        // The install's own steps: checked, planned, written, then put in place or rolled back.
        VInstallTransaction install(out);
        std::unique_ptr<VZipArchive> archive;
        const bool written =
            engine.CheckFile(file, install, archive) && engine.PlanChanges(file, install, archive.get()) &&
            install.Begin(Utf8ToWide(Fuzz::WorkFolder() + "/journal"), out + L"/.backup/") == 0 &&
            engine.DoAction(file, install, archive.get(), out + L"/.backup/", VUpdater::VArchiveProgress());
        std::wstring failedTarget;
        int error = 0;
        if (written && install.Commit(failedTarget, error) && install.MarkCommitted() == 0)
            install.Finish();
        else
            install.Rollback();
        Sink = Sink + written;
    }
    CheckAndEmpty(folder);
    ForgetLog();
}

} // namespace

// The set-up runs before the first input, whose time limit it would count against.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    UseWorkFolders();
    Fuzz::StartQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (Target == "manifest")
        Manifest(data, size);
    else if (Target == "description")
        Description(data, size);
    else if (Target == "zip")
        Zip(data, size);
    else
        Fuzz::Fail("no updater target " + std::string(Target));
    return 0;
}
