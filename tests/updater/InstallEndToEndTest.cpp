// An install end to end on loopback: the update list window of this process checks the loopback
// update server, and its install button hands the ticked update to a second process, a copy of the
// updater (with an observer of its install window, tests/support/programs/KestruneProbe.cpp) that is
// the hand-off's executable and runs offscreen. That process downloads the update's files from the
// same server, checks their digests and installs them; the update of a product ends with "Run
// Ostrolux" on offer (looked at in a screen grab), the updater's own update with the new updater in
// place of the running one and both products told to check again.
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

    // Opens the window for Ostrolux, ticks the row of that name, presses the install button and waits
    // for the install process's report.
    std::map<std::string, std::string> Install(const std::wstring& row)
    {
        std::map<std::string, std::string> report;
        TUpdateForm form;
        form.SetProductName(L"Ostrolux");
        form.show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return form.lstUpdateList->topLevelItemCount() > 0; }, 20000));
        const auto rows = form.lstUpdateList->findItems(QString::fromStdWString(row), Qt::MatchExactly, 1);
        if (rows.size() != 1)
        {
            ADD_FAILURE() << "no row " << Ostrolux::WideToUtf8(row);
            return report;
        }
        rows[0]->setCheckState(0, Qt::Checked);
        QTest::mouseClick(form.btnInstall, Qt::LeftButton);
        EXPECT_TRUE(Boxes.Calls().empty()) << "the hand-off failed";
        EXPECT_FALSE(form.isVisible()) << "the window closes after the hand-off";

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

} // namespace
