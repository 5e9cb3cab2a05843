// The install of the downloaded files, with fake window callbacks, against the loopback server:
// backups and replaced files, the updater's self-update, ZIP packages good and hostile, a file listed
// twice, installers, what is refused without a digest over plain HTTP, a product that runs, a write
// that fails, the modes of what an install makes, backup folders that are not the updater's own, a
// product folder that cannot be made, and an install that was killed or is still running.
#include "platform/InstanceMutex.h"
#include "platform/RuntimeFolder.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LockHolder.h"
#include "tests/support/ZipFixture.h"
#include "tests/updater/UpdaterFixture.h"
#include "toolkit/dialogs/MessageBox.h"
#include "toolkit/dialogs/MessageBoxFlags.h"
#include "updater/InstallCheckpoint.h"
#include "updater/InstallJournal.h"
#include "updater/InstallTransaction.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sys/resource.h>
#include <unistd.h>

namespace
{

using namespace Ostrolux::Test;

// Adds helpers that list backup folders and files, take before-and-after snapshots of a folder,
// and check whether a journal is present.
class UpdaterInstall : public UpdaterFixture
{
protected:
    // The timestamped folders of the backup base folder.
    std::vector<std::string> BackupFolders() const
    {
        std::vector<std::string> folders;
        const std::string base = Root.PathOf("program/updatebackup");
        // With no backup base there are no folders. The iteration order is unspecified, so callers
        // only look at the count, or at the single entry when there is one.
        if (std::filesystem::exists(base))
            for (const auto& entry : std::filesystem::directory_iterator(base))
                folders.push_back(entry.path().string());
        return folders;
    }
    // Every file below the folder, by its path relative to it.
    static std::vector<std::string> FilesBelow(const std::string& folder)
    {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            if (entry.is_regular_file())
                files.push_back(std::filesystem::relative(entry.path(), folder).string());
        // Sorted, so the result compares equal whatever order the directory gives; folders
        // themselves are not listed.
        std::sort(files.begin(), files.end());
        return files;
    }
    // Each run makes a backup folder named after the second: runs in one second would meet.
    void ForgetBackups() const { std::filesystem::remove_all(Root.PathOf("program/updatebackup")); }
    // The text expected whenever a failed install has rolled everything back.
    std::wstring NotInstalled(const std::wstring& name) const
    {
        return L"The file '" + name + L"' was not able to be installed. The product was left as it was.";
    }
    // Every entry below the folder (links not followed) with its kind, mode and bytes or link target;
    // temporary files of an install would show in it.
    static std::map<std::string, std::string> Snapshot(const std::string& folder)
    {
        std::map<std::string, std::string> entries;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        {
            struct stat status = {};
            // lstat reports a link itself and not its target. The full st_mode includes the type
            // bits, so a file that turns into a folder or a link changes its text even when the
            // permission bits match.
            lstat(entry.path().c_str(), &status);
            std::string text = std::to_string(status.st_mode) + " ";
            if (entry.is_symlink())
                text += std::filesystem::read_symlink(entry.path()).string();
            else if (entry.is_regular_file())
                text += ReadAll(entry.path().string());
            // The keys are relative paths in a sorted map, so two snapshots compare equal only
            // when they hold the same entries with the same mode and bytes.
            entries[std::filesystem::relative(entry.path(), folder).string()] = text;
        }
        return entries;
    }
    // No install journal was written, or it is gone.
    bool NoJournal() const
    {
        const std::string journals = Root.PathOf("program/updatejournal");
        // A journal folder that is missing and one left empty both count as no journal.
        return !std::filesystem::exists(journals) || std::filesystem::is_empty(journals);
    }
    static std::string ReadAll(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        // Reads the whole file as raw bytes.
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

TEST_F(UpdaterInstall, PlainFilesAreBackedUpAndReplacedKeepingTheirModes)
{
    std::filesystem::create_directories(Root.PathOf("install/sub"));
    Root.WriteFile("install/a.txt", "old a");
    Root.WriteFile("install/sub/b.dat", "old b");
    Root.WriteFile("install/c.chm", "old c");
    // Non-default modes, so the test can see that the replaced files keep the old modes and do not
    // get the defaults.
    chmod(Root.PathOf("install/a.txt").c_str(), 0640);
    chmod(Root.PathOf("install/sub/b.dat").c_str(), 0700);
    // Three files replace existing ones and d.txt is new, so only three old copies should reach
    // the backup.
    Run(Describe({Served(L"a.txt", "new a"), Served(L"sub/b.dat", "new b"), Served(L"c.chm", "new c"),
                  Served(L"d.txt", "new d")}));
    ASSERT_EQ(Engine->GetState(), VUpdaterState::Complete) << Detail();
    EXPECT_EQ(Heading(), L"Installation complete");
    EXPECT_EQ(Detail(), L"");
    // The last progress report of a plain install is 1 of 1.
    EXPECT_EQ(Progress.back(), std::make_pair(int64_t{1}, int64_t{1}));
    EXPECT_EQ(LastLogEntry(), L"Update complete");

    for (const char* name : {"a.txt", "sub/b.dat", "c.chm", "d.txt"})
        EXPECT_EQ(Root.ReadFile(std::string("install/") + name),
                  "new " + std::string(1, std::strchr(name, '.')[-1]))
            << name;
    EXPECT_EQ(ModeOf(Root.PathOf("install/a.txt")), 0640u);
    EXPECT_EQ(ModeOf(Root.PathOf("install/sub/b.dat")), 0700u);
    EXPECT_EQ(ModeOf(Root.PathOf("install/c.chm")), 0644u);
    EXPECT_EQ(ModeOf(Root.PathOf("install/d.txt")), 0644u);
    EXPECT_EQ(FilesBelow(Root.PathOf("install")),
              (std::vector<std::string>{"a.txt", "c.chm", "d.txt", "sub/b.dat"}))
        << "no temporary file is left";

    // One new backup folder, named after the local time, holding the three old files in their folders.
    const std::vector<std::string> folders = BackupFolders();
    ASSERT_EQ(folders.size(), 1u);
    // The folder name is a date and time of the form 2000-01-31 12.34.56.
    EXPECT_TRUE(std::regex_match(std::filesystem::path(folders[0]).filename().string(),
                                 std::regex(R"(\d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d)")))
        << folders[0];
    EXPECT_EQ(FilesBelow(folders[0]), (std::vector<std::string>{"a.txt", "c.chm", "sub/b.dat"}));
    // folders[0] is absolute; cutting the root and its slash leaves the relative path that
    // ReadFile takes.
    EXPECT_EQ(Root.ReadFile(folders[0].substr(Root.Path().size() + 1) + "/sub/b.dat"), "old b");

    // The installed files carry the time they were written.
    const auto written = std::filesystem::last_write_time(Root.PathOf("install/a.txt"));
    // Within five minutes of now, so the time is set at install and is not some earlier time.
    EXPECT_LT(std::chrono::abs(written - std::filesystem::file_time_type::clock::now()),
              std::chrono::minutes(5));
    EXPECT_NE(LogText().find(L"Successfully copied contents, and set modified time to "), std::wstring::npos);
    // A plain product install broadcasts nothing; HeardMessages waits on its own marker message,
    // so nothing sent earlier is missed.
    EXPECT_TRUE(HeardMessages().empty());
}

TEST_F(UpdaterInstall, WhatTheUpdaterKeepsForItselfIsTheUsersAloneAndInstalledFilesKeepTheirModes)
{
    // The umask is fixed to 022 so the expected modes do not depend on the environment's umask; it
    // is restored right after the run.
    const mode_t mask = umask(022);
    std::filesystem::create_directories(Root.PathOf("install/sub"));
    Root.WriteFile("install/Ostrolux.exe", "old program");
    Root.WriteFile("install/sub/data.dat", "old data");
    chmod(Root.PathOf("install/Ostrolux.exe").c_str(), 0755);
    chmod(Root.PathOf("install/sub/data.dat").c_str(), 0644);
    mode_t workFolder = 0;
    // The work folder is looked at during the run, at the first detail text after TempPath is set;
    // a value of 0 means it has not been read yet.
    OnDetail = [&](const std::wstring&)
    {
        if (workFolder == 0 && Engine && !Engine->TempPath.empty())
            workFolder = ModeOf(Ostrolux::WideToUtf8(Engine->TempPath));
    };
    Run(Describe({Served(L"Ostrolux.exe", "new program"), Served(L"sub/data.dat", "new data"),
                  Served(L"tool.exe", "#!/bin/sh\n"), Served(L"docs/new.txt", "new")}));
    umask(mask);
    ASSERT_EQ(Engine->GetState(), VUpdaterState::Complete) << Detail();
    ASSERT_EQ(BackupFolders().size(), 1u);
    const std::string backup = BackupFolders()[0].substr(Root.Path().size() + 1);
    // The updater's own folders and files are expected to be open only to the user (0700 and
    // 0600); the product's keep their old modes or get 0755 for a program or folder and 0644 for a
    // plain file.
    const std::pair<std::string, mode_t> modes[] = {
        // The updater's own: its log, backups and journals.
        {"program/kestrune-log.txt", 0600},
        {"program/updatebackup", 0700},
        {backup, 0700},
        {backup + "/Ostrolux.exe", 0600},
        {backup + "/sub", 0700},
        {backup + "/sub/data.dat", 0600},
        {"program/updatejournal", 0700},
        // The product's: as they were, or as a program or a file is installed.
        {"install/Ostrolux.exe", 0755},
        {"install/sub/data.dat", 0644},
        {"install/tool.exe", 0755},
        {"install/docs", 0755},
        {"install/docs/new.txt", 0644},
    };
    for (const auto& [path, mode] : modes)
        EXPECT_EQ(ModeOf(Root.PathOf(path)), mode) << path;
    // The work folder is expected to be 0700 as well, like the updater's other folders.
    EXPECT_EQ(workFolder, 0700u) << "the downloads' work folder";
}

// The backup folders are held to the journal folder's rule: updatebackup/ and the install's new folder
// in it are the user's own, open to writes by no one else, and no link. One that is not stops the install
// before anything changes, with the folder and why; the copies are written through the new folder's
// descriptor, so a link put in its place once it is open leads nowhere either.
TEST_F(UpdaterInstall, BackupsGoOnlyIntoFoldersOfTheUpdatersOwn)
{
    // The backup base, a folder outside it that a link can point to, and the place the install's
    // new backup folder is moved to.
    const std::string base = Root.PathOf("program/updatebackup");
    const std::string outside = Root.PathOf("outside");
    const std::string moved = Root.PathOf("moved");
    struct VCase
    {
        const char* What;
        // Prepares updatebackup/ before the install.
        std::function<void()> Spoil;
        // The step at whose first pass the install's new backup folder is moved away and a link to the
        // outside folder put in its place; empty for none.
        std::string SwapAt;
        // Why the folder is refused; empty when the install goes on.
        std::string Refusal;
        // Giving a folder to another uid needs root, so such a case is skipped for other users.
        bool NeedsRoot = false;
    };
    // The first three spoil updatebackup/ itself. In the last two, the install's new folder is
    // swapped for a link: once it is made, which is refused, and after it is opened, where the
    // copies follow the moved folder.
    const VCase cases[] = {
        {"another user's updatebackup/",
         [&]
         {
             std::filesystem::create_directories(base);
             ASSERT_EQ(chown(base.c_str(), 4242, 4242), 0);
         },
         "", "it belongs to another user (uid 4242)", true},
        {"an updatebackup/ open to everyone (0777)",
         [&]
         {
             std::filesystem::create_directories(base);
             ASSERT_EQ(chmod(base.c_str(), 0777), 0);
         },
         "", "others may write to it"},
        {"a link in place of updatebackup/",
         [&] { std::filesystem::create_directory_symlink(outside, base); }, "", "it is a link"},
        {"the new backup folder swapped for a link once it is made", [] {}, "folder", "it is a link"},
        {"the new backup folder swapped for a link while the first file is copied", [] {}, "copied", ""},
    };
    for (const VCase& c : cases)
    {
        SCOPED_TRACE(c.What);
        if (c.NeedsRoot && geteuid() != 0)
        {
            std::printf("Skipped the case '%s': only root can give a folder to another user.\n", c.What);
            continue;
        }
        // Each case starts from fresh folders and a fresh product, so one case leaves nothing for
        // the next.
        for (const std::string& folder : {base, outside, moved, Root.PathOf("install")})
            std::filesystem::remove_all(folder);
        std::filesystem::create_directories(outside);
        std::filesystem::create_directories(Root.PathOf("install/sub"));
        Root.WriteFile("install/a.txt", "old a");
        Root.WriteFile("install/b.txt", "old b");
        Root.WriteFile("install/sub/c.txt", "old c");
        // Taken before Spoil, so a refused case can be checked against the untouched product.
        const auto product = Snapshot(Root.PathOf("install"));
        c.Spoil();
        std::string swapped;
        SetInstallCheckpoint(
            [&](std::string_view point)
            {
                // The swap happens only at the named checkpoint and only once: swapped is set on
                // the first pass.
                if (point != c.SwapAt || !swapped.empty())
                    return;
                // base is cleared at the start of each case, so the only real folder in it is the
                // one the install just made.
                for (const auto& entry : std::filesystem::directory_iterator(base))
                {
                    if (entry.is_symlink() || !entry.is_directory())
                        continue;
                    swapped = entry.path().string();
                    std::filesystem::rename(swapped, moved);
                    std::filesystem::create_directory_symlink(outside, swapped);
                }
            });
        Run(Describe({Served(L"a.txt", "new a"), Served(L"b.txt", "new b"), Served(L"sub/c.txt", "new c")}));
        SetInstallCheckpoint(nullptr);
        // Every case is checked for this: nothing is written outside, refused or not.
        EXPECT_EQ(Snapshot(outside), (std::map<std::string, std::string>())) << "nothing is written outside";
        if (c.Refusal.empty())
        {
            // The copies went where the folder went.
            EXPECT_EQ(Engine->GetState(), VUpdaterState::Complete) << Detail();
            EXPECT_EQ(Root.ReadFile("install/sub/c.txt"), "new c");
            EXPECT_EQ(FilesBelow(moved), (std::vector<std::string>{"a.txt", "b.txt", "sub/c.txt"}));
            EXPECT_EQ(Root.ReadFile("moved/sub/c.txt"), "old c");
        }
        else
        {
            // A spoiled base is reported by its own path; a swapped folder is reported by the path
            // where the link now stands.
            const std::string refused = c.SwapAt.empty() ? base : swapped;
            EXPECT_EQ(Engine->GetState(), VUpdaterState::Error);
            EXPECT_EQ(Detail(), L"Refusing the backup folder '" + Ostrolux::Utf8ToWide(refused) + L"/': " +
                                    Ostrolux::Utf8ToWide(c.Refusal) + L". Nothing was installed.");
            EXPECT_EQ(Snapshot(Root.PathOf("install")), product);
            EXPECT_TRUE(NoJournal());
        }
        // The engine is dropped so that the next Run makes a new one.
        Engine.reset();
    }
}

// The journal is written first; the product folder that cannot be made then is what the message names.
TEST_F(UpdaterInstall, AProductFolderThatCannotBeMadeIsNamedAsSuch)
{
    VDescription description = Describe({Served(L"a.txt", "new a")});
    // Two levels are missing, and a product folder is not made more than one level deep.
    description.InstallFolder = Root.WidePathOf("missing/install");
    Run(description);
    EXPECT_EQ(Engine->GetState(), VUpdaterState::Error);
    EXPECT_EQ(Detail(), L"Could not create the product folder '" + Root.WidePathOf("missing/install") +
                            L"': No such file or directory (2). The product was left as it was.");
    EXPECT_NE(LogText().find(L"Wrote the install journal "), std::wstring::npos);
    EXPECT_EQ(LogText().find(L"Could not write the install journal"), std::wstring::npos)
        << "not the journal";
    // Nothing of the missing path is left behind, and the journal written first is removed again.
    EXPECT_FALSE(std::filesystem::exists(Root.PathOf("missing")));
    EXPECT_TRUE(NoJournal());
}

// Two files with one name in different folders keep their relative paths in the backup, so neither
// copy overwrites the other.
TEST_F(UpdaterInstall, FilesOfOneNameInTwoFoldersAreBothBackedUp)
{
    for (const char* folder : {"install/one", "install/two"})
        std::filesystem::create_directories(Root.PathOf(folder));
    Root.WriteFile("install/one/same.txt", "old one");
    Root.WriteFile("install/two/same.txt", "old two");
    Run(Describe({Served(L"one/same.txt", "new one"), Served(L"two/same.txt", "new two")}));
    ASSERT_EQ(Engine->GetState(), VUpdaterState::Complete) << Detail();
    EXPECT_EQ(Root.ReadFile("install/one/same.txt"), "new one");
    EXPECT_EQ(Root.ReadFile("install/two/same.txt"), "new two");
    const std::vector<std::string> folders = BackupFolders();
    ASSERT_EQ(folders.size(), 1u);
    const std::string backup = folders[0].substr(Root.Path().size() + 1);
    EXPECT_EQ(Root.ReadFile(backup + "/one/same.txt"), "old one");
    EXPECT_EQ(Root.ReadFile(backup + "/two/same.txt"), "old two");
}

TEST_F(UpdaterInstall, OnlyTheLastFolderOfAFileIsMade)
{
    // "new/deeper" needs two new levels: neither this file nor the one before it is installed.
    Root.WriteFile("install/first.txt", "old first");
    // The failure of the third file must undo first.txt, which was already replaced, so the whole
    // folder is compared.
    const auto before = Snapshot(Root.PathOf("install"));
    Run(Describe({Served(L"first.txt", "first"), Served(L"sub/second.txt", "second"),
                  Served(L"new/deeper/file.txt", "deep")}));
    EXPECT_EQ(Engine->GetState(), VUpdaterState::Error);
    EXPECT_EQ(Detail(), NotInstalled(L"file.txt"));
    EXPECT_EQ(Snapshot(Root.PathOf("install")), before);
    EXPECT_NE(LogText().find(L"Putting the product folder back as it was."), std::wstring::npos);
    // A single error box is shown. With no product running, none of the running-product hints
    // appear in its text.
    ASSERT_EQ(Boxes.Calls().size(), 1u);
    const std::wstring text = Boxes.Calls()[0].PlainText();
    EXPECT_NE(text.find(L"There was an error updating the file 'file.txt'"), std::wstring::npos);
    EXPECT_NE(text.find(L"Please check that Quorvane and Ostrolux are both closed and try again."),
              std::wstring::npos)
        << text;
    EXPECT_EQ(text.find(L"still running"), std::wstring::npos) << text;
    EXPECT_EQ(text.find(L"dexplore"), std::wstring::npos) << text;
    EXPECT_EQ(text.find(L"Task Manager"), std::wstring::npos) << text;

    // A product that runs is named in the box.
    std::string lockPath;
    // Holding Quorvane's lock file makes the updater see Quorvane as running.
    ASSERT_EQ(Platform::GetLockFilePath(Platform::QuorvaneRunningName, lockPath), 0);
    const VLockHolder quorvane(lockPath);
    ASSERT_TRUE(quorvane.Holds);
    // The old engine and backups are cleared, so a run in the same second can make its backup
    // folder again.
    Engine.reset();
    ForgetBackups();
    Run(Describe({Served(L"new/deeper/file.txt", "deep")}));
    ASSERT_EQ(Boxes.Calls().size(), 2u);
    EXPECT_NE(
        Boxes.Calls()[1].PlainText().find(L"Quorvane is still running; please close it. Please contact"),
        std::wstring::npos)
        << Boxes.Calls()[1].PlainText();
}

TEST_F(UpdaterInstall, TheUpdaterReplacesItselfAndAsksTheProductsToCheckAgain)
{
    // The leftover set-aside file is overwritten with the old updater; the new one then takes the
    // updater's name and keeps 0755.
    Root.WriteFile("program/Kestrune.exe_", "left from before");
    const std::string newUpdater = "#!/bin/sh\necho new updater\n";
    VDescription description = Describe({Served(L"Kestrune.exe", newUpdater)});
    description.InstallFolder = Root.WidePathOf("program");
    description.ProductName = L"Kestrune";
    description.Title = L"Quorvane Software Updater";
    description.UpdaterOnly = true;
    Run(description);
    ASSERT_EQ(Engine->GetState(), VUpdaterState::Complete) << Detail();
    EXPECT_EQ(Root.ReadFile("program/Kestrune.exe_"), "old updater");
    EXPECT_EQ(Root.ReadFile("program/Kestrune.exe"), newUpdater);
    EXPECT_EQ(ModeOf(Root.PathOf("program/Kestrune.exe")), 0755u);
    // A self-update broadcasts a recheck to each of the two products, in this order.
    EXPECT_EQ(HeardMessages(), (std::vector<VHeardMessage>{{"Quorvane_recheck_for_updates", 0, 0},
                                                           {"Ostrolux_recheck_for_updates", 0, 0}}));
    const std::vector<std::string> folders = BackupFolders();
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(FilesBelow(folders[0]), std::vector<std::string>{"Kestrune.exe"});
}

TEST_F(UpdaterInstall, AZipPackageIsUnpackedInPlaceWithProgressAndGoes)
{
    Root.WriteFile("install/readme.txt", "old readme");
    Root.WriteFile("install/pkg.zip", "an old package");
    // "docs/" is a folder entry, and 0100755 is a regular file's st_mode with permissions 0755.
    const std::string zip = MakeZip({{"readme.txt", "new readme"},
                                     {"docs/", ""},
                                     {"docs/deep/guide.txt", std::string(100000, 'g')},
                                     {"tool.sh", "#!/bin/sh\n", 0100755}});
    Run(Describe({Served(L"pkg.zip", zip)}));
    ASSERT_EQ(Engine->GetState(), VUpdaterState::Complete) << Detail();
    // The package is unpacked and then removed; the old pkg.zip goes to the backup and is not left
    // in the product folder.
    EXPECT_EQ(FilesBelow(Root.PathOf("install")),
              (std::vector<std::string>{"docs/deep/guide.txt", "readme.txt", "tool.sh"}));
    EXPECT_EQ(Root.ReadFile("install/readme.txt"), "new readme");
    EXPECT_EQ(Root.ReadFile("install/docs/deep/guide.txt"), std::string(100000, 'g'));
    EXPECT_EQ(ModeOf(Root.PathOf("install/tool.sh")), 0755u);
    EXPECT_EQ(ModeOf(Root.PathOf("install/readme.txt")), 0644u);

    // The progress of the archive ran up to 100 of 100 before the install's end.
    const auto full = std::find(Progress.begin(), Progress.end(), std::make_pair(int64_t{100}, int64_t{100}));
    ASSERT_NE(full, Progress.end());
    EXPECT_TRUE(std::any_of(Progress.begin(), full,
                            [](const auto& p) { return p.second == 100 && p.first > 0 && p.first < 100; }));
    EXPECT_NE(std::find(Details.begin(), Details.end(), L"Installing compressed file 'pkg.zip'..."),
              Details.end());

    const std::vector<std::string> folders = BackupFolders();
    ASSERT_EQ(folders.size(), 1u);
    // The backup holds the old package and the readme that the package overwrote.
    EXPECT_EQ(FilesBelow(folders[0]), (std::vector<std::string>{"pkg.zip", "readme.txt"}));
}

// An update may list a file twice, itself and as an entry of a package: each change is planned, the
// last one written stays, and at every step the install's journal is one that the next start reads,
// to undo or finish the install when it is killed there (InstallRecoveryTest).
TEST_F(UpdaterInstall, AFileListedTwiceIsInstalledWithAJournalThatReadsAtEveryStep)
{
    Root.WriteFile("install/a.txt", "old a");
    Root.WriteFile("install/pkg.zip", "an old package");
    const std::string journals = Root.PathOf("program/updatejournal");
    std::vector<std::string> unread;
    std::set<VJournalState> states;
    // At every checkpoint, each journal file present is parsed as the next start would parse it.
    // Any that fails is recorded with the checkpoint's name, and the states of the ones that parse
    // are collected.
    SetInstallCheckpoint(
        [&](std::string_view point)
        {
            std::error_code error;
            for (const auto& entry : std::filesystem::directory_iterator(journals, error))
            {
                if (!IsJournalName(entry.path().filename().string()))
                    continue;
                VInstallJournal journal;
                std::string reason;
                if (ParseJournal(ReadAll(entry.path().string()), journal, reason))
                    states.insert(journal.State);
                else
                    unread.push_back(std::string(point) + ": " + reason);
            }
        });
    Run(Describe(
        {Served(L"a.txt", "new a"), Served(L"pkg.zip", MakeZip({{"a.txt", "a from the package"}}))}));
    SetInstallCheckpoint(nullptr);
    ASSERT_EQ(Engine->GetState(), VUpdaterState::Complete) << Detail();
    EXPECT_EQ(unread, std::vector<std::string>());
    // Three different journal states were seen over the run.
    EXPECT_EQ(states.size(), 3u) << "planned, staged and committed";
    EXPECT_EQ(FilesBelow(Root.PathOf("install")), std::vector<std::string>{"a.txt"});
    // The package comes after the plain a.txt, so its a.txt is the one that stays.
    EXPECT_EQ(Root.ReadFile("install/a.txt"), "a from the package");
    const std::vector<std::string> folders = BackupFolders();
    ASSERT_EQ(folders.size(), 1u);
    const std::string backup = folders[0].substr(Root.Path().size() + 1);
    // The backup keeps the a.txt from before the update and not the first new one.
    EXPECT_EQ(Root.ReadFile(backup + "/a.txt"), "old a");
    EXPECT_EQ(Root.ReadFile(backup + "/pkg.zip"), "an old package");
}

TEST_F(UpdaterInstall, AHostilePackageChangesNothing)
{
    const std::string outside = Root.PathOf("evil.txt");
    // The cases try to escape the folder by "..", by ".." after a folder, by an absolute path, and
    // through a link entry (0120777 is a symbolic link's st_mode).
    const std::vector<VZipFixtureEntry> cases[] = {
        {{"readme.txt", "new"}, {"../evil.txt", "evil"}},
        {{"readme.txt", "new"}, {"docs/../../evil.txt", "evil"}},
        {{"readme.txt", "new"}, {outside, "evil"}},
        {{"readme.txt", "new"}, {"docs/link", outside, 0120777}},
    };
    for (const auto& entries : cases)
    {
        SCOPED_TRACE(entries[1].Name);
        ForgetBackups();
        Root.WriteFile("install/readme.txt", "old");
        Root.WriteFile("install/Ostrolux.exe", "old program");
        const auto before = Snapshot(Root.PathOf("install"));
        // A good program first: it is not installed either.
        Run(Describe({Served(L"Ostrolux.exe", "new program"), Served(L"pkg.zip", MakeZip(entries))}));
        EXPECT_EQ(Engine->GetState(), VUpdaterState::Error);
        EXPECT_EQ(Detail(), NotInstalled(L"pkg.zip"));
        EXPECT_EQ(Snapshot(Root.PathOf("install")), before);
        EXPECT_FALSE(std::filesystem::exists(outside));
        // A backup folder may have been made, but nothing is copied into it.
        for (const std::string& folder : BackupFolders())
            EXPECT_TRUE(FilesBelow(folder).empty());
        EXPECT_NE(LogText().find(L"Refusing the archive "), std::wstring::npos);
        Engine.reset();
    }
    // A refused archive shows no error box in any case.
    EXPECT_TRUE(Boxes.Calls().empty());
}

TEST_F(UpdaterInstall, AnInstallerIsWrittenAndStarted)
{
    const std::string marker = Root.PathOf("installer-ran");
    // The script leaves a marker file when it runs, so the test can see that it was started.
    const std::string installer = "#!/bin/sh\ntouch '" + marker + "'\n";
    VDescription description = Describe({Served(L"OstroluxSetup.exe", installer)});
    description.InstallOnly = true;
    description.ProductName = L"Ostrolux Setup";
    Run(description);
    ASSERT_EQ(Engine->GetState(), VUpdaterState::Complete) << Detail();
    EXPECT_NE(std::find(Details.begin(), Details.end(), L"Running the Quorvane installer..."), Details.end());
    EXPECT_EQ(ModeOf(Root.PathOf("install/OstroluxSetup.exe")), 0755u);
    // The installer may run after the engine reports Complete, so the marker is waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(marker); }, 10000));

    // An installer that cannot be started is reported.
    Engine.reset();
    ForgetBackups();
    // The fake starter fails whenever elevation is asked for; the starter in place before is put
    // back after the run.
    const VProgramStarter before = SetProgramStarter(
        [](const std::wstring&, const std::vector<std::wstring>&, bool elevate) { return !elevate; });
    Run(description);
    SetProgramStarter(before);
    EXPECT_EQ(Engine->GetState(), VUpdaterState::Error);
    EXPECT_EQ(Detail(), NotInstalled(L"OstroluxSetup.exe"));
}

TEST_F(UpdaterInstall, OverPlainHttpNoFileComesWithoutADigest)
{
    Root.WriteFile("install/run.sh", "old script");
    chmod(Root.PathOf("install/run.sh").c_str(), 0755);
    Root.WriteFile("install/Ostrolux.exe", "old program");
    struct VCase
    {
        const char* Name;
        VDescribedFile File;
        bool Installer = false;
        bool Updater = false;
    };
    // Every file is served without a digest; the server is plain HTTP, so each kind must be
    // refused.
    const VCase cases[] = {
        {"a program", Served(L"tool.exe", "MZ program", false)},
        {"a file that replaces a program", Served(L"run.sh", "new script", false)},
        {"a help file", Served(L"help/manual.chm", "help", false)},
        {"a shared library", Served(L"libmaps.so",
                                    "\x7f"
                                    "ELF",
                                    false)},
        {"an installer", Served(L"OstroluxSetup.exe", "#!/bin/sh\n", false), true},
        {"the updater", Served(L"Kestrune.exe", "#!/bin/sh\n", false), false, true},
        {"a package", Served(L"pkg.zip", MakeZip({{"docs/readme.txt", "x"}}), false)},
    };
    const auto before = Snapshot(Root.PathOf("install"));
    for (const VCase& c : cases)
    {
        SCOPED_TRACE(c.Name);
        ForgetBackups();
        // A good file first: it is not installed either.
        VDescription description = Describe({Served(L"Ostrolux.exe", "new program"), c.File});
        // An installer or updater update is run with its one file alone, so the good file is
        // dropped.
        if (c.Installer || c.Updater)
            description.Files.erase(description.Files.begin());
        description.InstallOnly = c.Installer;
        description.UpdaterOnly = c.Updater;
        if (c.Updater)
            description.InstallFolder = Root.WidePathOf("program");
        Run(description);
        EXPECT_EQ(Engine->GetState(), VUpdaterState::Error);
        // The message names the refused file by its last path component.
        EXPECT_EQ(Detail(), NotInstalled(std::filesystem::path(c.File.Path).filename().wstring()));
        EXPECT_NE(LogText().find(L"downloaded over plain HTTP without a SHA-256"), std::wstring::npos);
        // Nothing is installed in any case, so the one snapshot taken before the loop holds for
        // all of them.
        EXPECT_EQ(Snapshot(Root.PathOf("install")), before);
        Engine.reset();
    }
    // The updater case is refused too, so the old updater is still in place.
    EXPECT_EQ(Root.ReadFile("program/Kestrune.exe"), "old updater");

    // With its digest, the help file comes.
    ForgetBackups();
    // The same plain server with the digest given (the default of Served) installs the help file.
    Run(Describe({Served(L"help/manual.chm", "help")}));
    EXPECT_EQ(Engine->GetState(), VUpdaterState::Complete) << Detail();
    EXPECT_EQ(Root.ReadFile("install/help/manual.chm"), "help");
}

TEST_F(UpdaterInstall, NothingIsWrittenThroughALinkInTheProductFolder)
{
    // "sub" leads out of the product folder.
    std::filesystem::create_directories(Root.PathOf("outside"));
    // A relative link target is resolved from install/, so "../outside" leads to the sibling
    // folder.
    std::filesystem::create_directory_symlink("../outside", Root.PathOf("install/sub"));
    Root.WriteFile("install/Ostrolux.exe", "old program");
    Root.WriteFile("outside/target.txt", "outside");
    std::filesystem::create_symlink("../outside/target.txt", Root.PathOf("install/linked.txt"));
    const auto before = Snapshot(Root.PathOf("install"));
    const auto outside = Snapshot(Root.PathOf("outside"));
    // Writes through a folder link, through a link one level up, onto a file link, and the same
    // three through package entries.
    const VDescribedFile cases[] = {
        Served(L"sub/x.txt", "evil"),
        Served(L"sub/deeper/x.txt", "evil"),
        Served(L"linked.txt", "evil"),
        Served(L"pkg.zip", MakeZip({{"sub/x.txt", "evil"}})),
        Served(L"pkg.zip", MakeZip({{"sub/", ""}})),
        Served(L"pkg.zip", MakeZip({{"linked.txt", "evil"}})),
    };
    for (const VDescribedFile& file : cases)
    {
        SCOPED_TRACE(Ostrolux::WideToUtf8(file.Path));
        ForgetBackups();
        Run(Describe({Served(L"Ostrolux.exe", "new program"), file}));
        EXPECT_EQ(Engine->GetState(), VUpdaterState::Error);
        EXPECT_EQ(Detail(), NotInstalled(std::filesystem::path(file.Path).filename().wstring()));
        EXPECT_NE(LogText().find(L"is a link."), std::wstring::npos);
        EXPECT_EQ(Snapshot(Root.PathOf("install")), before);
        EXPECT_EQ(Snapshot(Root.PathOf("outside")), outside);
        Engine.reset();
    }
}

TEST_F(UpdaterInstall, AFailureWhilePuttingFilesInPlaceRenamesBackWhatWasReplaced)
{
    // The second file's target turns into a folder while the files are written: the updater, put in
    // place first, and the set-aside file left from before are renamed back.
    Root.WriteFile("program/Kestrune.exe_", "left from before");
    Root.WriteFile("program/helper.dat", "old helper");
    // Taken before the run, so the folder can be compared after the rollback.
    const auto before = Snapshot(Root.PathOf("program"));
    VDescription description =
        Describe({Served(L"Kestrune.exe", "#!/bin/sh\necho new\n"), Served(L"helper.dat", "new helper")});
    description.InstallFolder = Root.WidePathOf("program");
    description.ProductName = L"Kestrune";
    description.UpdaterOnly = true;
    // When helper.dat's turn comes, it is replaced by a folder that holds an entry, so putting the
    // new file in its place fails with "Is a directory".
    OnDetail = [this](const std::wstring& detail)
    {
        if (detail == L"Installing 'helper.dat'...")
        {
            std::filesystem::remove(Root.PathOf("program/helper.dat"));
            std::filesystem::create_directories(Root.PathOf("program/helper.dat/in"));
        }
    };
    Run(description);
    EXPECT_EQ(Engine->GetState(), VUpdaterState::Error);
    EXPECT_EQ(Detail(), NotInstalled(L"helper.dat"));
    EXPECT_NE(LogText().find(L"Putting the product folder back as it was."), std::wstring::npos);
    ASSERT_EQ(Boxes.Calls().size(), 1u);
    EXPECT_NE(Boxes.Calls()[0].PlainText().find(L"Is a directory"), std::wstring::npos);
    // A failed self-update broadcasts no recheck.
    EXPECT_TRUE(HeardMessages().empty());

    // What the test itself did aside, the folder is as it was, the backup copies included.
    std::filesystem::remove_all(Root.PathOf("program/helper.dat"));
    Root.WriteFile("program/helper.dat", "old helper");
    auto after = Snapshot(Root.PathOf("program"));
    // The backup and journal entries were made by the install; the log grows on every run, so it
    // is left out of both sides.
    std::erase_if(
        after, [](const auto& entry)
        { return entry.first.rfind("updatebackup", 0) == 0 || entry.first.rfind("updatejournal", 0) == 0; });
    std::erase_if(after, [](const auto& entry) { return entry.first.rfind("kestrune-log", 0) == 0; });
    auto expected = before;
    std::erase_if(expected, [](const auto& entry) { return entry.first.rfind("kestrune-log", 0) == 0; });
    EXPECT_EQ(after, expected);
    const std::vector<std::string> folders = BackupFolders();
    ASSERT_EQ(folders.size(), 1u);
    // The updater is the only file copied to the backup before the failure.
    EXPECT_EQ(FilesBelow(folders[0]), std::vector<std::string>{"Kestrune.exe"});
}

// A file whose old copy kept aside in the product folder is lost cannot be put back: it is named, with
// the folder of its backup copy, once, also when the update changes it twice (itself and from a package).
TEST_F(UpdaterInstall, WhatCannotBePutBackIsNamedOnceWithTheFolderOfItsCopy)
{
    struct VCase
    {
        const char* What;
        std::vector<VDescribedFile> Files;
        // What the lost copy of a.txt kept aside holds.
        std::string Lost;
    };
    // When a.txt is changed twice, the copy kept aside that goes missing is the first new a.txt
    // and not the old one.
    const VCase cases[] = {
        {"a file changed once", {Served(L"a.txt", "new a"), Served(L"b.txt", "new b")}, "old a"},
        {"a file changed twice",
         {Served(L"a.txt", "new a"), Served(L"pkg.zip", MakeZip({{"a.txt", "a from the package"}})),
          Served(L"b.txt", "new b")},
         "new a"},
    };
    for (const VCase& c : cases)
    {
        SCOPED_TRACE(c.What);
        ForgetBackups();
        Root.WriteFile("install/a.txt", "old a");
        // remove_all, because an earlier case left b.txt as a folder.
        std::filesystem::remove_all(Root.PathOf("install/b.txt"));
        Root.WriteFile("install/b.txt", "old b");
        OnDetail = [this](const std::wstring& detail)
        {
            if (detail == L"Installing 'b.txt'...")
            {
                std::filesystem::remove(Root.PathOf("install/b.txt"));
                std::filesystem::create_directories(Root.PathOf("install/b.txt/in"));
            }
        };
        // While the error is shown, that old copy of a.txt kept aside in the product folder goes.
        const Ostrolux::VMessageDialogFunction before = Ostrolux::SetMessageDialogFunction(
            [&](QWidget*, const Ostrolux::VMarkupText&, uint32_t, const std::wstring&, bool*)
            {
                for (const auto& entry : std::filesystem::directory_iterator(Root.PathOf("install")))
                    if (entry.path().filename().string().rfind(".old.a.txt.", 0) == 0 &&
                        ReadAll(entry.path().string()) == c.Lost)
                        std::filesystem::remove(entry.path());
                return Ostrolux::IDOK;
            });
        Run(Describe(c.Files));
        Ostrolux::SetMessageDialogFunction(before);
        EXPECT_EQ(Engine->GetState(), VUpdaterState::Error);
        const std::vector<std::string> folders = BackupFolders();
        ASSERT_EQ(folders.size(), 1u);
        // a.txt is named once, with the backup folder that holds its copy.
        EXPECT_EQ(Detail(),
                  L"The file 'b.txt' was not able to be installed. These files could not be put back: '" +
                      Root.WidePathOf("install/a.txt") + L"'. Their copies are in '" +
                      Ostrolux::Utf8ToWide(folders[0]) + L"/'.");
        // In both cases the backup keeps the a.txt from before the update.
        EXPECT_EQ(Root.ReadFile(folders[0].substr(Root.Path().size() + 1) + "/a.txt"), "old a");
        Engine.reset();
    }
}

TEST_F(UpdaterInstall, AnInterruptedInstallIsUndoneFirstAndWhatCannotBePutBackIsShown)
{
    Root.WriteFile("install/a.txt", "old a");
    Root.WriteFile("install/b.txt", "old b");
    // An install of the two files, killed after it put both in place; the old a.txt kept aside is
    // lost since.
    const VProgramResult killed = RunInChildProcess(
        [this]
        {
            SetInstallCheckpoint(
                [count = 0](std::string_view point) mutable
                {
                    // The second "renamed" checkpoint is reached after both files are in place;
                    // the counter lives in the mutable lambda.
                    if (point == "renamed" && ++count == 2)
                        raise(SIGKILL);
                });
            VInstallTransaction install(Root.WidePathOf("install"));
            for (const char* name : {"install/a.txt", "install/b.txt"})
                install.PlanFile(Root.WidePathOf(name), false);
            // "/first/backup/" is the backup folder recorded in the journal, and the recovery
            // message repeats it.
            install.Begin(Root.WidePathOf("program/updatejournal"), L"/first/backup/");
            for (const char* name : {"install/a.txt", "install/b.txt"})
            {
                const auto file = install.Create(Root.WidePathOf(name));
                file->Write("half", 4);
                file->Finish(0644, Ostrolux::VDateTime::NowUtc());
                install.Stage(*file, Root.WidePathOf(name));
            }
            std::wstring failed;
            int error = 0;
            install.Commit(failed, error);
            return std::string("not killed");
        });
    // The child must die by SIGKILL; "not killed" in its output means the checkpoint never fired.
    ASSERT_EQ(killed.Signal, SIGKILL) << killed.Output;
    // The copy of a.txt kept aside is removed, so recovery cannot put a.txt back.
    for (const auto& entry : std::filesystem::directory_iterator(Root.PathOf("install")))
        if (entry.path().filename().string().rfind(".old.a.txt.", 0) == 0)
            std::filesystem::remove(entry.path());

    // The next install undoes it (b.txt is put back), tells what it could not put back, and goes on.
    Run(Describe({Served(L"a.txt", "new a"), Served(L"b.txt", "new b")}));
    ASSERT_EQ(Engine->GetState(), VUpdaterState::Complete) << Detail();
    ASSERT_EQ(Boxes.Calls().size(), 1u);
    EXPECT_EQ(Boxes.Calls()[0].Caption, L"Quorvane Update");
    EXPECT_EQ(Boxes.Calls()[0].Markup(),
              L"[heading]An interrupted update of '" + Root.WidePathOf("install") +
                  L"' could not be undone completely[/][br/]These files could not be "
                  L"put back: '" +
                  Root.WidePathOf("install/a.txt") + L"'. Their copies are in '/first/backup/'.");
    EXPECT_EQ(FilesBelow(Root.PathOf("install")), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(Root.ReadFile("install/a.txt"), "new a");
    const std::vector<std::string> folders = BackupFolders();
    ASSERT_EQ(folders.size(), 1u);
    const std::string backup = folders[0].substr(Root.Path().size() + 1);
    EXPECT_EQ(Root.ReadFile(backup + "/b.txt"), "old b")
        << "backed up as it was before the interrupted install";
    // a.txt could not be put back, so the new backup holds the "half" content left by the killed
    // install.
    EXPECT_EQ(Root.ReadFile(backup + "/a.txt"), "half");
    EXPECT_NE(
        LogText().find(L"Recovering the interrupted install into '" + Root.WidePathOf("install") + L"'"),
        std::wstring::npos);
    // Recovery and the new install both finish, and neither leaves a journal behind.
    EXPECT_TRUE(std::filesystem::is_empty(Root.PathOf("program/updatejournal")));
}

TEST_F(UpdaterInstall, NoInstallGoesIntoAFolderThatAnotherInstallIsChanging)
{
    Root.WriteFile("install/a.txt", "old a");
    // Another install holds its journal of the folder.
    VInstallJournal other;
    // A journal for the same folder, as another install would hold it, written before the run.
    other.Folder = Ostrolux::WideToUtf8(Root.WidePathOf("install"));
    other.MadeFolder = true;
    other.BackupFolder = "/other/";
    VJournalFile journal;
    // Write returns 0 when the journal was written.
    ASSERT_EQ(journal.Write(Root.WidePathOf("program/updatejournal"), other), 0);
    Run(Describe({Served(L"a.txt", "new a")}));
    EXPECT_EQ(Engine->GetState(), VUpdaterState::Error);
    EXPECT_EQ(Detail(), L"Another install into '" + Root.WidePathOf("install") + L"' is running.");
    EXPECT_EQ(Root.ReadFile("install/a.txt"), "old a");
}

TEST_F(UpdaterInstall, WhileTheProductRunsTheUserIsAskedToCloseIt)
{
    std::string lockPath;
    ASSERT_EQ(Platform::GetLockFilePath(Platform::OstroluxRunningName, lockPath), 0);
    const VLockHolder ostrolux(lockPath);
    ASSERT_TRUE(ostrolux.Holds);
    Root.WriteFile("install/a.txt", "old");
    // OK while the product still runs asks again; Cancel then ends the install in an error that
    // can be retried.
    Boxes.QueueAnswers({Ostrolux::IDOK, Ostrolux::IDCANCEL});
    Run(Describe({Served(L"a.txt", "new")}));
    EXPECT_EQ(Engine->GetState(), VUpdaterState::Error);
    EXPECT_EQ(Detail(), L"Cannot apply updates while Ostrolux is running, user cancelled.");
    EXPECT_TRUE(Engine->CanRetry());
    ASSERT_EQ(Boxes.Calls().size(), 2u);
    for (const VMessageBoxCall& call : Boxes.Calls())
    {
        EXPECT_EQ(call.Caption, L"Attention");
        EXPECT_EQ(call.Markup(), L"Ostrolux cannot be updated while it is running.[br/]Please close Ostrolux "
                                 L"and click OK to continue.");
        EXPECT_EQ(call.Flags,
                  Ostrolux::MB_OKCANCEL | Ostrolux::MB_ICONEXCLAMATION | Ostrolux::MB_SETFOREGROUND);
    }
    EXPECT_EQ(Root.ReadFile("install/a.txt"), "old");
    EXPECT_TRUE(BackupFolders().empty());
    // Still held by the product.
    EXPECT_EQ(Platform::ProbeInstanceLock(Platform::OstroluxRunningName), Platform::VLockProbe::Held);
}

TEST_F(UpdaterInstall, AnUpdaterUpdateBesideQuorvaneWaitsUntilItIsClosed)
{
    std::string lockPath;
    ASSERT_EQ(Platform::GetLockFilePath(Platform::QuorvaneRunningName, lockPath), 0);
    // Held through a pointer so the dialog can release it, as the user closing Quorvane would.
    auto quorvane = std::make_unique<VLockHolder>(lockPath);
    ASSERT_TRUE(quorvane->Holds);
    Root.WriteFile("program/Quorvane.exe", "quorvane");
    // The user closes Quorvane and answers OK.
    std::vector<std::wstring> asked;
    const Ostrolux::VMessageDialogFunction before = Ostrolux::SetMessageDialogFunction(
        [&](QWidget*, const Ostrolux::VMarkupText& text, uint32_t, const std::wstring& caption, bool*)
        {
            asked.push_back(caption + L": " + text.GetMarkup());
            quorvane.reset();
            return Ostrolux::IDOK;
        });
    VDescription description = Describe({Served(L"Kestrune.exe", "#!/bin/sh\n")});
    description.InstallFolder = Root.WidePathOf("program");
    description.ProductName = L"Kestrune";
    description.UpdaterOnly = true;
    Run(description);
    Ostrolux::SetMessageDialogFunction(before);
    EXPECT_EQ(Engine->GetState(), VUpdaterState::Complete) << Detail();
    // Exactly one prompt: after OK the lock is free and the install goes on.
    EXPECT_EQ(asked,
              std::vector<std::wstring>{L"Attention: Quorvane cannot be updated while it is "
                                        L"running.[br/]Please close Quorvane and click OK to continue."});
    EXPECT_NE(LogText().find(L"Quorvane is running, prompting user to close."), std::wstring::npos);
}

TEST_F(UpdaterInstall, AWriteThatFailsLeavesTheOldFiles)
{
    Root.WriteFile("install/big.dat", "old");
    Root.WriteFile("install/Ostrolux.exe", "old program");
    const auto folder = Snapshot(Root.PathOf("install"));
    // With AutoContinue off, the test itself calls OnContinue, so it can choose when the install
    // step runs.
    AutoContinue = false;
    VDescriptionWriter writer(
        Describe({Served(L"Ostrolux.exe", "new program"), Served(L"new/small.txt", "small"),
                  Served(L"big.dat", std::string(20000, 'b'))}));
    MakeEngine();
    Engine->Start();
    // Each file downloaded asks for the next step; the third one's is the install.
    for (int downloaded = 1; downloaded <= 3; ++downloaded)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return ContinueRequests == downloaded; }, 30000)) << Detail();
        // The first two requests go on to the next download; the third, which starts the install,
        // is kept for later.
        if (downloaded < 3)
            Engine->OnContinue();
    }

