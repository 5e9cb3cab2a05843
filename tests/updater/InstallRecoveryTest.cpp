// An install killed at any point (SIGKILL at every step of the install, of its own rollback and of a
// recovery, each in a child process of its own) is undone or finished by the next start: the product
// folder is then exactly as before (or exactly the new version once committed), with the same modes and
// nothing else, and a second recovery changes nothing. Journals that cannot be trusted are refused
// without a change; leftovers that no journal lists stay; the staged program recovers at its start.
#include "updater/InstallRecovery.h"

#include "foundation/files/FileSystem.h"
#include "foundation/text/Encoding.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScopedVariable.h"
#include "tests/support/TempFolder.h"
#include "tests/updater/SilentCheckFixture.h"
#include "updater/FileDescriptors.h"
#include "updater/InstallCheckpoint.h"
#include "updater/InstallFiles.h"
#include "updater/InstallJournal.h"
#include "updater/InstallTransaction.h"
#include "updater/LogFile.h"
#include "updater/Utilities.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace
{

using namespace Ostrolux::Test;
using Ostrolux::Utf8ToWide;

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::string& bytes, mode_t mode)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    chmod(path.c_str(), mode);
}

// Every entry below the folder (links not followed): its kind and mode, and the bytes of a file (its
// size and a hash when it is large) or the target of a link.
using VSnapshot = std::map<std::string, std::string>;
VSnapshot Snapshot(const std::string& folder)
{
    VSnapshot entries;
    if (!std::filesystem::exists(folder))
        return entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    {
        struct stat status = {};
        lstat(entry.path().c_str(), &status);
        char mode[16];
        std::snprintf(mode, sizeof mode, "%04o ", status.st_mode & 07777);
        std::string text = mode;
        if (S_ISLNK(status.st_mode))
            text = "link " + std::filesystem::read_symlink(entry.path()).string();
        else if (S_ISDIR(status.st_mode))
            text = "folder " + text;
        else
        {
            const std::string bytes = ReadAll(entry.path().string());
            text = "file " + text +
                   (bytes.size() <= 256 ? bytes
                                        : std::to_string(bytes.size()) + " bytes #" +
                                              std::to_string(std::hash<std::string>()(bytes)));
        }
        entries[std::filesystem::relative(entry.path(), folder).string()] = text;
    }
    return entries;
}

class InstallRecovery : public testing::Test
{
protected:
    void SetUp() override
    {
        Mask = umask(022);
        std::filesystem::create_directories(Root.PathOf("program"));
        SetProgramPath(Root.WidePathOf("program/Kestrune.exe"));
        MakeProduct();
    }
    void TearDown() override
    {
        SetInstallCheckpoint(nullptr);
        SetProgramPath(std::wstring());
        umask(Mask);
    }

    std::string Product() const { return Root.PathOf("product"); }
    std::wstring Target(const std::string& name) const { return Utf8ToWide(Product() + "/" + name); }
    std::string Journals() const { return Root.PathOf("program/updatejournal"); }
    std::string Backups() const { return Root.PathOf("program/updatebackup/now"); }

