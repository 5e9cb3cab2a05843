// An install end to end on loopback: the update list window of this process checks the loopback
// update server, and its install button hands the ticked update to a second process, a copy of the
// updater (with an observer of its install window, tests/support/programs/KestruneProbe.cpp) that is
// the hand-off's executable and runs offscreen. That process downloads the update's files from the
// same server, checks their digests and installs them; the update of a product ends with "Run
// Ostrolux" on offer (looked at in a screen grab), the updater's own update with the new updater in
// place of the running one and both products told to check again. An install process killed while it
// puts files in place is undone by the next install, which then installs every file.
#include "foundation/text/Encoding.h"
#include "platform/NetworkStatus.h"
#include "platform/RegistryStore.h"
#include "tests/support/ScopedVariable.h"
#include "tests/support/ZipFixture.h"
#include "tests/support/qt/MessageBoxRecorder.h"
#include "tests/support/qt/ScreenGrab.h"
#include "tests/updater/SilentCheckFixture.h"
#include "tests/updater/UpdaterFixture.h"
#include "toolkit/application/SynchronizationContextHost.h"
#include "updater/UpdateForm.h"
#include "updater/Utilities.h"

#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

namespace
{

using Ostrolux::Utf8ToWide;
using Ostrolux::VRegKey;
using Ostrolux::Test::Sha256Text;
using Ostrolux::Test::VBusMessage;
using Ostrolux::Test::VScopedVariable;
using Ostrolux::Test::VSilentCheckSetup;

// The manifest line of a file served below the update server's folder, with its digest.
std::string FileLine(const std::string& name, const std::string& version, const std::string& bytes)
{
    return "File:" + name + ":" + version + ":" + std::to_string(bytes.size()) + ":" +
           Ostrolux::WideToUtf8(Sha256Text(bytes)) + "\r\n";
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The updater's log (UTF-16LE after a byte-order mark) in the folder, as UTF-8.
std::string LogOf(const std::string& folder)
{
    const std::string bytes = ReadAll(folder + "/kestrune-log.txt");
    return bytes.size() < 2 ? std::string() : Ostrolux::WideToUtf8(Ostrolux::FromUtf16Le(bytes.substr(2)));
}

class InstallEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(Setup.Problem(), "");
        Updater = Setup.Installation.UpdaterFolder();
        Product = Setup.Installation.Root() + "/Products/Ostrolux";
        // The updater beside Varnolt is the copy of the probe that the hand-off starts.
        std::filesystem::copy_file(KESTRUNE_PROBE, Updater + "/Kestrune.exe");
        chmod((Updater + "/Kestrune.exe").c_str(), 0755);
        Platform::SetRegistryFolder(Setup.Installation.RegistryFolder());
        VRegKey(Ostrolux::HKEY_CURRENT_USER, L"Software\\Quorvane Software\\Kestrune", VRegKey::ModeCreate)
            .Write(L"Server", Setup.Server.WideUrl("/update/"));
        ForgetServerAddress();
        SetProgramPath(Utf8ToWide(Updater + "/Kestrune.exe"));
        NetworkBefore = Platform::SetNetworkProbe([] { return true; });
    }
    void TearDown() override
    {
        // An install process that is still running (a failed test) ends with the test.
        const std::string pid = ReadAll(Report.PathOf("report.txt.pid"));
        if (!pid.empty() && std::stoi(pid) > 0)
        {
            kill(std::stoi(pid), SIGKILL);
            waitpid(std::stoi(pid), nullptr, 0);
        }
        Platform::SetNetworkProbe(NetworkBefore);
        SetProgramPath(L"");
        ForgetServerAddress();
        Platform::SetRegistryFolder("");
    }

