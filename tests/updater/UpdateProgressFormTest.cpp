// The install progress window over an engine put into each state: the bar, the speed line, the
// buttons and texts of each state (looked at in screen grabs), closing while installing, the window
// that closes itself, "Run" and help.
#include "updater/UpdateProgressForm.h"

#include "tests/support/TempFolder.h"
#include "tests/support/qt/PlainMessageBoxRecorder.h"
#include "tests/support/qt/ScreenGrab.h"
#include "tests/updater/UpdaterFixture.h"
#include "toolkit/application/SynchronizationContextHost.h"
#include "toolkit/net/AsyncDownload.h"
#include "updater/FormParts.h"
#include "updater/Utilities.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <string>

#include <gtest/gtest.h>

namespace
{

using Ostrolux::Test::VPlainMessageBoxRecorder;

// ProgressPerMille maps position over maximum onto 0..1000: 512 of 1024 gives 500, and 6 GiB of 8
// GiB gives 750. Those last values do not fit in 32 bits, so the case shows the arithmetic stays
// in 64 bits. A maximum of 0 yields 0 rather than dividing by zero, and a position past the
// maximum (2000 of 1000) is held at 1000.
TEST(InstallProgress, PerMilleAndSpeedTexts)
{
    const struct
    {
        int64_t Position;
        int64_t Maximum;
        int PerMille;
    } cases[] = {{512, 1024, 500},
                 {5, 0, 0},
                 {2000, 1000, 1000},
                 {0, 1000, 0},
                 {int64_t{6} << 30, int64_t{8} << 30, 750}};
    for (const auto& c : cases)
        EXPECT_EQ(ProgressPerMille(c.Position, c.Maximum), c.PerMille) << c.Position << " of " << c.Maximum;
    // 45 seconds at 2048 bytes/s gives the under-a-minute wording and a rate of 2 KB/s; a
    // remaining time of -1 gives the unknown wording, and a rate of 0 is shown in bytes.
    EXPECT_EQ(DownloadSpeedText(45, 2048), L"Less than a minute remaining; 2 KB/s");
    EXPECT_EQ(DownloadSpeedText(-1, 0), L"Unknown time remaining; 0 bytes/s");
}

// The window is shown over a real engine held in Downloading; each test then writes the engine's
// fields directly and lets Put redraw the window, so no engine step has to run.
class InstallProgressWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The stalled file's URL points at this server, so a server that failed to start would
        // leave the engine with nothing to wait on.
        ASSERT_TRUE(Server.IsRunning()) << Server.Error();
        SetProgramFolder(Folder.WidePathOf(""));
        // The window starts the engine when it is first shown: on an update whose one file never
        // comes, so that the engine stays in Downloading while the tests set its values.
        Ostrolux::Test::VDescription description;
        description.InstallFolder = Folder.WidePathOf("");
        // One entry whose URL on the test server never answers, with size 10 and an empty digest,
        // so the engine stops in Downloading.
        description.Files = {{Server.WideUrl("/stall"), L"Ostrolux.exe", 10, L""}};
        // The writer must be open before the window is shown, because showing it starts the
        // engine, which reads the description; its destructor joins the writing thread when SetUp
        // returns.
        Ostrolux::Test::VDescriptionWriter writer(description);
        ASSERT_TRUE(writer.Opened);
        Form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
        // The pointer is not owned here; once the window closes, GetEngine returns nullptr and
        // this pointer must not be used.
        Engine = Form.GetEngine();
        ASSERT_NE(Engine, nullptr);
        // Waits up to 10 seconds for the engine to read the description and start the download.
        ASSERT_TRUE(
            QTest::qWaitFor([this] { return Engine->GetState() == VUpdaterState::Downloading; }, 10000));
    }
    void TearDown() override { SetProgramFolder(L""); }

    // The fields are set before RefreshFromUpdater because the form reads state and texts from the
    // engine only during that call.
    void Put(VUpdaterState state, const std::wstring& heading, const std::wstring& detail)
    {
        Engine->State = state;
        Engine->SetStatusTexts(heading, detail);
        Form.RefreshFromUpdater();
    }

    Ostrolux::Test::VScopedRuntimeFolder Runtime;
    Ostrolux::Test::VTestHttpServer Server;
    Ostrolux::Test::VTempFolder Folder;
    Ostrolux::VSynchronizationContextHost Host;
    VPlainMessageBoxRecorder Boxes;
    // Members are built in declaration order, so the runtime folder, server, temp folder, context
    // host and box recorder exist before the form and outlive it.
    TUpdateProgressForm Form;
    VUpdater* Engine = nullptr;
};