    // The files of the installed product that the update displaces, and so backs up; the help file
    // is copied in two pieces.
    static const std::map<std::string, std::string>& Originals()
    {
        static const std::map<std::string, std::string> originals = {
            {"Ostrolux.exe", "old program"},
            {"help/Ostrolux.chm", "old help" + std::string(VReplacingFile::CopyBufferSize, 'h')},
            {"old.zip", "old package"},
            {"Kestrune.exe", "old updater"}};
        return originals;
    }
    // The installed product; the two hidden files are leftovers of an install by an earlier version.
    void MakeProduct() const
    {
        std::filesystem::remove_all(Product());
        std::filesystem::remove_all(Journals());
        std::filesystem::remove_all(Backups());
        WriteAll(Product() + "/Ostrolux.exe", Originals().at("Ostrolux.exe"), 0755);
        WriteAll(Product() + "/help/Ostrolux.chm", Originals().at("help/Ostrolux.chm"), 0640);
        WriteAll(Product() + "/old.zip", Originals().at("old.zip"), 0644);
        WriteAll(Product() + "/Kestrune.exe", Originals().at("Kestrune.exe"), 0755);
        WriteAll(Product() + "/Kestrune.exe_", "updater before that", 0700);
        WriteAll(Product() + "/readme.txt", "not in the update", 0644);
        WriteAll(Product() + "/.old.Ostrolux.exe.Lefto1", "left by an earlier version", 0644);
        WriteAll(Product() + "/.Ostrolux.exe.Lefto2", "left by an earlier version", 0600);
    }
    // What is wrong below the backup folder, empty when nothing is: a file under the name of an original
    // that is not the whole original, the user's alone; with onlyOriginals, any other file.
    std::string BackupFaults(bool onlyOriginals) const
    {
        std::string faults;
        if (!std::filesystem::exists(Backups()))
            return faults;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(Backups()))
        {
            if (entry.is_directory())
                continue;
            const std::string name = std::filesystem::relative(entry.path(), Backups()).string();
            const auto original = Originals().find(name);
            const std::string bytes = ReadAll(entry.path().string());
            struct stat status = {};
            lstat(entry.path().c_str(), &status);
            if (original == Originals().end())
                faults += onlyOriginals ? "'" + name + "' is left; " : "";
            else if (bytes != original->second || !S_ISREG(status.st_mode) ||
                     (status.st_mode & 07777) != 0600)
                faults += "'" + name + "' holds " + std::to_string(bytes.size()) + " of " +
                          std::to_string(original->second.size()) + " bytes; ";
        }
        return faults;
    }
    // The product as the update leaves it.
    VSnapshot UpdatedProduct() const
    {
        VSnapshot expected = Before;
        expected["Ostrolux.exe"] = "file 0755 new program";
        expected["help/Ostrolux.chm"] = "file 0640 new help";
        expected["maps"] = "folder 0755 ";
        expected["maps/world"] = "folder 0755 ";
        expected["maps/world/coast.txt"] = "file 0644 new coast";
        expected.erase("old.zip");
        expected["Kestrune.exe"] = "file 0755 new updater";
        expected["Kestrune.exe_"] = "file 0755 old updater";
        for (const auto& [name, bytes] : Again)
        {
            if (bytes.empty())
                expected.erase(name);
            else
                expected[name] = (name.ends_with(".exe") ? "file 0755 " : "file 0644 ") + bytes;
        }
        return expected;
    }

    static void Check(bool done, const char* what)
    {
        if (!done)
            throw std::runtime_error(what);
    }
    // The install as the engine makes it, up to every file in place: a replaced program, a replaced
    // file in a folder, a new file two new folders deep, a removed archive, and the running updater
    // set aside (a set-aside file from before is there); then the changes Again. Each file that a
    // change displaces is backed up before the new one is written, the archive first.
    void PutInPlace(VInstallTransaction& install) const
    {
        VChanges files = {{"Ostrolux.exe", "new program"},
                          {"help/Ostrolux.chm", "new help"},
                          {"maps/world/coast.txt", "new coast"},
                          {"Kestrune.exe", "new updater"}};
        Check(install.PlanFile(Target("Ostrolux.exe"), false) == 0, "plan");
        Check(install.PlanFile(Target("help/Ostrolux.chm"), false) == 0, "plan");
        install.PlanFolder(Target("maps/world"), true);
        Check(install.PlanFile(Target("maps/world/coast.txt"), false) == 0, "plan");
        Check(install.PlanRemoval(Target("old.zip")) == 0, "plan");
        Check(install.PlanFile(Target("Kestrune.exe"), true) == 0, "plan");
        for (const auto& [name, bytes] : Again)
        {
            Check((bytes.empty() ? install.PlanRemoval(Target(name))
                                 : install.PlanFile(Target(name), false)) == 0,
                  "plan");
            if (!bytes.empty())
                files.emplace_back(name, bytes);
        }
        std::filesystem::create_directories(Backups());
        const VDescriptor backups(open(Backups().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        Check(install.Begin(Utf8ToWide(Journals()), Utf8ToWide(Backups() + "/"), backups.Handle).empty(),
              "begin");
        Check(install.BackUp(Target("old.zip")) == 0, "backup");
        for (const auto& [name, bytes] : files)
        {
            const std::wstring target = Target(name);
            Check(!install.IsFile(target) || install.BackUp(target) == 0, "backup");
            Check(install.MakeFolder(Ostrolux::GetPathFolder(target)) == 0, "folder");
            const std::unique_ptr<VReplacingFile> file = install.Create(target);
            Check(file->Write(bytes.data(), bytes.size()) &&
                      file->Finish(install.InstalledMode(target, name.ends_with(".exe")),
                                   Ostrolux::VDateTime(2024, 1, 2, 3, 4, 5, 0)) &&
                      install.Stage(*file, target),
                  "stage");
        }
        std::wstring failed;
        int error = 0;
        Check(install.Commit(failed, error), "commit");
    }
    // The whole install. rollBack: undone after every file is in place, as when an installer cannot
    // be started.
    void Install(bool rollBack) const
    {
        VInstallTransaction install(Utf8ToWide(Product()));
        PutInPlace(install);
        if (rollBack)
        {
            Check(install.Rollback().empty(), "rollback");
            return;
        }
        Check(install.MarkCommitted() == 0, "mark");
        install.Finish();
    }

    // The names of the install's steps (VInstallCheckpoint), run here on the product.
    std::vector<std::string> Steps(const std::function<void()>& run) const
    {
        std::vector<std::string> steps;
        SetInstallCheckpoint([&](std::string_view point) { steps.emplace_back(point); });
        run();
        SetInstallCheckpoint(nullptr);
        return steps;
    }
    // Runs the function in a child process that kills itself with SIGKILL at the step-th step.
    static VProgramResult KillAtStep(size_t step, const std::function<void()>& run)
    {
        return RunInChildProcess(
            [&]
            {
                size_t count = 0;
                SetInstallCheckpoint(
                    [&](std::string_view)
                    {
                        if (++count == step)
                            raise(SIGKILL);
                    });
                run();
                return std::string("ran to its end");
            });
    }
    void Recover() const { RecoverInstalls(Utf8ToWide(Journals()), false); }
    // A fresh process takes the journal up; the product is then as expected and a second recovery
    // changes nothing, and no journal is left.
    void ExpectRecoveredTo(const VSnapshot& expected) const
    {
        EXPECT_EQ(RunInChildProcess(
                      [this]
                      {
                          Recover();
                          return std::string("recovered");
                      })
                      .Output,
                  "recovered");
        EXPECT_EQ(Snapshot(Product()), expected);
        Recover();
        EXPECT_EQ(Snapshot(Product()), expected) << "a second recovery changes nothing";
        EXPECT_EQ(Snapshot(Journals()), VSnapshot());
    }
    static size_t Position(const std::vector<std::string>& steps, const std::string& step, int occurrence)
    {
        for (size_t i = 0; i < steps.size(); ++i)
        {
            if (steps[i] == step && --occurrence == 0)
                return i + 1;
        }
        return 0;
    }

    // Gives the fixture's folder and everything in it to the user (links not followed): to the user
    // that RunAsUnprivilegedUser runs as, and back to root. Only root gives files away: as anyone
    // else, the folder stays this user's, which RunAsUnprivilegedUser then runs as.
    void GiveFolder(uid_t user) const
    {
        if (geteuid() != 0)
            return;
        ASSERT_EQ(lchown(Root.Path().c_str(), user, user), 0);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(Root.Path()))
            ASSERT_EQ(lchown(entry.path().c_str(), user, user), 0) << entry.path();
    }

    // The updater's log as text.
    std::wstring LogText() const
    {
        const std::string bytes = Root.ReadFile("program/kestrune-log.txt");
        return bytes.size() < 2 ? std::wstring() : Ostrolux::FromUtf16Le(bytes.substr(2));
    }

    // Targets that the install changes a second time, after everything else is planned, as for an
    // update whose files and package entries name one target twice (a package's own file is
    // removed): written again, or removed when there are no bytes.
    using VChanges = std::vector<std::pair<std::string, std::string>>;
    VChanges Again;
    // Every kind of second change: the new program replaced, the new help file and the new file in
    // made folders removed, and the removed archive written anew.
    static VChanges ChangedTwice()
    {
        return {{"Ostrolux.exe", "newer program"},
                {"help/Ostrolux.chm", ""},
                {"maps/world/coast.txt", ""},
                {"old.zip", "new package"}};
    }
    VTempFolder Root;
    mode_t Mask = 022;
    VSnapshot Before = [this]
    {
        MakeProduct();
        return Snapshot(Product());
    }();
};

