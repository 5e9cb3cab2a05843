// The hand-off of an update to the install process: the description that the engine's reader gets
// on the other end (started by a fake program starter, reading on a thread of its own), the two
// kinds of update, an update without files, a declined start, a busy channel and an install process
// that connects late.
#include "updater/UpdateHandOff.h"

#include "platform/NamedPipe.h"
#include "tests/support/ScopedRuntimeFolder.h"
#include "tests/support/TempFolder.h"
#include "updater/UpdateInfo.h"
#include "updater/Updater.h"
#include "updater/Utilities.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

namespace
{

using namespace Ostrolux::Test;

// One recorded call to the program starter: the file, its arguments and whether elevation was
// asked for.
struct VStart
{
    std::wstring File;
    std::vector<std::wstring> Arguments;
    bool Elevate = false;
};

// The program starter is replaced by a fake that records each start. Unless DeclineStart is set,
// the fake starts a thread acting as the install process: after ReaderDelay it builds a VUpdater
// and reads the update from the channel. The thread's results are left in ReadAccepted and
// Received.
class UpdateHandOff : public testing::Test
{
protected:
    void SetUp() override
    {
        // Only the folder is created. The program file is never made, because the fake starter
        // just records the path it was given.
        std::filesystem::create_directories(Root.PathOf("program"));
        SetProgramPath(Root.WidePathOf("program/Kestrune.exe"));
        Before = SetProgramStarter(
            [this](const std::wstring& file, const std::vector<std::wstring>& arguments, bool elevate)
            {
                Starts.push_back({file, arguments, elevate});
                // Returning false reports a failed start, and no reader thread is started.
                if (DeclineStart)
                    return false;
                // The install process: the engine's reader on the client end.
                Reader = std::thread(
                    [this]
                    {
                        std::this_thread::sleep_for(ReaderDelay);
                        Received = std::make_unique<VUpdater>(nullptr, nullptr);
                        // ReadAccepted and Received are written on the reader thread. Tests read
                        // them only after JoinReader, which orders the writes before the reads.
                        ReadAccepted = Received->ReadUpdateInfo();
                    });
                return true;
            });
    }
    void TearDown() override
    {
        // The reader is joined before the VUpdater it filled is dropped and before the real
        // starter is restored.
        JoinReader();
        Received.reset();
        SetProgramStarter(Before);
        SetProgramPath(std::wstring());
    }
    // Joins only when a reader was started and not yet joined, so a test and TearDown may both
    // call it.
    void JoinReader()
    {
        if (Reader.joinable())
            Reader.join();
    }

    // The item is built from an empty section text and no product list, and then its fields are
    // set directly.
    static VUpdateInfo Item(int type, std::vector<VUpdateFile> files)
    {
        VUpdateInfo item(std::wstring(), nullptr);
        item.Type = type;
        item.DisplayName = L"Ostrolux 64-bit";
        item.InstallFolder = L"/opt/Quorvane Software/Ostrolux";
        item.Name = L"Ostrolux";
        item.Files = std::move(files);
        return item;
    }