TEST_F(InstallProgressWindow, DownloadingShowsTheMeasuredProgressAndTheRate)
{
    Engine->TotalBytes = 4;
    Engine->DownloadedBytes = 1;
    // The start is set 15 seconds back; the cast to uint32_t keeps the subtraction in the engine's
    // wrapping tick arithmetic.
    Engine->DownloadStartTicks = static_cast<uint32_t>(Ostrolux::Detail::TickMilliseconds()) - 15000;
    Engine->BytesPerSecond = 2048;
    Engine->ProgressPosition = 512;
    Engine->ProgressMax = 1024;
    Put(VUpdaterState::Downloading, L"Downloading updates", L"Downloading 'Ostrolux.exe'...");

    // The bar always runs on a scale of 1000, so 512 of 1024 shows as 500.
    EXPECT_EQ(Form.progressContactingServer->maximum(), 1000);
    EXPECT_EQ(Form.progressContactingServer->value(), 500);
    EXPECT_TRUE(Form.lblDownloadSpeed->isVisible());
    // The line shows the same wording that DownloadSpeedText gives for the under-a-minute case at
    // 2048 bytes/s.
    EXPECT_EQ(Form.lblDownloadSpeed->text(), QStringLiteral("Less than a minute remaining; 2 KB/s"));
    EXPECT_TRUE(Form.btnCancel->isEnabled());
    EXPECT_FALSE(Form.btnRetry->isVisible());
    EXPECT_FALSE(Form.btnRunQuorvane->isVisible());
    EXPECT_EQ(Form.lblMajorDesc->text(), QStringLiteral("Downloading updates"));
    EXPECT_EQ(Form.lblMinorDesc->Caption(), QStringLiteral("Downloading 'Ostrolux.exe'..."));
    // A detail that fits its line gets no hint.
    EXPECT_TRUE(Form.lblMinorDesc->toolTip().isEmpty());
    Ostrolux::Test::SaveScreenGrab(Form, QStringLiteral("UpdateProgressDownloading"));

    // A detail wider than its line shows in full as the hint; the bar never passes its end.
    const std::wstring wide = L"Downloading '" + std::wstring(120, L'x') + L".exe'...";
    // 3000 of 1024 would pass the end; the per-mille value is held at 1000.
    Engine->ProgressPosition = 3000;
    Put(VUpdaterState::Downloading, L"Downloading updates", wide);
    EXPECT_EQ(Form.lblMinorDesc->toolTip().toStdWString(), wide);
    EXPECT_NE(Form.lblMinorDesc->text().toStdWString(), wide);
    EXPECT_EQ(Form.progressContactingServer->value(), 1000);

    // Installing files: measured, and the window cannot be closed.
    Put(VUpdaterState::Installing, L"Installing updates", L"Installing files");
    EXPECT_FALSE(Form.lblDownloadSpeed->isVisible());
    EXPECT_FALSE(Form.btnCancel->isEnabled());
    // While installing, close() is refused, the window stays shown and the engine is kept.
    EXPECT_FALSE(Form.close());
    EXPECT_TRUE(Form.isVisible());
    EXPECT_NE(Form.GetEngine(), nullptr);
    // An installer program: the bar moves without measure.
    Engine->IsInstallOnly = true;
    Put(VUpdaterState::Installing, L"Installing updates", L"Running the installer");
    // A QProgressBar with a maximum of 0 shows a busy bar that has no value.
    EXPECT_EQ(Form.progressContactingServer->maximum(), 0);
}