TEST_F(InstallRecovery, AnInstallKilledAtAnyStepIsUndoneOrFinishedAtTheNextStart)
{
    struct VCase
    {
        const char* What;
        VChanges Again;
        // The kill points, in the order the install passes them.
        std::vector<std::string> Steps;
    };
    const VCase cases[] = {
        {"the update",
         {},
         {"folder",                                                           // the journal folder
          "journal-temp", "journal",                                          // planned
          "copied",       "backed-up",                                        // old.zip backed up
          "copied",       "backed-up",                                        // Ostrolux.exe
          "staged",                                                           // ... written
          "folder",                                                           // the help's backup folder
          "copied",       "copied",    "backed-up", "staged",                 // help, in two pieces
          "staged",                                                           // new coast
          "copied",       "backed-up", "staged",                              // Kestrune.exe
          "journal-temp", "journal",                                          // staged
          "aside",        "renamed",   "aside",     "renamed",  "renamed",    // in place
          "aside",        "renamed",   "aside",     "aside",    "renamed",    // ... removed, set aside
          "journal-temp", "journal",                                          // committed
          "finished",     "finished",  "finished",  "finished", "finished"}}, // old copies gone
        // The second change of a target displaces the first one's new file, which is not backed up;
        // the journal gives that file's identity from the staged version on.
        {"the update with targets changed twice",
         ChangedTwice(),
         {"folder",                                                        // the journal folder
          "journal-temp", "journal",                                       // planned
          "copied",       "backed-up",                                     // old.zip backed up
          "copied",       "backed-up", "staged",                           // Ostrolux.exe
          "folder",                                                        // the help's backup folder
          "copied",       "copied",    "backed-up", "staged",              // help, in two pieces
          "staged",                                                        // new coast
          "copied",       "backed-up", "staged",                           // Kestrune.exe
          "staged",       "staged",                                        // newer program, new package
          "journal-temp", "journal",                                       // staged
          "aside",        "renamed",   "aside",     "renamed",  "renamed", // in place
          "aside",        "renamed",   "aside",     "aside",    "renamed", // ... removed, set aside
          "aside",        "renamed",                                       // newer program
          "aside",        "renamed",   "aside",     "renamed",             // new help and coast removed
          "renamed",                                                       // new package
          "journal-temp", "journal",                                       // committed
          "finished",     "finished",  "finished",  "finished", "finished",
          "finished",     "finished",  "finished",  "finished"}},
    };
    for (const VCase& c : cases)
    {
        SCOPED_TRACE(c.What);
        Again = c.Again;
        MakeProduct();
        const std::vector<std::string> steps = Steps([this] { Install(false); });
        EXPECT_EQ(Snapshot(Product()), UpdatedProduct());
        EXPECT_EQ(steps, c.Steps);
        EXPECT_EQ(BackupFaults(true), "");
        EXPECT_EQ(Snapshot(Backups()).size(), Originals().size() + 1) << "the help folder";
        const size_t committed = Position(steps, "journal", 3);
        for (size_t step = 1; step <= steps.size(); ++step)
        {
            SCOPED_TRACE("killed after step " + std::to_string(step) + " (" + steps[step - 1] + ")");
            MakeProduct();
            const VProgramResult killed = KillAtStep(step, [this] { Install(false); });
            ASSERT_EQ(killed.Signal, SIGKILL) << killed.Output;
            if (steps[step - 1] == "journal")
            {
                // The journal is in place and the user's alone.
                ASSERT_EQ(Snapshot(Journals()).size(), 1u);
                EXPECT_EQ(Snapshot(Journals()).begin()->second.substr(0, 9), "file 0600");
            }
            // A backup copy's name holds the whole original from the start; the recovery removes what
            // was left unfinished under a temporary name, and keeps the copies.
            EXPECT_EQ(BackupFaults(false), "");
            const size_t copies = Snapshot(Backups()).size();
            ExpectRecoveredTo(step < committed ? Before : UpdatedProduct());
            EXPECT_EQ(BackupFaults(true), "");
            if (steps[step - 1] == "copied")
            {
                EXPECT_LT(Snapshot(Backups()).size(), copies);
            }
        }
    }
    EXPECT_NE(LogText().find(L"Removed the unfinished backup copy " + Utf8ToWide(Backups()) +
                             L"/help/.Ostrolux.chm."),
              std::wstring::npos);
    EXPECT_NE(LogText().find(L"Not every file had been put in place: undoing the install."),
              std::wstring::npos);
    EXPECT_NE(LogText().find(L"Every file had been put in place: finishing the install."),
              std::wstring::npos);
}

TEST_F(InstallRecovery, ARollbackOrARecoveryKilledAtAnyStepIsCompletedAtTheNextStart)
{
    struct VCase
    {
        const char* What;
        // Kills the install (and so leaves a journal to recover); none when 0.
        const char* InstallStep;
        int Occurrence;
        // Then kills the rollback or the recovery at each of its steps.
        std::function<void()> Killed;
        bool Committed;
        VChanges Again;
    };
    const VCase cases[] = {
        {"the install's own rollback", nullptr, 0, [this] { Install(true); }, false, {}},
        {"the recovery of an install killed while putting files in place",
         "renamed",
         3,
         [this] { Recover(); },
         false,
         {}},
        {"the recovery of a committed install", "journal", 3, [this] { Recover(); }, true, {}},
        // The second changes of the targets are undone by the first ones' new files.
        {"the recovery of an install killed while changing targets a second time", "renamed", 7,
         [this] { Recover(); }, false, ChangedTwice()},
        {"the recovery of a committed install that changed targets twice", "journal", 3,
         [this] { Recover(); }, true, ChangedTwice()},
    };
    for (const VCase& c : cases)
    {
        SCOPED_TRACE(c.What);
        Again = c.Again;
        MakeProduct();
        const std::vector<std::string> installSteps = Steps([this] { Install(false); });
        const size_t installKill = c.InstallStep ? Position(installSteps, c.InstallStep, c.Occurrence) : 0;
        ASSERT_TRUE(c.InstallStep == nullptr || installKill > 0);
        // The steps of the rollback or the recovery, counted on a run of its own.
        MakeProduct();
        if (installKill > 0)
        {
            ASSERT_EQ(KillAtStep(installKill, [this] { Install(false); }).Signal, SIGKILL);
        }
        const std::vector<std::string> steps = Steps(c.Killed);
        const std::string own = c.Committed ? "finished" : "undone";
        const size_t first = c.InstallStep ? 1 : Position(steps, "undone", 1);
        ASSERT_GT(first, 0u);
        EXPECT_EQ(std::count(steps.begin() + static_cast<ptrdiff_t>(first - 1), steps.end(), own),
                  (c.Committed ? 5 : 7) + c.Again.size())
            << "a step for each change (and each made folder)";
        for (size_t step = first; step <= steps.size(); ++step)
        {
            SCOPED_TRACE("killed after step " + std::to_string(step) + " (" + steps[step - 1] + ")");
            MakeProduct();
            if (installKill > 0)
            {
                ASSERT_EQ(KillAtStep(installKill, [this] { Install(false); }).Signal, SIGKILL);
            }
            ASSERT_EQ(KillAtStep(step, c.Killed).Signal, SIGKILL);
            ExpectRecoveredTo(c.Committed ? UpdatedProduct() : Before);
        }
    }
}

