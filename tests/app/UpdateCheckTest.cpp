// The update check of the main window with a stand-in updater (a script that records its arguments)
// staged in a program-files folder of the test: the silent check at start-up, the visible one from
// the menu, the offer and the recheck, which the updater's broadcasts on the message bus start, and
// the boxes for a missing updater and a failed start. A grab of the offer is saved for a person to
// look at.
#include "app/UpdateCheck.h"

#include "app/MainForm.h"
#include "foundation/files/FileSystem.h"
#include "foundation/system/VersionInfo.h"
#include "foundation/text/Encoding.h"
#include "platform/MessageBus.h"
#include "tests/support/TempFolder.h"
#include "tests/support/app/MainFormWait.h"
#include "tests/support/app/TestApplicationContext.h"
#include "tests/support/qt/MessageBoxRecorder.h"
#include "tests/support/qt/PlainMessageBoxRecorder.h"
#include "tests/support/qt/ScreenGrab.h"
#include "toolkit/application/SynchronizationContextHost.h"
#include "toolkit/dialogs/MessageBoxFlags.h"

#include <QAction>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

const std::wstring MissingText =
    L"Ostrolux is unable to check for software updates as Kestrune.exe is missing. "
    L"Please reinstall Ostrolux to enable this functionality.";

class UpdateCheck : public testing::Test
{
protected:
    UpdateCheck() { SetUpdaterProgramFilesFolder(Programs.WidePathOf("")); }
    ~UpdateCheck() override
    {
        Form.reset();
        SetUpdaterProgramFilesFolder(std::nullopt);
    }

    std::string UpdaterFolder() const { return Programs.PathOf("Quorvane Software/Quorvane Updater"); }
    std::string ArgumentsFile() const { return Programs.PathOf("arguments.txt"); }

    // The stand-in updater: appends its arguments, one a line, and an empty line to arguments.txt.
    void StageUpdater(bool executable = true)
    {
        std::filesystem::create_directories(UpdaterFolder());
        const std::string path = UpdaterFolder() + "/Kestrune.exe";
        std::ofstream script(path);
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" << ArgumentsFile()
               << "'\necho >> '" << ArgumentsFile() << "'\n";
        script.close();
        std::filesystem::permissions(path, executable ? std::filesystem::perms::owner_all
                                                      : std::filesystem::perms::owner_read |
                                                            std::filesystem::perms::owner_write);
    }

    // The argument lists of the updater's runs so far, waiting until there are count of them.
    std::vector<std::vector<std::string>> Runs(size_t count)
    {
        std::vector<std::vector<std::string>> runs;
        (void)QTest::qWaitFor(
            [&]
            {
                runs.clear();
                std::ifstream in(ArgumentsFile());
                std::vector<std::string> run;
                for (std::string line; std::getline(in, line);)
                {
                    if (!line.empty())
                        run.push_back(line);
                    else
                    {
                        runs.push_back(run);
                        run.clear();
                    }
                }
                return runs.size() >= count;
            },
            Ostrolux::Test::LoadedMachineWaitMs);
        return runs;
    }

    void ShowForm()
    {
        Form = std::make_unique<TMainForm>();
        Form->show();
        ASSERT_TRUE(Ostrolux::Test::WaitUntilIdle(*Form));
    }

    void Broadcast(const char* name, int64_t lParam)
    {
        ASSERT_EQ(Platform::BroadcastMessage(name, 0, lParam), 0);
    }

    Ostrolux::Test::VTestApplicationContext App;
    VSynchronizationContextHost Host;
    Ostrolux::Test::VMessageBoxRecorder Boxes{IDNO};
    Ostrolux::Test::VPlainMessageBoxRecorder PlainBoxes;
    Ostrolux::Test::VTempFolder Programs;
    std::unique_ptr<TMainForm> Form;
};

TEST(UpdaterCommand, PathAndArguments)
{
    EXPECT_EQ(GetUpdaterPath(L"/opt/stage/"), L"/opt/stage/Quorvane Software/Quorvane Updater/Kestrune.exe");
    EXPECT_EQ(GetUpdaterPath(L""), L"");
    EXPECT_EQ(GetUpdaterArguments(true, L"1.2.3.4"),
              (std::vector<std::wstring>{L"/check:silent", L"/OXVersion:1.2.3.4", L"/Beta:false"}));
    EXPECT_EQ(GetUpdaterArguments(false, L"1.2.3.4"),
              (std::vector<std::wstring>{L"/check", L"/OXVersion:1.2.3.4", L"/Beta:false"}));
}