    VScopedRuntimeFolder Runtime;
    VTempFolder Root;
    VProgramStarter Before;
    std::vector<VStart> Starts;
    bool DeclineStart = false;
    std::chrono::milliseconds ReaderDelay{0};
    std::thread Reader;
    std::unique_ptr<VUpdater> Received;
    bool ReadAccepted = false;
};

TEST_F(UpdateHandOff, TheInstallProcessReadsTheWholeUpdate)
{
    // 64 characters, the length of a SHA-256 digest written in hex.
    const std::wstring digest(64, L'a');
    VUpdateFile program{
        L"https://updates.example/Ostrolux/3.1/Full/win64/Ostrolux.exe", L"Ostrolux.exe", {}, 900, digest};
    VUpdateFile help{L"https://updates.example/Ostrolux/3.1/Full/win64/help/manual.chm",
                     L"help/manual.chm",
                     {},
                     5000,
                     L""};
    // After the hand-off returns, JoinReader waits for the reader to finish before its results are
    // checked.
    ASSERT_TRUE(SendUpdateToInstaller(Item(2, {program, help})));
    JoinReader();

    ASSERT_EQ(Starts.size(), 1u);
    EXPECT_EQ(Starts[0].File, Root.WidePathOf("program/Kestrune.exe"));
    // The install process is started with the single argument /install and with elevation.
    EXPECT_EQ(Starts[0].Arguments, std::vector<std::wstring>{L"/install"});
    EXPECT_TRUE(Starts[0].Elevate);

    ASSERT_TRUE(ReadAccepted);
    EXPECT_FALSE(Received->IsInstallOnly);
    EXPECT_FALSE(Received->IsUpdaterUpdateOnly);
    EXPECT_EQ(Received->Title, L"Ostrolux 64-bit");
    EXPECT_EQ(Received->InstallFolder, L"/opt/Quorvane Software/Ostrolux");
    EXPECT_EQ(Received->ProductName, L"Ostrolux");
    // TotalBytes is the sum of the file sizes: 900 + 5000 = 5900.
    EXPECT_EQ(Received->TotalBytes, 5900);
    ASSERT_EQ(Received->Files.size(), 2u);
    EXPECT_EQ(Received->Files[0]->Url, program.Url);
    // Each local path is the install folder and the file's relative name joined by a slash,
    // including subfolders such as help/.
    EXPECT_EQ(Received->Files[0]->LocalPath, L"/opt/Quorvane Software/Ostrolux/Ostrolux.exe");
    EXPECT_EQ(Received->Files[0]->SizeInBytes, 900);
    EXPECT_EQ(Received->Files[0]->Sha256, digest);
    EXPECT_EQ(Received->Files[1]->LocalPath, L"/opt/Quorvane Software/Ostrolux/help/manual.chm");
    // A file sent without a hash arrives with an empty one.
    EXPECT_EQ(Received->Files[1]->Sha256, L"");

    // The channel is closed again: another hand-off can open it, and nobody can connect to this one.
    EXPECT_FALSE(Platform::VNamedPipeClient(Platform::UpdatePipeName).Open());
    // A new server end can be opened under the same pipe name once the hand-off has finished.
    EXPECT_TRUE(Platform::VNamedPipeServer(Platform::UpdatePipeName).Open());
}

TEST_F(UpdateHandOff, TheKindOfUpdateTravelsAsTwoFlags)
{
    struct VCase
    {
        int Type;
        std::wstring FileName;
        bool InstallOnly;
        bool UpdaterOnly;
    };
    // The type reaches the reader only as two flags: 4 and 8 become install-only, 0 becomes
    // updater-only, and 6 becomes neither.
    const VCase cases[] = {
        {4, L"QuorvaneSetup.exe", true, false},
        {8, L"OstroluxSetup.exe", true, false},
        {0, L"Kestrune.exe", false, true},
        {6, L"Ostrolux.chm", false, false},
    };
    for (const VCase& c : cases)
    {
        SCOPED_TRACE(c.Type);
        VUpdateInfo item = Item(c.Type, {{L"https://updates.example/f", c.FileName, {}, 10, L""}});
        // The item's Name arrives on the reader side as ProductName, and it differs per case to
        // show that.
        item.Name = c.InstallOnly ? L"Ostrolux Setup" : L"Kestrune";
        ASSERT_TRUE(SendUpdateToInstaller(item));
        JoinReader();
        ASSERT_TRUE(ReadAccepted);
        EXPECT_EQ(Received->IsInstallOnly, c.InstallOnly);
        EXPECT_EQ(Received->IsUpdaterUpdateOnly, c.UpdaterOnly);
        EXPECT_EQ(Received->Files[0]->IsInstallOnly, c.InstallOnly);
        EXPECT_EQ(Received->Files[0]->IsUpdaterUpdateOnly, c.UpdaterOnly);
        EXPECT_EQ(Received->ProductName, item.Name);
        // The result is dropped after each case, so the next case checks a freshly read one; the
        // joined Reader thread is then started anew.
        Received.reset();
    }
}

TEST_F(UpdateHandOff, AnUpdateWithoutFilesAndEmptyTextsSendsEightFrames)
{
    // The started process reads the frames one by one: the ninth is not there.
    VProgramStarter reader = [this](const std::wstring&, const std::vector<std::wstring>&, bool)
    {
        Reader = std::thread(
            [this]
            {
                // A raw pipe reader replaces VUpdater and reads the frames in the order the sender
                // writes them: greeting, two flags, three texts, a file count and a farewell.
                Platform::VNamedPipeClient pipe(Platform::UpdatePipeName);
                std::u16string hello, title, folder, name, goodbye;
                bool installOnly = true, updaterOnly = true;
                int32_t count = -1;
                std::u16string extra;
                // The && chain stops at the first failed read. The last ReadString must fail,
                // which shows that nothing follows the farewell.
                ReadAccepted = pipe.Open() && pipe.ReadString(hello) && pipe.ReadBool(installOnly) &&
                               pipe.ReadBool(updaterOnly) && pipe.ReadString(title) &&
                               pipe.ReadString(folder) && pipe.ReadString(name) && pipe.ReadInt32(count) &&
                               pipe.ReadString(goodbye) && !pipe.ReadString(extra);
                // The flags start as true and the count as -1, so reads that leave them untouched
                // cannot pass.
                ReadAccepted = ReadAccepted && hello == u"HELLO" && !installOnly && !updaterOnly &&
                               title.empty() && folder.empty() && name.empty() && count == 0 &&
                               goodbye == u"GOODBYE";
            });
        return true;
    };
    SetProgramStarter(reader);
    VUpdateInfo item = Item(2, {});
    // Clearing the three texts makes each of them travel as an empty string.
    item.DisplayName.clear();
    item.InstallFolder.clear();
    item.Name.clear();
    ASSERT_TRUE(SendUpdateToInstaller(item));
    JoinReader();
    EXPECT_TRUE(ReadAccepted);
}

TEST_F(UpdateHandOff, NothingIsWrittenWhenTheInstallProcessCannotStartOrTheChannelIsBusy)
{
    DeclineStart = true;
    // A declined start makes the hand-off return false after one start attempt.
    EXPECT_FALSE(SendUpdateToInstaller(Item(2, {})));
    EXPECT_EQ(Starts.size(), 1u);
    // No server end is left open for a client to connect to.
    EXPECT_FALSE(Platform::VNamedPipeClient(Platform::UpdatePipeName).Open());

    // Another hand-off holds the channel: nothing is started.
    DeclineStart = false;
    // While this server end holds the pipe name, the hand-off fails before starting any process,
    // so Starts stays at one.
    Platform::VNamedPipeServer other(Platform::UpdatePipeName);
    ASSERT_TRUE(other.Open());
    EXPECT_FALSE(SendUpdateToInstaller(Item(2, {})));
    EXPECT_EQ(Starts.size(), 1u);
}

TEST_F(UpdateHandOff, AnInstallProcessThatConnectsLateGetsTheSecondGreeting)
{
    // Later than one write waits (10 times 500 ms), sooner than two.
    ReaderDelay = std::chrono::milliseconds(6500);
    // The reader connects after the first wait has run out, and the hand-off still completes with
    // the one file delivered.
    ASSERT_TRUE(SendUpdateToInstaller(Item(2, {{L"https://updates.example/f", L"f.txt", {}, 10, L""}})));
    JoinReader();
    ASSERT_TRUE(ReadAccepted);
    ASSERT_EQ(Received->Files.size(), 1u);
}

} // namespace