TEST_F(InstallRecovery, AJournalThatCannotBeTrustedIsRefusedAndChangesNothing)
{
    // A genuine journal of an install killed after it put two files in place.
    std::vector<std::string> steps = Steps([this] { Install(false); });
    const size_t kill = Position(steps, "renamed", 2);
    const std::string outside = Root.PathOf("outside");
    WriteAll(outside + "/secret.txt", "outside the product", 0600);
    const auto interrupted = [&](std::string& name, VInstallJournal& journal)
    {
        MakeProduct();
        ASSERT_EQ(KillAtStep(kill, [this] { Install(false); }).Signal, SIGKILL);
        const VSnapshot journals = Snapshot(Journals());
        ASSERT_EQ(journals.size(), 1u);
        name = journals.begin()->first;
        std::string reason;
        ASSERT_TRUE(ParseJournal(ReadAll(Journals() + "/" + name), journal, reason)) << reason;
    };
    const auto rewritten =
        [](const VInstallJournal& journal, const std::function<void(VInstallJournal&)>& change)
    {
        VInstallJournal copy = journal;
        change(copy);
        return FormatJournal(copy);
    };
    // The journal in the state, with a second replacement of the target of a change (in the product
    // folder) whose old file has no identity.
    const auto replacedAgain = [&](const VInstallJournal& journal, size_t index, VJournalState state)
    {
        return rewritten(journal,
                         [&](VInstallJournal& j)
                         {
                             VJournalChange again = j.Changes[index];
                             again.Kind = VChangeKind::Replace;
                             again.Staged = "." + again.Target + ".Again1";
                             again.Aside = ".old." + again.Target + ".Again2";
                             again.Old = VFileIdentity();
                             j.State = state;
                             j.Changes.push_back(again);
                         });
    };
    const auto aside = [](const VInstallJournal& journal)
    { return journal.Changes[0].Aside; }; // the old Ostrolux.exe kept aside
    // A journal with a correct digest that takes the user's file for a new file that the install put
    // in place: a recovery that read it would remove the file.
    const auto aimedAtUserFiles = [&](const VInstallJournal& journal)
    {
        return rewritten(journal,
                         [&](VInstallJournal& j)
                         {
                             struct stat folder = {}, file = {};
                             stat(outside.c_str(), &folder);
                             stat((outside + "/secret.txt").c_str(), &file);
                             j.State = VJournalState::Staged;
                             j.Folder = outside;
                             j.FolderIdentity = VFileIdentity::OfFolder(folder);
                             j.MadeFolder = false;
                             j.Folders.clear();
                             VJournalChange change;
                             change.Target = "secret.txt";
                             change.Staged = ".secret.txt.Xy12Zw";
                             change.New = VFileIdentity::OfFile(file);
                             j.Changes = {change};
                         });
    };
    // Where a link leads.
    const std::string elsewhere = Root.PathOf("elsewhere");

    // A refused journal is renamed out of the way of later starts, or (when someone else may have
    // written it or its folder) left as it is.
    enum class VKept
    {
        Renamed,
        JournalLeft,
        FolderLeft,
    };
    struct VCase
    {
        const char* What;
        // Puts the bad journal (or a link) in place; the journal's path and the journal are given.
        std::function<void(const std::string& path, const VInstallJournal& journal)> Spoil;
        VKept Kept = VKept::Renamed;
        // Gives a file to another user, which only root can.
        bool NeedsRoot = false;
    };
    const VCase cases[] = {
        {"cut short", [](const std::string& path, const VInstallJournal&)
         { std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2); }},
        {"a byte changed",
         [](const std::string& path, const VInstallJournal&)
         {
             std::string text = ReadAll(path);
             text[text.find("Ostrolux.exe")] = 'X';
             WriteAll(path, text, 0600);
         }},
        {"a target with '..'",
         [&](const std::string& path, const VInstallJournal& journal)
         {
             WriteAll(path,
                      rewritten(journal,
                                [](VInstallJournal& j) { j.Changes[0].Target = "../outside/secret.txt"; }),
                      0600);
         }},
        {"an absolute target",
         [&](const std::string& path, const VInstallJournal& journal)
         {
             WriteAll(path,
                      rewritten(journal,
                                [&](VInstallJournal& j) { j.Changes[2].Target = outside + "/secret.txt"; }),
                      0600);
         }},
        {"a made folder outside",
         [&](const std::string& path, const VInstallJournal& journal)
         {
             WriteAll(
                 path,
                 rewritten(journal, [](VInstallJournal& j) { j.Folders.push_back("maps/../../outside"); }),
                 0600);
         }},
        {"a product folder that is not absolute", [&](const std::string& path, const VInstallJournal& journal)
         { WriteAll(path, rewritten(journal, [](VInstallJournal& j) { j.Folder = "product"; }), 0600); }},
        {"a temporary name the install does not give",
         [&](const std::string& path, const VInstallJournal& journal)
         {
             WriteAll(path,
                      rewritten(journal, [](VInstallJournal& j) { j.Changes[3].Staged = "readme.txt"; }),
                      0600);
         }},
        // Only the old file of a change that follows a write of the same target is unknown, and only
        // until the files are staged.
        {"an old file without its identity",
         [&](const std::string& path, const VInstallJournal& journal)
         {
             WriteAll(path,
                      rewritten(journal,
                                [](VInstallJournal& j)
                                {
                                    j.State = VJournalState::Planned;
                                    j.Changes[0].Old = VFileIdentity();
                                }),
                      0600);
         }},
        {"a file written twice without the identity of the first, after the files were staged",
         [&](const std::string& path, const VInstallJournal& journal)
         { WriteAll(path, replacedAgain(journal, 0, VJournalState::Staged), 0600); }},
        {"a file replaced after its removal without an identity",
         [&](const std::string& path, const VInstallJournal& journal)
         { WriteAll(path, replacedAgain(journal, 3, VJournalState::Planned), 0600); }},
        {"a FIFO",
         [](const std::string& path, const VInstallJournal&)
         {
             std::filesystem::remove(path);
             mkfifo(path.c_str(), 0600);
         }},
        {"a link to a journal",
         [&](const std::string& path, const VInstallJournal&)
         {
             std::filesystem::rename(path, outside + "/journal");
             std::filesystem::create_symlink(outside + "/journal", path);
         }},
        {"a link in place of a kept-aside file",
         [&](const std::string&, const VInstallJournal& journal)
         {
             const std::string kept = Product() + "/" + aside(journal);
             std::filesystem::rename(kept, outside + "/kept");
             std::filesystem::create_symlink(outside + "/kept", kept);
         }},
        {"a link in place of a folder on the way",
         [&](const std::string&, const VInstallJournal&)
         {
             std::filesystem::rename(Product() + "/help", outside + "/help");
             std::filesystem::create_symlink(outside + "/help", Product() + "/help");
         }},
        {"another user's journal",
         [&](const std::string& path, const VInstallJournal& journal)
         {
             WriteAll(path, aimedAtUserFiles(journal), 0600);
             ASSERT_EQ(chown(path.c_str(), 4242, 4242), 0);
         },
         VKept::JournalLeft, true},
        {"a journal that others may write to",
         [&](const std::string& path, const VInstallJournal& journal)
         { WriteAll(path, aimedAtUserFiles(journal), 0622); },
         VKept::JournalLeft},
        {"a journal that is reached through a second name (a hard link)",
         [&](const std::string& path, const VInstallJournal& journal)
         {
             WriteAll(elsewhere + "/journal", aimedAtUserFiles(journal), 0600);
             std::filesystem::remove(path);
             std::filesystem::create_hard_link(elsewhere + "/journal", path);
         },
         VKept::JournalLeft},
        {"another user's journal folder",
         [&](const std::string& path, const VInstallJournal& journal)
         {
             WriteAll(path, aimedAtUserFiles(journal), 0600);
             ASSERT_EQ(chown(Journals().c_str(), 4242, 4242), 0);
         },
         VKept::FolderLeft, true},
        {"a journal folder open to everyone (0777)",
         [&](const std::string& path, const VInstallJournal& journal)
         {
             WriteAll(path, aimedAtUserFiles(journal), 0600);
             ASSERT_EQ(chmod(Journals().c_str(), 0777), 0);
         },
         VKept::FolderLeft},
        {"a journal reached through a link in place of the journal folder",
         [&](const std::string& path, const VInstallJournal& journal)
         {
             WriteAll(path, aimedAtUserFiles(journal), 0600);
             std::filesystem::create_directories(elsewhere);
             std::filesystem::rename(Journals(), elsewhere + "/updatejournal");
             std::filesystem::create_symlink(elsewhere + "/updatejournal", Journals());
         },
         VKept::FolderLeft},
    };
    for (const VCase& c : cases)
    {
        SCOPED_TRACE(c.What);
        if (c.NeedsRoot && geteuid() != 0)
        {
            std::printf("Skipped the case '%s': only root can give a file to another user.\n", c.What);
            continue;
        }
        std::string name;
        VInstallJournal journal;
        interrupted(name, journal);
        const std::string path = Journals() + "/" + name;
        c.Spoil(path, journal);
        const VSnapshot product = Snapshot(Product());
        const VSnapshot outsideBefore = Snapshot(outside);
        // (A FIFO among the journals would hold up the snapshot.)
        const VSnapshot journals = c.Kept == VKept::Renamed ? VSnapshot() : Snapshot(Journals() + "/");
        struct stat journalBefore = {};
        stat(path.c_str(), &journalBefore);
        const size_t logBefore = LogText().size();
        Recover();
        EXPECT_EQ(Snapshot(Product()), product);
        EXPECT_EQ(Snapshot(outside), outsideBefore);
        const std::wstring refusal =
            c.Kept == VKept::FolderLeft
                ? L"Refusing the install journals in '" + Utf8ToWide(Journals()) + L"'"
                : L"Refusing the install journal '" + Utf8ToWide(path) + L"'";
        EXPECT_NE(LogText().find(refusal, logBefore), std::wstring::npos)
            << Ostrolux::WideToUtf8(LogText().substr(logBefore));
        if (c.Kept == VKept::Renamed)
        {
            // Kept for a look, out of the way of later starts.
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path)));
            EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(path + ".refused")));
        }
        else
        {
            // What someone else may have written is not touched.
            EXPECT_EQ(Snapshot(Journals() + "/"), journals);
            struct stat journalAfter = {};
            EXPECT_EQ(stat(path.c_str(), &journalAfter), 0);
            EXPECT_EQ(journalAfter.st_uid, journalBefore.st_uid);
            EXPECT_EQ(journalAfter.st_ino, journalBefore.st_ino);
        }
        Recover();
        EXPECT_EQ(Snapshot(Product()), product);
        EXPECT_EQ(Snapshot(outside), outsideBefore);
        std::filesystem::remove_all(outside);
        std::filesystem::remove_all(elsewhere);
        WriteAll(outside + "/secret.txt", "outside the product", 0600);
    }

    // The same journal aimed at the user's files, the user's own in a private folder, is read: the
    // refusals above are what kept the file.
    std::string name;
    VInstallJournal journal;
    interrupted(name, journal);
    WriteAll(Journals() + "/" + name, aimedAtUserFiles(journal), 0600);
    Recover();
    EXPECT_FALSE(std::filesystem::exists(outside + "/secret.txt"));
}