    // Files of this process may not grow beyond 10000 bytes while the download is installed.
    rlimit before = {};
    getrlimit(RLIMIT_FSIZE, &before);
    // SIGXFSZ is ignored, so a write past the limit fails with an error instead of killing the
    // process.
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    // The soft limit drops to 10000 bytes and the hard limit stays; big.dat is 20000 bytes, so its
    // write fails.
    const rlimit small = {10000, before.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The install runs within this call, so the limit is lifted and the signal handler restored
    // right after it.
    Engine->OnContinue();
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, handler);

    EXPECT_EQ(Engine->GetState(), VUpdaterState::Error);
    EXPECT_EQ(Detail(), NotInstalled(L"big.dat"));
    // Ostrolux.exe, which came before big.dat, is put back as well.
    EXPECT_EQ(Snapshot(Root.PathOf("install")), folder);
    ASSERT_EQ(Boxes.Calls().size(), 1u);
    EXPECT_EQ(Boxes.Calls()[0].Caption, L"Quorvane Update");
    EXPECT_EQ(Boxes.Calls()[0].Flags, Ostrolux::MB_ICONERROR | Ostrolux::MB_SETFOREGROUND);
    const std::wstring text = Boxes.Calls()[0].PlainText();
    EXPECT_NE(text.find(L"There was an error updating the file 'big.dat'"), std::wstring::npos) << text;
    // "File too large" is the system's text for the failed write.
    EXPECT_NE(text.find(L"File too large"), std::wstring::npos) << text;
    // The box's markup carries a mail link for support.
    EXPECT_NE(Boxes.Calls()[0].Markup().find(L"[link=\"mailto:support@quorvane.example\"]"),
              std::wstring::npos);

    // A retry installs it (in the next second: its backup folder is a new one).
    QTest::qWait(1100);
    // The limit is gone, and the retry completes within the call, installing all three files.
    Engine->Retry();
    EXPECT_EQ(Engine->GetState(), VUpdaterState::Complete) << Detail();
    EXPECT_EQ(Root.ReadFile("install/big.dat"), std::string(20000, 'b'));
    EXPECT_EQ(Root.ReadFile("install/Ostrolux.exe"), "new program");
    EXPECT_EQ(FilesBelow(Root.PathOf("install")),
              (std::vector<std::string>{"Ostrolux.exe", "big.dat", "new/small.txt"}));
}

} // namespace
