// The updater's outside input (OSTROLUX_FUZZ_TARGET):
//   manifest     the update server's reply (an error text or the manifest of folders and files, with
//                version strings, sizes and optional digests) read against a fixed product list, then
//                sorted and described as the update list shows it;
//   description  the bytes the install process reads from the hand-off channel, written by a window
//                process of the fuzzer's own on the channel's socket;
//   zip          an update package installed as the install engine installs an archive: checked,
//                then extracted into scratch/zip-extract/out. After each input that folder's parent
//                must hold nothing but out/ (a write outside out/ aborts), and out/ is emptied.
//   journal      an install journal, taken up by the recovery of interrupted installs against a
//                product folder of fixed files (scratch/journal-recovery/product, made again for each
//                input) beside a folder outside it: once as it stands, and once repaired (its folder
//                and folder identity made the product's, each identity "1:<k>:..." made that of the
//                product's k-th fixed file, its digest made right), so that the recovery goes
//                beyond the digest. Nothing outside the product folder may change (an abort).

#include "foundation/text/Encoding.h"
#include "platform/NamedPipe.h"
#include "platform/RegistryStore.h"
#include "tests/fuzz/FuzzQt.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/support/UserFolders.h"
#include "tests/updater/ProductsFixture.h"
#include "updater/FileDescriptors.h"
#include "updater/InstallFiles.h"
#include "updater/InstallJournal.h"
#include "updater/InstallRecovery.h"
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
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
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
            install.Begin(Utf8ToWide(Fuzz::WorkFolder() + "/journal"), out + L"/.backup/").empty() &&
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

// ---- journal

// The fixed files of the product folder, in the order the repaired journals name them ("1:<k>").
const char* const JournalFixture[][2] = {
    {"a.txt", "new a"},
    {".old.a.txt.Kept01", "old a"},
    {"sub/b.txt", "old b"},
    {"sub/.b.txt.Stage2", "new b"},
    {"c.txt", "new c"},
    {".old.a.txt.Lefto1", "left by an earlier version"},
    {"Kestrune.exe", "new updater"},
    {"Kestrune.exe_", "old updater"},
    {".old.Kestrune.exe_.Early8", "earlier updater"},
};

class VJournalSandbox
{
public:
    VJournalSandbox()
    {
        // The recovery reads only journals that no one else can have written: the sandbox's files and
        // folders are the user's alone, whatever the umask the fuzzer was started with.
        ::umask(077);
        std::filesystem::remove_all(Folder);
        std::filesystem::create_directories(Journals);
        std::filesystem::create_directories(Outside);
        Fuzz::WriteFile(Outside + "/canary", reinterpret_cast<const uint8_t*>("canary"), 6);
    }

    // The product's fixed files, folders and link, and the identities of the files.
    void MakeProduct()
    {
        std::filesystem::remove_all(Product);
        std::filesystem::create_directories(Product + "/made/deeper");
        Identities.clear();
        for (const auto& [name, bytes] : JournalFixture)
        {
            const std::string path = Product + "/" + name;
            std::filesystem::create_directories(std::filesystem::path(path).parent_path());
            Fuzz::WriteFile(path, reinterpret_cast<const uint8_t*>(bytes), std::strlen(bytes));
            struct stat status = {};
            ::lstat(path.c_str(), &status);
            Identities.push_back(FormatIdentity(VFileIdentity::OfFile(status)));
        }
        std::filesystem::create_symlink("../outside/canary", Product + "/link");
        struct stat status = {};
        ::lstat(Product.c_str(), &status);
        FolderIdentity = FormatIdentity(VFileIdentity::OfFolder(status));
    }

    // Takes the journal up (repaired first when asked) against a fresh product folder.
    void Recover(std::string_view text, bool repair)
    {
        std::filesystem::remove_all(Journals);
        std::filesystem::create_directories(Journals);
        MakeProduct();
        const std::string journal = repair ? Repaired(text) : std::string(text);
        Fuzz::WriteFile(Journals + "/install-journal.Fuzz01",
                        reinterpret_cast<const uint8_t*>(journal.data()), journal.size());
        RecoverInstalls(Utf8ToWide(Journals), false);
        Check();
    }

private:
    // The text with its folder, its folder's identity, the identities it names by number and its
    // digest made the product's.
    std::string Repaired(std::string_view text) const
    {
        std::string body;
        for (size_t start = 0; start < text.size();)
        {
            size_t end = text.find('\n', start);
            end = end == std::string_view::npos ? text.size() : end;
            std::string line(text.substr(start, end - start));
            start = end + 1;
            if (line.rfind("sha256 ", 0) == 0)
                continue;
            if (line.rfind("folder ", 0) == 0)
                line = "folder " + Product;
            else if (line.rfind("folder-id ", 0) == 0)
                line = "folder-id " + FolderIdentity;
            else
                line = WithIdentities(line);
            body += line + "\n";
        }
        return body + "sha256 " + DigestText(Sha256(body.data(), body.size())) + "\n";
    }

    std::string WithIdentities(const std::string& line) const
    {
        std::string out;
        for (size_t start = 0; start <= line.size();)
        {
            size_t end = line.find(' ', start);
            end = end == std::string::npos ? line.size() : end;
            std::string field = line.substr(start, end - start);
            if (field.rfind("1:", 0) == 0)
            {
                const size_t index = std::strtoul(field.c_str() + 2, nullptr, 10);
                if (index < Identities.size())
                    field = Identities[index];
            }
            out += (start == 0 ? "" : " ") + field;
            start = end + 1;
        }
        return out;
    }

    // Aborts when anything outside the product folder changed.
    void Check() const
    {
        for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(Folder))
        {
            const std::string name = entry.path().filename().string();
            if ((name != "product" && name != "journals" && name != "outside") || entry.is_symlink())
                Fuzz::Fail("the recovery made " + entry.path().string());
        }
        for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(Outside))
        {
            if (entry.path().filename() != "canary")
                Fuzz::Fail("the recovery made " + entry.path().string());
        }
        std::ifstream canary(Outside + "/canary", std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(canary)), std::istreambuf_iterator<char>());
        if (bytes != "canary")
            Fuzz::Fail("the recovery changed a file outside the product folder");
    }

    const std::string Folder = OSTROLUX_FUZZ_SCRATCH "/journal-recovery";
    const std::string Product = Folder + "/product";
    const std::string Journals = Folder + "/journals";
    const std::string Outside = Folder + "/outside";
    std::vector<std::string> Identities;
    std::string FolderIdentity;
};

void Journal(const uint8_t* data, size_t size)
{
    static VJournalSandbox sandbox;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    sandbox.Recover(text, false);
    sandbox.Recover(text, true);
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
    else if (Target == "journal")
        Journal(data, size);
    else
        Fuzz::Fail("no updater target " + std::string(Target));
    return 0;
}