// A refused journal is kept under its name + ".refused", or under a free name when that one is taken
// (by an earlier refused journal, or by anything else, a FIFO for one): nothing is replaced, the log
// names where the journal went, and no later start takes it up again.
TEST_F(InstallRecovery, ARefusedJournalIsKeptUnderAFreeNameAndReplacesNothing)
{
    const std::string name = "install-journal.Damag1";
    ASSERT_TRUE(IsJournalName(name));
    const std::string path = Journals() + "/" + name;
    // The names in the journal folder and what each is (a FIFO is not read).
    const auto entries = [this]
    {
        std::map<std::string, std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(Journals()))
        {
            const std::string file = entry.path().string();
            struct stat status = {};
            lstat(file.c_str(), &status);
            found[entry.path().filename().string()] =
                std::to_string(status.st_ino) + (S_ISFIFO(status.st_mode) ? " FIFO" : " " + ReadAll(file));
        }
        return found;
    };
    struct VCase
    {
        const char* What;
        std::function<void(const std::string& taken)> Take;
    };
    const VCase cases[] = {
        {"an earlier refused journal",
         [](const std::string& taken) { WriteAll(taken, "an earlier refused journal", 0600); }},
        {"a FIFO", [](const std::string& taken) { ASSERT_EQ(mkfifo(taken.c_str(), 0600), 0); }},
    };
    for (const VCase& c : cases)
    {
        SCOPED_TRACE(c.What);
        std::filesystem::remove_all(Journals());
        std::filesystem::create_directories(Journals());
        c.Take(path + ".refused");
        // Two damaged journals, one after the other: each gets a name of its own.
        for (const std::string text : {"a damaged journal", "another damaged journal"})
        {
            const auto before = entries();
            WriteAll(path, text, 0600);
            const size_t logBefore = LogText().size();
            Recover();
            auto after = entries();
            EXPECT_EQ(after.count(name), 0u);
            std::string kept;
            for (const auto& [entry, what] : after)
                if (before.count(entry) == 0)
                    kept = entry;
            ASSERT_NE(kept, "");
            EXPECT_EQ(after[kept].substr(after[kept].find(' ') + 1), text);
            after.erase(kept);
            EXPECT_EQ(after, before) << "nothing that was there is replaced";
            EXPECT_NE(
                LogText().find(L"Refusing the install journal '" + Utf8ToWide(path) + L"': ", logBefore),
                std::wstring::npos);
            EXPECT_NE(
                LogText().find(L". It is kept as '" + Utf8ToWide(Journals() + "/" + kept) + L"'", logBefore),
                std::wstring::npos)
                << Ostrolux::WideToUtf8(LogText().substr(logBefore));
        }
        const auto refused = entries();
        EXPECT_EQ(refused.size(), 3u);
        const size_t logBefore = LogText().size();
        Recover();
        EXPECT_EQ(entries(), refused);
        EXPECT_EQ(LogText().find(L"Refusing", logBefore), std::wstring::npos);
    }
}