    // Opens the window for Ostrolux, ticks the row of that name and presses the install button, which
    // hands the update to the install process.
    bool StartInstall(const std::wstring& row)
    {
        std::filesystem::remove(Report.PathOf("report.txt"));
        std::filesystem::remove(Report.PathOf("report.txt.pid"));
        TUpdateForm form;
        form.SetProductName(L"Ostrolux");
        form.show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return form.lstUpdateList->topLevelItemCount() > 0; }, 20000));
        const auto rows = form.lstUpdateList->findItems(QString::fromStdWString(row), Qt::MatchExactly, 1);
        if (rows.size() != 1)
        {
            ADD_FAILURE() << "no row " << Ostrolux::WideToUtf8(row);
            return false;
        }
        rows[0]->setCheckState(0, Qt::Checked);
        QTest::mouseClick(form.btnInstall, Qt::LeftButton);
        EXPECT_TRUE(Boxes.Calls().empty()) << "the hand-off failed";
        EXPECT_FALSE(form.isVisible()) << "the window closes after the hand-off";
        return Boxes.Calls().empty();
    }

    // Installs the update of that row and waits for the install process's report.
    std::map<std::string, std::string> Install(const std::wstring& row)
    {
        std::map<std::string, std::string> report;
        if (!StartInstall(row))
            return report;
        const std::string path = Report.PathOf("report.txt");
        EXPECT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(path); }, 90000))
            << "the install process did not end; its log:\n"
            << LogOf(Updater);
        std::istringstream lines(ReadAll(path));
        for (std::string line; std::getline(lines, line);)
            if (const size_t equals = line.find('='); equals != std::string::npos)
                report[line.substr(0, equals)] = line.substr(equals + 1);
        return report;
    }

    // Waits for the install process to end (the hand-off's own thread reaps it); false when it runs on.
    bool WaitForInstallProcess()
    {
        const std::string pidFile = Report.PathOf("report.txt.pid");
        EXPECT_TRUE(QTest::qWaitFor([&] { return !ReadAll(pidFile).empty(); }, 30000));
        const pid_t pid = static_cast<pid_t>(std::atoi(ReadAll(pidFile).c_str()));
        const bool ended =
            pid > 0 && QTest::qWaitFor([&] { return kill(pid, 0) != 0 && errno == ESRCH; }, 90000);
        EXPECT_TRUE(ended) << "the install process did not end; its log:\n" << LogOf(Updater);
        std::filesystem::remove(pidFile);
        return ended;
    }

    VSilentCheckSetup Setup{""};
    Ostrolux::VSynchronizationContextHost Host;
    Ostrolux::Test::VMessageBoxRecorder Boxes{Ostrolux::IDOK};
    Ostrolux::Test::VTempFolder Report;
    VScopedVariable ReportVariable{"OSTROLUX_PROBE_REPORT", Report.PathOf("report.txt")};
    VScopedVariable GrabVariable{
        "OSTROLUX_PROBE_GRAB",
        (Ostrolux::Test::ScreenGrabFolder() + QStringLiteral("/InstallEndToEnd.png")).toStdString()};
    std::string Updater;
    std::string Product;
    Platform::VNetworkProbe NetworkBefore;
};

TEST_F(InstallEndToEnd, AProductUpdateInstallsItsFilesAndOffersToRunIt)
{
    const std::string program = "#!/bin/sh\necho new Ostrolux\n";
    const std::string help = "new help file";
    const std::string maps = Ostrolux::Test::MakeZip({{"maps/world/coast.txt", "coast line"}});
    ASSERT_FALSE(maps.empty());
    const std::string folder = "Ostrolux/3.1/Full/win64";
    Setup.Server.PutUpdateFile(folder + "/Ostrolux.exe", program);
    Setup.Server.PutUpdateFile(folder + "/Ostrolux.chm", help);
    Setup.Server.PutUpdateFile(folder + "/Maps.zip", maps);
    Setup.Server.SetUpdateReply("Folder:x:" + folder + "\r\n" + FileLine("Ostrolux.exe", "3.1.0.9", program) +
                                FileLine("Ostrolux.chm", "3.1.0.9", help) +
                                FileLine("Maps.zip", "3.1.0.9", maps));
    Setup.Installation.MakeFile(Product + "/Ostrolux.chm", "old help file");

    const auto report = Install(L"Ostrolux 64-bit");
    EXPECT_EQ(report.count("heading") ? report.at("heading") : "", "Installation complete") << LogOf(Updater);
    EXPECT_EQ(report.count("run") ? report.at("run") : "", "Run Ostrolux");
    EXPECT_EQ(report.count("default") ? report.at("default") : "", "1");

    EXPECT_EQ(ReadAll(Product + "/Ostrolux.exe"), program);
    EXPECT_EQ(ReadAll(Product + "/Ostrolux.chm"), help);
    EXPECT_EQ(ReadAll(Product + "/maps/world/coast.txt"), "coast line");
    EXPECT_FALSE(std::filesystem::exists(Product + "/Maps.zip"));
    const std::vector<std::string> paths = Setup.Server.RequestPaths();
    EXPECT_EQ(std::count_if(paths.begin(), paths.end(),
                            [&](const std::string& p) { return p.rfind("/update/" + folder + "/", 0) == 0; }),
              3);
}