TEST_F(InstallProgressWindow, AnErrorOffersRetryOnlyWhenTheEngineCan)
{
    // FailedState names the step that failed; Downloading is one the engine can retry, so Retry is
    // shown, enabled and made the default button.
    Engine->FailedState = VUpdaterState::Downloading;
    Put(VUpdaterState::Error, L"An error occurred",
        L"The file 'Ostrolux.exe' was not completely downloaded. Please try again.");
    EXPECT_TRUE(Form.btnRetry->isVisible());
    EXPECT_TRUE(Form.btnRetry->isEnabled());
    EXPECT_TRUE(Form.btnRetry->isDefault());
    EXPECT_EQ(Form.btnCancel->text(), QStringLiteral("Close"));
    // On an error the bar is shown filled and takes FailedBarColor as its highlight.
    EXPECT_EQ(Form.progressContactingServer->value(), 100);
    EXPECT_EQ(Form.progressContactingServer->palette().color(QPalette::Highlight), QColor(FailedBarColor));
    Ostrolux::Test::SaveScreenGrab(Form, QStringLiteral("UpdateProgressError"));

    // A failure while Idle, while the update information is read, offers no retry.
    Engine->FailedState = VUpdaterState::Idle;
    Put(VUpdaterState::Error, L"An error occurred", L"There was an error reading the update information. 1");
    EXPECT_FALSE(Form.btnRetry->isVisible());

    // Closing destroys the engine; the engine's next step arriving later does nothing.
    Form.PostContinueMessage();
    EXPECT_TRUE(Form.close());
    EXPECT_EQ(Form.GetEngine(), nullptr);
    QTest::qWait(20);
}

TEST_F(InstallProgressWindow, ACompleteUpdateOffersToRunTheProduct)
{
    Engine->ProductName = L"Ostrolux";
    Engine->InstallFolder = Folder.WidePathOf("Ostrolux");
    // An empty detail is allowed in the Complete state.
    Put(VUpdaterState::Complete, L"Installation complete", L"");
    EXPECT_TRUE(Form.btnRunQuorvane->isVisible());
    EXPECT_EQ(Form.btnRunQuorvane->text(), QStringLiteral("Run Ostrolux"));
    EXPECT_TRUE(Form.btnRunQuorvane->isDefault());
    // The Run button gets focus and is the default, so Enter starts the product.
    EXPECT_TRUE(Form.btnRunQuorvane->hasFocus());
    EXPECT_EQ(Form.btnCancel->text(), QStringLiteral("Close"));
    EXPECT_EQ(Form.progressContactingServer->value(), 100);
    Ostrolux::Test::SaveScreenGrab(Form, QStringLiteral("UpdateProgressComplete"));

    // No Ostrolux.exe there; a name from the manifest that leaves the folder is not started either.
    QTest::mouseClick(Form.btnRunQuorvane, Qt::LeftButton);
    Engine->ProductName = L"../Ostrolux";
    // The script is written at the folder root, where '../Ostrolux.exe' from the install folder
    // would lead, so the second refusal comes from the name leaving the folder and not from a
    // missing file.
    Folder.WriteFile("Ostrolux.exe", "#!/bin/sh\n");
    QTest::mouseClick(Form.btnRunQuorvane, Qt::LeftButton);
    ASSERT_EQ(Boxes.Calls().size(), 2u);
    EXPECT_EQ(Boxes.Calls()[0].Text, L"There was an error running Ostrolux.exe");
    EXPECT_EQ(Boxes.Calls()[0].Caption, L"Quorvane Update");
    EXPECT_EQ(Boxes.Calls()[0].Flags, Ostrolux::MB_ICONERROR);
    EXPECT_EQ(Boxes.Calls()[1].Text, L"There was an error running ../Ostrolux.exe");
    // Neither failed start closes the window.
    EXPECT_TRUE(Form.isVisible());

    // F1 without the help file.
    QTest::keyClick(Form.btnRunQuorvane, Qt::Key_F1);
    ASSERT_EQ(Boxes.Calls().size(), 3u);
    EXPECT_EQ(Boxes.Calls()[2].Text, L"Unable to find help file");
    EXPECT_EQ(Boxes.Calls()[2].Caption, L"Missing Help");
}

TEST_F(InstallProgressWindow, AnInstallerOrUpdaterUpdateClosesTheWindowItself)
{
    for (const bool installer : {true, false})
    {
        // A second, local window per loop pass; its engine's state is forced to Complete without a
        // download.
        TUpdateProgressForm form;
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        VUpdater* engine = form.GetEngine();
        engine->IsInstallOnly = installer;
        engine->IsUpdaterUpdateOnly = !installer;
        engine->State = VUpdaterState::Complete;
        form.RefreshFromUpdater();
        // Not inside the engine's own report.
        EXPECT_TRUE(form.isVisible());
        EXPECT_FALSE(form.btnRunQuorvane->isVisible());
        // The window closes itself later, from the event loop, which qWaitFor runs; after that the
        // window no longer holds an engine.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 5000)) << installer;
        EXPECT_EQ(form.GetEngine(), nullptr);
    }
}

} // namespace