// Another user's journal in the user's own journal folder is not read, whether the user may read it
// or not: the log names its owner, and it is left as it is. The user is 65534 and the journal root's,
// which only root can set up.
TEST_F(InstallRecovery, AnotherUsersJournalIsLeftAsItIsWithItsOwnerNamed)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "Only root can give a journal to another user.";
    const std::string name = "install-journal.Other1";
    ASSERT_TRUE(IsJournalName(name));
    const std::string path = Journals() + "/" + name;
    for (const mode_t mode : {0600, 0644})
    {
        SCOPED_TRACE(mode);
        std::filesystem::remove_all(Journals());
        // Damaged, so that a recovery that read it would rename it.
        WriteAll(path, "not a journal", mode);
        GiveFolder(65534);
        ASSERT_EQ(lchown(path.c_str(), 0, 0), 0);
        struct stat before = {};
        ASSERT_EQ(lstat(path.c_str(), &before), 0);
        const size_t logBefore = LogText().size();
        const VProgramResult run = RunAsUnprivilegedUser(
            [this]
            {
                Recover();
                return std::string("recovered");
            });
        GiveFolder(0);
        EXPECT_EQ(run.ExitStatus, 0);
        EXPECT_EQ(run.Output, "recovered");
        struct stat after = {};
        ASSERT_EQ(lstat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(ReadAll(path), "not a journal");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Journals()),
                                std::filesystem::directory_iterator()),
                  1);
        EXPECT_NE(LogText().find(L"Refusing the install journal '" + Utf8ToWide(path) +
                                     L"': it belongs to another user, 'root' (uid 0). It is left as it "
                                     L"is; nothing was changed for it.",
                                 logBefore),
                  std::wstring::npos)
            << Ostrolux::WideToUtf8(LogText().substr(logBefore));
    }
}

// A journal write is durable or it has failed. When the journal's folder cannot be synced after a new
// version is in place, a start after a power cut may find that version or the one before, so the
// install ends before anything is removed, and changes nothing more until a version is known to be on
// the disk: when the version before can be written again, the install is undone; when not, everything
// stays for the next start, which goes by the version it finds. The folder's sync needs it readable:
// it loses its read permission (0300) when the write passes the step, as another user, since root
// reads a folder whatever its mode.
TEST_F(InstallRecovery, AJournalWriteThatMayNotBeOnTheDiskEndsTheInstallBeforeAnythingIsRemoved)
{
    const std::vector<std::string> steps = Steps([this] { Install(false); });
    ASSERT_EQ(std::count(steps.begin(), steps.end(), "journal-temp"), 3);
    struct VCase
    {
        const char* What;
        // The journal write (1: planned, 2: staged, 3: committed) whose folder cannot be synced.
        int Write;
        // The folder stays so until the end of the install, else it is readable from the next write on.
        bool Lasting;
        // Where the install failed, how many files it could not put back, whether its rollback changed
        // the product.
        std::string Report;
        // A journal is left for the next start.
        bool Left;
        VChanges Again = {};
    };
    const VCase cases[] = {
        {"the first version", 1, true, "begin; 0 not put back; unchanged", false},
        {"the staged version, for good", 2, true, "commit; 0 not put back; unchanged", true},
        {"the committed version, for good", 3, true, "mark 13; 4 not put back; unchanged", true},
        {"the committed version, once", 3, false, "mark 13; 0 not put back; changed", false},
        // Each file that was there before the install is named once, however often the install changes
        // it; a file the install made is not named.
        {"the committed version of targets changed twice, for good", 3, true,
         "mark 13; 4 not put back; unchanged", true, ChangedTwice()},
    };
    for (const VCase& c : cases)
    {
        SCOPED_TRACE(c.What);
        Again = c.Again;
        MakeProduct();
        GiveFolder(65534);
        const VProgramResult run = RunAsUnprivilegedUser(
            [&]
            {
                SetInstallCheckpoint(
                    [&, count = 0](std::string_view point) mutable
                    {
                        if (point == "journal-temp" && ++count == c.Write)
                            chmod(Journals().c_str(), 0300);
                        else if (point == "journal-temp" && count == c.Write + 1 && !c.Lasting)
                            chmod(Journals().c_str(), 0700);
                    });
                std::string report;
                VInstallTransaction install(Utf8ToWide(Product()));
                try
                {
                    PutInPlace(install);
                    report = "mark " + std::to_string(install.MarkCommitted()) + "; ";
                }
                catch (const std::exception& e)
                {
                    report = e.what() + std::string("; ");
                }
                const VSnapshot ended = Snapshot(Product());
                report += std::to_string(install.Rollback().size()) + " not put back; ";
                return report + (Snapshot(Product()) == ended ? "unchanged" : "changed");
            });
        GiveFolder(0);
        chmod(Journals().c_str(), 0700);
        EXPECT_EQ(run.ExitStatus, 0);
        EXPECT_EQ(run.Output, c.Report);
        // Undone at once, or left with its journal to the next start.
        EXPECT_EQ(Snapshot(Journals()).size(), c.Left ? 1u : 0u);
        if (!c.Left)
        {
            EXPECT_EQ(Snapshot(Product()), Before);
        }
        // Left alone, the journal's folder holds the version that the rollback wrote again, which the
        // next start undoes; on the disk it may hold either, and the next start would finish the
        // committed version.
        ExpectRecoveredTo(Before);
    }
    EXPECT_NE(LogText().find(L"may not be on the disk: the product folder stays as it is, for the next "
                             L"start of the updater to finish or undo the install."),
              std::wstring::npos);
}

// A product folder that the install makes is an entry of the folder above it, which is synced before
// the install counts as committed: when that folder cannot be synced (read permission taken away, as
// another user), the commit fails, and the rollback removes the made folder.
TEST_F(InstallRecovery, AProductFolderThatTheInstallMakesIsSyncedInTheFolderAboveIt)
{
    const std::string above = Root.PathOf("above");
    const std::string made = above + "/product";
    std::filesystem::create_directories(above);
    GiveFolder(65534);
    const VProgramResult run = RunAsUnprivilegedUser(
        [&]
        {
            VInstallTransaction install(Utf8ToWide(made));
            const std::wstring target = Utf8ToWide(made + "/a.txt");
            Check(install.PlanFile(target, false) == 0 &&
                      install.Begin(Utf8ToWide(Journals()), Utf8ToWide(Backups() + "/")).empty(),
                  "begin");
            const std::unique_ptr<VReplacingFile> file = install.Create(target);
            Check(file->Write("a", 1) && file->Finish(0644, Ostrolux::VDateTime::NowUtc()) &&
                      install.Stage(*file, target),
                  "stage");
            chmod(above.c_str(), 0300);
            std::wstring failed;
            int error = 0;
            const bool committed = install.Commit(failed, error);
            const bool restored = install.Rollback().empty();
            return std::string(committed ? "committed" : "failed") + " " + Ostrolux::WideToUtf8(failed) +
                   " " + std::to_string(error) + (restored ? "" : " not restored");
        });
    chmod(above.c_str(), 0700);
    GiveFolder(0);
    EXPECT_EQ(run.ExitStatus, 0);
    EXPECT_EQ(run.Output, "failed " + above + " 13");
    EXPECT_FALSE(std::filesystem::exists(made));
    EXPECT_EQ(Snapshot(Journals()), VSnapshot());
}