TEST_F(InstallEndToEnd, TheUpdatersOwnUpdateReplacesTheRunningUpdater)
{
    const std::string updater = "#!/bin/sh\necho new updater\n";
    Setup.Server.PutUpdateFile("Kestrune/2.4/Kestrune.exe", updater);
    Setup.Server.SetUpdateReply("Folder:x:Kestrune/2.4\r\n" + FileLine("Kestrune.exe", "2.4.0.7", updater));
    const std::string probe = ReadAll(Updater + "/Kestrune.exe");
    Setup.ClearMessages();

    // The window closes by itself as soon as the install is complete, without a Run button.
    const auto report = Install(L"Quorvane Software Updater");
    EXPECT_EQ(report.count("run") ? report.at("run") : "", "");
    const std::string log = LogOf(Updater);
    EXPECT_NE(log.find("Update complete"), std::string::npos) << log;

    EXPECT_EQ(ReadAll(Updater + "/Kestrune.exe"), updater);
    EXPECT_EQ(Ostrolux::Test::ModeOf(Updater + "/Kestrune.exe"), 0755u);
    EXPECT_TRUE(ReadAll(Updater + "/Kestrune.exe_") == probe) << "the running updater set aside";
    EXPECT_EQ(Setup.Messages(), (std::vector<VBusMessage>{{"Quorvane_recheck_for_updates", 0, 0},
                                                          {"Ostrolux_recheck_for_updates", 0, 0}}));
}

TEST_F(InstallEndToEnd, AnInstallKilledWhilePuttingFilesInPlaceIsUndoneAndInstalledAgain)
{
    // Five files of the product, replaced by the update; the install process is killed after it put
    // three of them in place.
    const std::vector<std::string> names = {"Ostrolux.exe", "Ostrolux.chm", "EpsgTable.txt", "libmaps.so",
                                            "WorldCoastline.shp"};
    std::string manifest = "Folder:x:Ostrolux/3.1/Full/win64\r\n";
    for (const std::string& name : names)
    {
        const std::string bytes = "new " + name + std::string(100000, '.');
        Setup.Server.PutUpdateFile("Ostrolux/3.1/Full/win64/" + name, bytes);
        manifest += FileLine(name, "3.1.0.9", bytes);
        Setup.Installation.MakeFile(Product + "/" + name, "old " + name);
    }
    Setup.Server.SetUpdateReply(manifest);
    const auto namesIn = [](const std::string& folder)
    {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    };
    const std::vector<std::string> before = namesIn(Product);
    {
        const VScopedVariable kill{"OSTROLUX_PROBE_KILL_AT", "renamed:3"};
        ASSERT_TRUE(StartInstall(L"Ostrolux 64-bit"));
        ASSERT_TRUE(WaitForInstallProcess());
    }
    // Killed: it wrote no report, and its log ends with the third file put in place.
    EXPECT_FALSE(std::filesystem::exists(Report.PathOf("report.txt")));
    const std::string killedLog = LogOf(Updater);
    EXPECT_NE(killedLog.rfind("Putting in place " + Product + "/EpsgTable.txt"), std::string::npos)
        << killedLog;
    EXPECT_EQ(killedLog.find("Putting in place " + Product + "/libmaps.so"), std::string::npos) << killedLog;
    // Half old, half new, with the install's hidden files beside them.
    EXPECT_EQ(ReadAll(Product + "/Ostrolux.exe").substr(0, 16), "new Ostrolux.exe");
    EXPECT_EQ(ReadAll(Product + "/WorldCoastline.shp"), "old WorldCoastline.shp");
    EXPECT_GT(namesIn(Product).size(), before.size());

    // The next install (in a later second: its backup folder is a new one) undoes the interrupted one
    // first, then installs every file.
    QTest::qWait(1100);
    const auto report = Install(L"Ostrolux 64-bit");
    EXPECT_EQ(report.count("heading") ? report.at("heading") : "", "Installation complete") << LogOf(Updater);
    for (const std::string& name : names)
        EXPECT_TRUE(ReadAll(Product + "/" + name) == "new " + name + std::string(100000, '.')) << name;
    EXPECT_EQ(namesIn(Product), before) << "no leftovers";
    const std::string log = LogOf(Updater);
    EXPECT_NE(log.find("Not every file had been put in place: undoing the install."), std::string::npos)
        << log;
    EXPECT_EQ(namesIn(Updater + "/updatejournal"), std::vector<std::string>());

    // The backups of the second install hold the product as it was before the first.
    std::vector<std::string> backups = namesIn(Updater + "/updatebackup");
    ASSERT_EQ(backups.size(), 2u);
    for (const std::string& name : names)
        EXPECT_TRUE(ReadAll(Updater + "/updatebackup/" + backups[1] + "/" + name) == "old " + name) << name;
}