TEST_F(UpdateCheck, StartupChecksSilentlyAndTheMenuVisibly)
{
    StageUpdater();
    ShowForm();
    const std::string version = "/OXVersion:" + WideToNarrow(VVersionInfo().GetFileVersionText());
    ASSERT_EQ(version.size(), std::string("/OXVersion:1.0.0.0").size()) << "four parts";
    auto runs = Runs(1);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0], (std::vector<std::string>{"/check:silent", version, "/Beta:false"}));

    Form->mnuCheckForUpdates->trigger();
    runs = Runs(2);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1], (std::vector<std::string>{"/check", version, "/Beta:false"}));
    EXPECT_TRUE(PlainBoxes.Calls().empty());
}

TEST_F(UpdateCheck, AMissingUpdaterWarnsAtStartupAndFromTheMenu)
{
    ShowForm();
    ASSERT_EQ(PlainBoxes.Calls().size(), 1u);
    EXPECT_EQ(PlainBoxes.Calls()[0].Text, MissingText);
    EXPECT_EQ(PlainBoxes.Calls()[0].Caption, L"Warning");
    EXPECT_EQ(PlainBoxes.Calls()[0].Flags, static_cast<uint32_t>(MB_ICONWARNING));
    EXPECT_EQ(PlainBoxes.Calls()[0].Owner, Form.get());
    EXPECT_TRUE(Form->isVisible()) << "the window opens all the same";

    Form->mnuCheckForUpdates->trigger();
    ASSERT_EQ(PlainBoxes.Calls().size(), 2u);
    EXPECT_EQ(PlainBoxes.Calls()[1].Text, MissingText);

    // A program that lies in no maker's folder has no program-files folder: the same box.
    SetUpdaterProgramFilesFolder(L"");
    Form->mnuCheckForUpdates->trigger();
    ASSERT_EQ(PlainBoxes.Calls().size(), 3u);
    EXPECT_EQ(PlainBoxes.Calls()[2].Text, MissingText);
}

TEST_F(UpdateCheck, AnUpdaterThatCannotStartIsAnError)
{
    StageUpdater(false);
    ShowForm();
    ASSERT_EQ(PlainBoxes.Calls().size(), 1u);
    EXPECT_EQ(PlainBoxes.Calls()[0].Text, L"Ostrolux was unable to check for software updates.");
    EXPECT_EQ(PlainBoxes.Calls()[0].Caption, L"Error");
    EXPECT_EQ(PlainBoxes.Calls()[0].Flags, static_cast<uint32_t>(MB_ICONERROR));
}

TEST_F(UpdateCheck, TheUpdatersBroadcastsShowAndHideTheOfferAndStartChecks)
{
    StageUpdater();
    ShowForm();
    ASSERT_EQ(Runs(1).size(), 1u);
    EXPECT_FALSE(Form->tbxUpdateAvailable->isVisible());
    // The grab shows the whole menu bar: the test screen is smaller than the window's minimum size.
    Form->setWindowState(Qt::WindowNoState);
    Form->resize(1080, 787);

    Broadcast("Ostrolux_updates_available", 4);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Form->tbxUpdateAvailable->isVisible(); },
                                Ostrolux::Test::LoadedMachineWaitMs));
    EXPECT_EQ(Form->PendingUpdateType, 4);
    EXPECT_EQ(Form->tbxUpdateAvailable->text(), QStringLiteral("New version available"));
    EXPECT_TRUE(Form->actUpdatesAvailable->isEnabled());
    Ostrolux::Test::SaveScreenGrab(*Form, QStringLiteral("UpdateCheck.Offer"));

    // Another kind while the offer shows keeps its caption.
    Broadcast("Ostrolux_updates_available", 7);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Form->PendingUpdateType == 7; }, Ostrolux::Test::LoadedMachineWaitMs));
    QTest::qWait(20);
    EXPECT_EQ(Form->tbxUpdateAvailable->text(), QStringLiteral("New version available"));

    QTest::mouseClick(Form->tbxUpdateAvailable, Qt::LeftButton);
    auto runs = Runs(2);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].at(0), "/check");

    Broadcast("Ostrolux_updates_available", 9);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Form->tbxUpdateAvailable->isVisible(); },
                                Ostrolux::Test::LoadedMachineWaitMs));
    EXPECT_FALSE(Form->actUpdatesAvailable->isEnabled());

    Broadcast("Ostrolux_recheck_for_updates", 0);
    runs = Runs(3);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[2].at(0), "/check");
    EXPECT_TRUE(PlainBoxes.Calls().empty());
}

} // namespace
} // namespace Ostrolux