// Every folder that the updater makes for itself (the journal folder, the backup folders and the folders
// below them) is written out to the disk in the folder above it before anything goes into it: when that
// folder cannot be synced, the step that makes the folder fails, the new folder goes again, and nothing
// was written. The folder's sync needs it readable: it loses its read permission (as another user,
// since root reads a folder whatever its mode), or, where the step must open it for reading first,
// every sync fails.
TEST_F(InstallRecovery, AFolderTheUpdaterMakesForItselfIsOnTheDiskBeforeAnythingGoesIntoIt)
{
    const std::string program = Root.PathOf("program");
    const std::string base = program + "/updatebackup";
    const auto unreadable = [](const std::string& folder)
    { Check(chmod(folder.c_str(), 0300) == 0, "chmod"); };
    const auto backupFolder = [&]
    {
        std::wstring failed;
        std::string refusal;
        const VDescriptor folder(OpenBackupFolder(Utf8ToWide(Backups() + "/"), true, failed, refusal));
        const int error = folder.Handle < 0 ? errno : 0;
        return Ostrolux::WideToUtf8(failed) + " " + std::to_string(error);
    };
    struct VCase
    {
        const char* What;
        // The folder that the step makes, and the step (run as another user), which says how it ended.
        std::string Made;
        std::function<std::string()> Step;
        std::string Report;
        // The step runs as this user with every sync failing.
        bool FailingSync = false;
    };
    const VCase cases[] = {
        {"the journal folder", Journals(),
         [&]
         {
             unreadable(program);
             VInstallTransaction install(Utf8ToWide(Product()));
             Check(install.PlanFile(Target("Ostrolux.exe"), false) == 0, "plan");
             return Ostrolux::WideToUtf8(install.Begin(Utf8ToWide(Journals()), Utf8ToWide(Backups() + "/")));
         },
         "Could not write the install journal in '" + Journals() + "': Permission denied (13)"},
        {"the folder of the backup folders", base,
         [&]
         {
             unreadable(program);
             return backupFolder();
         },
         base + "/ 13"},
        {"a backup folder", Backups(),
         [&]
         {
             Check(mkdir(base.c_str(), 0700) == 0, "mkdir");
             return backupFolder();
         },
         Backups() + "/ " + std::to_string(EIO), true},
        {"a folder below a backup folder", Backups() + "/help",
         [&]
         {
             std::filesystem::create_directories(Backups());
             const VDescriptor backups(open(Backups().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
             VInstallTransaction install(Utf8ToWide(Product()));
             Check(install.PlanFile(Target("help/Ostrolux.chm"), false) == 0 &&
                       install.Begin(Utf8ToWide(Journals()), Utf8ToWide(Backups() + "/"), backups.Handle)
                           .empty(),
                   "begin");
             unreadable(Backups());
             return std::to_string(install.BackUp(Target("help/Ostrolux.chm")));
         },
         "13"},
    };
    for (const VCase& c : cases)
    {
        SCOPED_TRACE(c.What);
        MakeProduct();
        std::filesystem::remove_all(base);
        VProgramResult run;
        if (c.FailingSync)
            run = RunWithFailingSystemCall(SYS_fsync, EIO, c.Step);
        else
        {
            GiveFolder(65534);
            run = RunAsUnprivilegedUser(c.Step);
            GiveFolder(0);
        }
        for (const std::string& folder : {program, base, Backups()})
            chmod(folder.c_str(), 0700);
        EXPECT_EQ(run.ExitStatus, 0);
        EXPECT_EQ(run.Output, c.Report);
        EXPECT_FALSE(std::filesystem::exists(c.Made));
        EXPECT_EQ(BackupFaults(false), "") << "no copy";
        EXPECT_EQ(Snapshot(Product()), Before);
    }
}

// The unfinished backup copies of a killed install are removed only from a backup folder of the
// updater's own, reached without a link: in any other, they stay, and the log names the folder.
TEST_F(InstallRecovery, UnfinishedBackupCopiesGoOnlyFromAFolderOfTheUpdatersOwn)
{
    const std::vector<std::string> steps = Steps([this] { Install(false); });
    const size_t kill = Position(steps, "copied", 1);
    const std::string base = Root.PathOf("program/updatebackup");
    const std::string elsewhere = Root.PathOf("elsewhere");
    struct VCase
    {
        const char* What;
        // Spoils the folder named.
        std::string Folder;
        std::function<void(const std::string& folder)> Spoil;
        std::string Refusal;
        bool NeedsRoot = false;
    };
    const auto linked = [&](const std::string& folder)
    {
        std::filesystem::create_directories(elsewhere);
        std::filesystem::rename(folder, elsewhere + "/moved");
        std::filesystem::create_directory_symlink(elsewhere + "/moved", folder);
    };
    const VCase cases[] = {
        {"a link in place of the backup folder", Backups(), linked, "it is a link"},
        {"a link in place of updatebackup/", base, linked, "it is a link"},
        {"an updatebackup/ open to everyone (0777)", base,
         [](const std::string& folder) { ASSERT_EQ(chmod(folder.c_str(), 0777), 0); },
         "others may write to it"},
        {"another user's backup folder", Backups(),
         [](const std::string& folder) { ASSERT_EQ(chown(folder.c_str(), 4242, 4242), 0); },
         "it belongs to another user (uid 4242)", true},
    };
    for (const VCase& c : cases)
    {
        SCOPED_TRACE(c.What);
        if (c.NeedsRoot && geteuid() != 0)
        {
            std::printf("Skipped the case '%s': only root can give a folder to another user.\n", c.What);
            continue;
        }
        MakeProduct();
        std::filesystem::remove_all(base);
        std::filesystem::remove_all(elsewhere);
        ASSERT_EQ(KillAtStep(kill, [this] { Install(false); }).Signal, SIGKILL);
        c.Spoil(c.Folder);
        const VSnapshot backups = Snapshot(Backups() + "/");
        ASSERT_EQ(backups.size(), 1u) << "the unfinished copy";
        const size_t logBefore = LogText().size();
        ExpectRecoveredTo(Before);
        EXPECT_EQ(Snapshot(Backups() + "/"), backups);
        EXPECT_NE(LogText().find(L"Refusing the backup folder '" + Utf8ToWide(c.Folder) + L"/': " +
                                     Utf8ToWide(c.Refusal) + L". What is in it stays as it is.",
                                 logBefore),
                  std::wstring::npos)
            << Ostrolux::WideToUtf8(LogText().substr(logBefore));
    }
}

TEST_F(InstallRecovery, ARunningInstallIsLeftAloneAndLeftoversNoJournalListsStay)
{
    // An install that holds its journal: another start passes over it and tells its folder.
    std::vector<std::string> steps = Steps([this] { Install(false); });
    MakeProduct();
    VRecoveryResult seen;
    SetInstallCheckpoint(
        [&, count = size_t{0}](std::string_view) mutable
        {
            if (++count == Position(steps, "renamed", 2))
                seen = RecoverInstalls(Utf8ToWide(Journals()), false);
        });
    Install(false);
    SetInstallCheckpoint(nullptr);
    EXPECT_EQ(seen.Running, std::vector<std::wstring>{Utf8ToWide(Product())});
    EXPECT_EQ(Snapshot(Product()), UpdatedProduct()) << "the install ran to its end undisturbed";

    // What an earlier version left (temporary names and kept-aside copies) is not the journal's to remove.
    EXPECT_EQ(Snapshot(Product()).count(".old.Ostrolux.exe.Lefto1"), 1u);
    EXPECT_EQ(Snapshot(Product()).count(".Ostrolux.exe.Lefto2"), 1u);
}

TEST_F(InstallRecovery, AFileTheInstallDidNotMakeIsNeverRemovedOrRenamed)
{
    // Killed after the new file is in place; then the user's own files take the new file's name and
    // the name the old program is kept under.
    const std::vector<std::string> steps = Steps([this] { Install(false); });
    MakeProduct();
    ASSERT_EQ(KillAtStep(Position(steps, "renamed", 3), [this] { Install(false); }).Signal, SIGKILL);
    std::string kept;
    for (const auto& entry : std::filesystem::directory_iterator(Product()))
        if (entry.path().filename().string().rfind(".old.Ostrolux.exe.", 0) == 0 &&
            entry.path().filename() != ".old.Ostrolux.exe.Lefto1")
            kept = entry.path().filename().string();
    ASSERT_FALSE(kept.empty());
    for (const std::string& name : {std::string("maps/world/coast.txt"), kept})
    {
        std::filesystem::remove(Product() + "/" + name);
        WriteAll(Product() + "/" + name, "the user's " + name, 0600);
    }

    const VRecoveryResult result = RecoverInstalls(Utf8ToWide(Journals()), false);
    VSnapshot expected = Before;
    expected["Ostrolux.exe"] = "file 0755 new program";
    expected[kept] = "file 0600 the user's " + kept;
    expected["maps"] = "folder 0755 ";
    expected["maps/world"] = "folder 0755 ";
    expected["maps/world/coast.txt"] = "file 0600 the user's maps/world/coast.txt";
    EXPECT_EQ(Snapshot(Product()), expected);
    ASSERT_EQ(result.Unrestored.size(), 1u);
    EXPECT_EQ(result.Unrestored[0].Files, std::vector<std::wstring>{Target("Ostrolux.exe")});
}

TEST_F(InstallRecovery, WhatCannotBePutBackIsNamedWithTheBackupFolder)
{
    const std::vector<std::string> steps = Steps([this] { Install(false); });
    MakeProduct();
    ASSERT_EQ(KillAtStep(Position(steps, "renamed", 2), [this] { Install(false); }).Signal, SIGKILL);
    // The old help file kept aside is gone.
    for (const auto& entry : std::filesystem::directory_iterator(Product() + "/help"))
        if (entry.path().filename().string().rfind(".old.", 0) == 0)
            std::filesystem::remove(entry.path());

    // A start without a window keeps the journal for one with a window, which tells the user.
    const std::wstring help = Utf8ToWide(Product() + "/help/Ostrolux.chm");
    const std::wstring backup = Root.WidePathOf("program/updatebackup/now/");
    const VRecoveryResult silent = RecoverInstalls(Utf8ToWide(Journals()), true);
    ASSERT_EQ(silent.Unrestored.size(), 1u);
    EXPECT_EQ(silent.Unrestored[0].Files, std::vector<std::wstring>{help});
    EXPECT_EQ(silent.Unrestored[0].BackupFolder, backup);
    EXPECT_EQ(Snapshot(Journals()).size(), 1u);
    EXPECT_NE(LogText().find(L"These files could not be put back: '" + help + L"'. Their copies are in '" +
                             backup + L"'."),
              std::wstring::npos);

    VSnapshot expected = Before;
    expected["help/Ostrolux.chm"] = "file 0640 new help";
    EXPECT_EQ(Snapshot(Product()), expected) << "everything else is undone";
    const VRecoveryResult shown = RecoverInstalls(Utf8ToWide(Journals()), false);
    EXPECT_EQ(shown.Unrestored.size(), 1u);
    EXPECT_EQ(Snapshot(Journals()), VSnapshot());
    EXPECT_EQ(Snapshot(Product()), expected);
}

TEST(InstallRecoveryProgram, TheStagedUpdaterUndoesAnInterruptedInstallWhenItStarts)
{
    // An install into a product folder, killed after it put a file in place, by the copy of the
    // staged program in its updater folder. No bus listener: the killed install runs in a forked child.
    VSilentCheckSetup setup{KESTRUNE_PROGRAM, false};
    ASSERT_EQ(setup.Problem(), "");
    const std::string product = setup.Installation.Root() + "/Products/Ostrolux";
    const std::string executable = product + "/Ostrolux.exe";
    WriteAll(executable, "old program", 0755);
    const VSnapshot before = Snapshot(product);
    SetProgramPath(Utf8ToWide(setup.Program));
    const VProgramResult killed = RunInChildProcess(
        [&]
        {
            SetInstallCheckpoint(
                [](std::string_view point)
                {
                    if (point == "renamed")
                        raise(SIGKILL);
                });
            VInstallTransaction install(Utf8ToWide(product));
            install.PlanFile(Utf8ToWide(executable), false);
            install.Begin(GetJournalFolder(), L"/nowhere/");
            const auto file = install.Create(Utf8ToWide(executable));
            file->Write("new", 3);
            file->Finish(0755, Ostrolux::VDateTime::NowUtc());
            install.Stage(*file, Utf8ToWide(executable));
            std::wstring failed;
            int error = 0;
            install.Commit(failed, error);
            return std::string("not killed");
        });
    SetProgramPath(std::wstring());
    ASSERT_EQ(killed.Signal, SIGKILL) << killed.Output;
    ASSERT_EQ(ReadAll(executable), "new");

    const VProgramResult result = setup.Run({"/check:silent"});
    EXPECT_EQ(result.ExitStatus, 0) << result.ErrorOutput;
    EXPECT_EQ(Snapshot(product), before);
    EXPECT_EQ(Snapshot(setup.Installation.UpdaterFolder() + "/updatejournal"), VSnapshot());
}

} // namespace