TEST_F(InstallEndToEnd, AnInstallKilledWhileBackingUpLeavesOnlyWholeCopies)
{
    // Three files of the product, of 2.5 MiB each (copied in three pieces), replaced by the update; the
    // install process is killed after the second piece of the second file's backup copy.
    const std::vector<std::string> names = {"Ostrolux.exe", "Notes.txt", "EpsgTable.txt"};
    const auto old = [](const std::string& name) { return "old " + name + std::string(5 << 19, 'o'); };
    std::string manifest = "Folder:x:Ostrolux/3.1/Full/win64\r\n";
    for (const std::string& name : names)
    {
        const std::string bytes = "new " + name;
        Setup.Server.PutUpdateFile("Ostrolux/3.1/Full/win64/" + name, bytes);
        manifest += FileLine(name, "3.1.0.9", bytes);
        Setup.Installation.MakeFile(Product + "/" + name, old(name));
    }
    Setup.Server.SetUpdateReply(manifest);
    // Every file below the folder: under the name of a product file, its whole old content; anything
    // else is named.
    const auto faults = [&](const std::string& folder)
    {
        std::string found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        {
            const std::string name = entry.path().filename().string();
            if (entry.is_directory())
                continue;
            if (std::find(names.begin(), names.end(), name) == names.end())
                found += "'" + name + "' ";
            else if (ReadAll(entry.path().string()) != old(name))
                found += "'" + name + "' is cut ";
        }
        return found;
    };
    {
        const VScopedVariable kill{"OSTROLUX_PROBE_KILL_AT", "copied:5"};
        ASSERT_TRUE(StartInstall(L"Ostrolux 64-bit"));
        ASSERT_TRUE(WaitForInstallProcess());
    }
    EXPECT_FALSE(std::filesystem::exists(Report.PathOf("report.txt")));
    std::vector<std::string> backups;
    for (const auto& entry : std::filesystem::directory_iterator(Updater + "/updatebackup"))
        backups.push_back(entry.path().string());
    ASSERT_EQ(backups.size(), 1u);
    // The first file's copy is whole; the second's is unfinished, under a name of its own.
    const std::string killed = faults(backups[0]);
    EXPECT_EQ(killed.find("cut"), std::string::npos) << killed;
    EXPECT_TRUE(killed.starts_with("'.Notes.txt.") || killed.starts_with("'.old.Notes.txt.")) << killed;

    // The next install (in a later second: its backup folder is a new one) removes it, then backs up
    // and installs every file.
    QTest::qWait(1100);
    const auto report = Install(L"Ostrolux 64-bit");
    EXPECT_EQ(report.count("heading") ? report.at("heading") : "", "Installation complete") << LogOf(Updater);
    for (const std::string& name : names)
        EXPECT_EQ(ReadAll(Product + "/" + name), "new " + name);
    EXPECT_NE(LogOf(Updater).find("Removed the unfinished backup copy " + backups[0] + "/."),
              std::string::npos)
        << LogOf(Updater);
    EXPECT_EQ(faults(Updater + "/updatebackup"), "");
    std::vector<std::string> copies;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Updater + "/updatebackup"))
        if (entry.is_regular_file())
            copies.push_back(entry.path().filename().string());
    std::sort(copies.begin(), copies.end());
    EXPECT_EQ(copies,
              (std::vector<std::string>{"EpsgTable.txt", "Notes.txt", "Ostrolux.exe", "Ostrolux.exe"}));
}

} // namespace
