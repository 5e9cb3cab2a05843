// The update list window over the check's fakes (a fake installation with a scripted Varnolt, the
// loopback update server as the custom server): the check's states (looked at in screen grabs), the
// list with its ticks, sizes and descriptions, the server's messages, help, the hand-off and the
// placement.
#include "updater/UpdateForm.h"

#include "foundation/text/Encoding.h"
#include "platform/NetworkStatus.h"
#include "platform/RegistryStore.h"
#include "tests/support/qt/MessageBoxRecorder.h"
#include "tests/support/qt/PlainMessageBoxRecorder.h"
#include "tests/support/qt/ScreenGrab.h"
#include "tests/updater/SilentCheckFixture.h"
#include "toolkit/application/SynchronizationContextHost.h"
#include "toolkit/label/ContactAddresses.h"
#include "toolkit/label/FormatLabel.h"
#include "updater/FormParts.h"
#include "updater/UpdateListTexts.h"
#include "updater/Utilities.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTest>
#include <QTreeWidget>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{

using Ostrolux::Utf8ToWide;
using Ostrolux::VRegKey;
using Ostrolux::WideToUtf8;
using Ostrolux::Test::VMessageBoxRecorder;
using Ostrolux::Test::VPlainMessageBoxRecorder;
using Ostrolux::Test::VSilentCheckSetup;

// For the installed Ostrolux 3.1.0.5: its update (with release notes), a new version and the
// updater's own update; listed for Ostrolux as the new version, the update, the updater.
const char ListedManifest[] = "Folder:x:Ostrolux/3.1/Full/win64\r\n"
                              "File:Ostrolux.exe:3.1.0.9:4194205\r\n"
                              "File:releasenotes.txt:1.0:100\r\n"
                              "Folder:x:Ostrolux/3.2/Setup\r\n"
                              "File:OstroluxSetup.exe:3.2.0.1:1023\r\n"
                              "Folder:x:Kestrune/2.4\r\n"
                              "File:Kestrune.exe:2.4.0.7:4194304\r\n";

std::wstring TextOf(const Ostrolux::VFormatLabel* label)
{
    std::wstring text;
    for (const std::wstring& line : label->GetLines())
        text += line;
    return text;
}

// Each test gets fresh fakes through Setup. SetUp points the registry folder, the program folder
// and the network probe at them and installs a recording hand-off, keeping the old probe and
// hand-off. TearDown destroys the form first and then restores each global in turn.
class UpdateForm : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An empty problem text means the fake installation and server were built; otherwise the
        // test stops here before any global is changed.
        ASSERT_EQ(Setup.Problem(), "");
        Platform::SetRegistryFolder(Setup.Installation.RegistryFolder());
        // Clears any server address left by an earlier test, both here and in TearDown, so every
        // test starts from the same address.
        ForgetServerAddress();
        SetProgramFolder(Utf8ToWide(Setup.Installation.UpdaterFolder()));
        // The probe always reports the network as up, so the check goes on to contact the loopback
        // server.
        NetworkBefore = Platform::SetNetworkProbe([] { return true; });
        // The recording hand-off stores each item's display name and runs WhileHandingOff from
        // inside the call, so a test can act while a hand-off is in progress. It then returns
        // HandOffSucceeds as the result of the hand-off.
        HandOffBefore = SetUpdateHandOff(
            [this](const VUpdateInfo& item)
            {
                HandedOff.push_back(item.DisplayName);
                if (WhileHandingOff)
                    WhileHandingOff();
                return HandOffSucceeds;
            });
    }
    void TearDown() override
    {
        // The form goes first, while the fakes and the replaced globals it may use are still in
        // place.
        Form.reset();
        SetUpdateHandOff(HandOffBefore);
        Platform::SetNetworkProbe(NetworkBefore);
        SetProgramFolder(L"");
        ForgetServerAddress();
        Platform::SetRegistryFolder("");
    }

    // Makes and shows the window, and waits for the check's answer.
    void Open(const std::wstring& productName = L"")
    {
        // A failed ASSERT in this helper only returns from the helper, so the calling test goes on
        // with whatever form exists.
        Form = std::make_unique<TUpdateForm>();
        Form->SetProductName(productName);
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
        // Waits up to 20 seconds for an answer. The 50 ms wait after it lets queued events run
        // before the test reads the widgets.
        ASSERT_TRUE(QTest::qWaitFor([this] { return Answered(); }, 20000));
        QTest::qWait(50);
    }
    // The check has answered once Cancel has turned into Close, which shows a final message, or
    // once the list holds at least one row.
    bool Answered() const
    {
        return Form->btnCancel->text() == QStringLiteral("Close") ||
               Form->lstUpdateList->topLevelItemCount() > 0;
    }
    // Top-level row r of the update list, or null when there is no such row.
    QTreeWidgetItem* Row(int r) const { return Form->lstUpdateList->topLevelItem(r); }

    // Members are built in declaration order: the fakes, the synchronization host and the
    // recorders exist before any form, which is made later in Open.
    VSilentCheckSetup Setup{""};
    Ostrolux::VSynchronizationContextHost Host;
    // Every message box the form shows is recorded instead of shown, and each one is answered with
    // IDOK.
    VMessageBoxRecorder Boxes{Ostrolux::IDOK};
    VPlainMessageBoxRecorder PlainBoxes;
    Platform::VNetworkProbe NetworkBefore;
    VUpdateHandOff HandOffBefore;
    std::vector<std::wstring> HandedOff;
    std::function<void()> WhileHandingOff;
    bool HandOffSucceeds = true;
    std::unique_ptr<TUpdateForm> Form;
};

// The form is built and shown without Open, because Open's wait for an answer would never end
// while the reply is held back.
TEST_F(UpdateForm, WhileCheckingItSaysSo)
{
    // The server never completes its reply, so every expectation below sees the form in its
    // checking state.
    Setup.Server.SetUpdateReplyNeverEnding();
    Form = std::make_unique<TUpdateForm>();
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    EXPECT_EQ(TextOf(Form->lblServerState), L"Getting update information from the server...");
    EXPECT_TRUE(Form->progressContactingServer->isVisible());
    // A progress bar whose maximum is 0 is drawn by Qt as a busy marquee rather than a filled
    // amount.
    EXPECT_EQ(Form->progressContactingServer->maximum(), 0) << "a marquee";
    EXPECT_FALSE(Form->btnInstall->isEnabled());
    EXPECT_EQ(Form->btnCancel->text(), QStringLiteral("Cancel"));
    EXPECT_FALSE(Form->lstUpdateList->isVisible());
    EXPECT_EQ(Form->lblUpdaterVersion->text(), QStringLiteral("Updater version: 2.3.1.45"));
    // A custom server is in use: the loopback one.
    EXPECT_TRUE(Form->imgWarningURL->isVisible());
    // The tooltip names the loopback server's root address, built the same way the server reports
    // it.
    EXPECT_EQ(Form->imgWarningURL->toolTip().toStdWString(),
              L"Using custom server '" + Setup.Server.WideUrl("/") + L"'");
}

TEST_F(UpdateForm, ACheckThatListsNothingSaysWhy)
{
    // The contact sentence appended to both failure texts below: a line break, then a mailto link
    // showing the support address.
    const std::wstring contact = std::wstring(L"[br/]Please contact [link=\"mailto:") +
                                 Ostrolux::SupportEmailAddress + L"\"]" + Ostrolux::SupportEmailAddress +
                                 L"[/].";
    struct VCase
    {
        const char* Name;
        std::function<void()> Prepare;
        std::wstring Product;
        std::wstring Text;
        bool Failed;
    };
    // Without Varnolt last: it stays removed.
    const VCase cases[] = {
        {"UpdateFormNoResponse", [this] { Setup.Server.SetUpdateReply(""); }, L"Ostrolux",
         L"Your Ostrolux was unable to get a response from the server. Please check your network connection "
         L"and try "
         L"again." +
             contact,
         true},
        {"UpdateFormUpToDate", [this] { Setup.Server.SetUpdateReply("No sections here"); }, L"",
         L"Software is up-to-date.", false},
        {"UpdateFormFailed", [this] { Setup.Installation.RemoveVarnolt(); }, L"Ostrolux",
         L"Unable to check for software updates as Varnolt.exe is missing. Please reinstall your Quorvane "
         L"Software "
         L"application to enable this functionality." +
             contact,
         true},
    };
    // All cases share one fixture, so their changes build up in order. The second reply replaces
    // the first, and the removal in the last case is never undone.
    for (const VCase& c : cases)
    {
        c.Prepare();
        Open(c.Product);
        EXPECT_EQ(TextOf(Form->lblServerState), c.Text) << c.Name;
        // A finished check always shows a full bar, 100 of 100. Only the failing cases paint its
        // highlight in FailedBarColor.
        EXPECT_EQ(Form->progressContactingServer->maximum(), 100) << c.Name;
        EXPECT_EQ(Form->progressContactingServer->value(), 100) << c.Name;
        EXPECT_EQ(Form->progressContactingServer->palette().color(QPalette::Highlight) ==
                      QColor(FailedBarColor),
                  c.Failed)
            << c.Name;
        EXPECT_EQ(Form->btnCancel->text(), QStringLiteral("Close")) << c.Name;
        EXPECT_FALSE(Form->btnInstall->isEnabled()) << c.Name;
        EXPECT_FALSE(Form->lstUpdateList->isVisible()) << c.Name;
        // The label and the bar fit in their panel.
        EXPECT_LE(Form->progressContactingServer->geometry().bottom(), Form->pnlGettingInfo->height())
            << c.Name;
        // One screen grab per case, named after the case, for looking at the final state.
        Ostrolux::Test::SaveScreenGrab(*Form, QString::fromLatin1(c.Name));
        // Destroying the form lets the next Open build a new one and start a new check.
        Form.reset();
    }
}

TEST_F(UpdateForm, TheServersMessagesOpenFromTheErrorLink)
{
    // Two ERROR lines whose brackets must come out escaped as entities in the markup, so they are
    // not read as tags.
    Setup.Server.SetUpdateReply("ERROR: Database [down]\nERROR: try later");
    Open();
    // rfind from position 0 is a prefix test: the label text must begin with the error link.
    EXPECT_EQ(TextOf(Form->lblServerState)
                  .rfind(L"The server encountered [link=\"SHOWSERVERERRORS\"]an error.[/link]", 0),
              0u);
    bool handled = false;
    // A link other than the server-errors one leaves handled false. The next call spells the
    // target in a different case from the markup and is still handled, so the link match ignores
    // case.
    Form->lblServerStateClickLink(*Form->lblServerState, L"mailto:x", handled);
    EXPECT_FALSE(handled);
    Form->lblServerStateClickLink(*Form->lblServerState, L"showServerErrors", handled);
    EXPECT_TRUE(handled);
    ASSERT_EQ(Boxes.Calls().size(), 1u);
    EXPECT_EQ(Boxes.Calls()[0].Caption, L"Server errors");
    // Only the low byte of the flags is compared, which holds the icon and button bits.
    EXPECT_EQ(Boxes.Calls()[0].Flags & 0xFF, Ostrolux::MB_ICONERROR | Ostrolux::MB_OK);
    // The box shows exactly the markup that ServerErrorsMarkup builds from the collection's server
    // messages.
    EXPECT_EQ(Boxes.Calls()[0].Markup(), ServerErrorsMarkup(Form->GetUpdates().ServerMessages).GetMarkup());
    EXPECT_NE(Boxes.Calls()[0].Markup().find(L"[*] Database &#91;down&#93;"), std::wstring::npos)
        << WideToUtf8(Boxes.Calls()[0].Markup());
}

TEST_F(UpdateForm, AnUpdateNamingAFileOutsideItsFolderIsListedAmongTheServersMessages)
{
    // The file name starts with "../", so it points outside its folder. The section is left out of
    // the list and is reported among the server messages.
    Setup.Server.SetUpdateReply("Folder:x:Kestrune/2.4\r\nFile:../Kestrune.exe:2.4.0.7:900\r\n");
    Open();
    EXPECT_EQ(Form->lstUpdateList->topLevelItemCount(), 0);
    bool handled = false;
    // The upper-case target used in the markup opens the same message box.
    Form->lblServerStateClickLink(*Form->lblServerState, L"SHOWSERVERERRORS", handled);
    ASSERT_EQ(Boxes.Calls().size(), 1u);
    EXPECT_NE(Boxes.Calls()[0].PlainText().find(L"its file '../Kestrune.exe' would not be installed"),
              std::wstring::npos)
        << WideToUtf8(Boxes.Calls()[0].PlainText());
}

// With the manifest above, the three rows come in the order new version, update, updater.
TEST_F(UpdateForm, TheListTicksOneUpdateAndDescribesTheSelectedOne)
{
    Setup.Server.SetUpdateReply(ListedManifest);
    Open(L"Ostrolux");
    ASSERT_EQ(Form->lstUpdateList->topLevelItemCount(), 3);
    EXPECT_TRUE(Form->lstUpdateList->isVisible());
    EXPECT_FALSE(Form->pnlGettingInfo->isVisible());
    // Sizes are shown in whole KB, rounded down. 1023 bytes gives 0 KB. 4194205 bytes gives 4095
    // KB, because the release notes' 100 bytes are not counted (with them it would be 4096).
    // 4194304 bytes gives exactly 4096 KB.
    const std::vector<std::vector<QString>> rows = {
        {"", "Ostrolux Setup", "3.2.0.1", "0 KB"},
        {"", "Ostrolux 64-bit", "3.1.0.9", "4095 KB"},
        {"", "Quorvane Software Updater", "2.4.0.7", "4096 KB"},
    };
    for (int r = 0; r < 3; ++r)
        for (int column = 0; column < 4; ++column)
            EXPECT_EQ(Row(r)->text(column), rows[static_cast<size_t>(r)][static_cast<size_t>(column)]) << r;

    // On arrival the first row is ticked and selected, so Install is enabled without any user
    // action.
    EXPECT_EQ(Row(0)->checkState(0), Qt::Checked);
    EXPECT_TRUE(Row(0)->isSelected());
    EXPECT_TRUE(Form->btnInstall->isEnabled());
    EXPECT_EQ(Form->GetCheckedIndex(), 0);
    EXPECT_EQ(TextOf(Form->lblDescriptionText), L"Install a new version of Ostrolux.");
    Ostrolux::Test::SaveScreenGrab(*Form, QStringLiteral("UpdateFormListed"));

    // Ticking another row unticks the first and selects and describes the new one, so the ticks
    // act as a single choice.
    Row(1)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(Row(0)->checkState(0), Qt::Unchecked);
    EXPECT_TRUE(Row(1)->isSelected());
    EXPECT_EQ(Form->GetCheckedIndex(), 1);
    EXPECT_EQ(Form->GetDetailsIndex(), 1);
    // The update's description names the installed version and adds a release-notes link, because
    // its section listed a release-notes file.
    EXPECT_EQ(
        TextOf(Form->lblDescriptionText),
        L"Update Ostrolux 64-bit to the latest version.[br/]Currently installed version is 3.1.0.5.[br/]"
        L"[link=\"RELEASENOTES\"]View the release notes.[/]");
    EXPECT_TRUE(Form->btnInstall->isEnabled());

    // Deselecting keeps the row's description; unticking disables the install button.
    Form->lstUpdateList->clearSelection();
    EXPECT_EQ(
        TextOf(Form->lblDescriptionText),
        L"Update Ostrolux 64-bit to the latest version.[br/]Currently installed version is 3.1.0.5.[br/]"
        L"[link=\"RELEASENOTES\"]View the release notes.[/]");
    // With no row ticked, Install is disabled and GetCheckedIndex reports -1.
    Row(1)->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(Form->btnInstall->isEnabled());
    EXPECT_EQ(Form->GetCheckedIndex(), -1);
}

TEST_F(UpdateForm, InstallHandsTheTickedUpdateOffOnce)
{
    Setup.Server.SetUpdateReply(ListedManifest);
    Open(L"Ostrolux");
    // Ticks the updater row; its display name is what the hand-off records.
    Row(2)->setCheckState(0, Qt::Checked);

    // A failed hand-off says so and keeps the window; a press while handing off does nothing.
    HandOffSucceeds = false;
    // A second Install press is made from inside the hand-off. HandedOff holding a single name
    // below proves that this press started nothing.
    WhileHandingOff = [this] { QTest::mouseClick(Form->btnInstall, Qt::LeftButton); };
    QTest::mouseClick(Form->btnInstall, Qt::LeftButton);
    EXPECT_EQ(HandedOff, (std::vector<std::wstring>{L"Quorvane Software Updater"}));
    ASSERT_EQ(Boxes.Calls().size(), 1u);
    // A failed hand-off reports the problem in one box captioned with the updater's name.
    EXPECT_EQ(
        Boxes.Calls()[0].Markup(),
        L"[heading]There was a problem launching the updater[/][br/]Quorvane could not communicate with the "
        L"updater program.  There may have been a problem starting it.");
    EXPECT_EQ(Boxes.Calls()[0].Caption, L"Quorvane Software Updater");
    // The form stays open after the failure, so the user can try again.
    EXPECT_TRUE(Form->isVisible());

    WhileHandingOff = nullptr;
    HandOffSucceeds = true;
    // Return on the list reaches Install as the default button. This hand-off succeeds and the
    // form is hidden.
    QTest::keyClick(Form->lstUpdateList, Qt::Key_Return);
    EXPECT_EQ(HandedOff.size(), 2u) << "Enter presses the default button";
    EXPECT_FALSE(Form->isVisible());
}

TEST_F(UpdateForm, HelpWithoutTheHelpFile)
{
    Setup.Server.SetUpdateReply("");
    Open();
    // F1 pressed on a child label and a click on Help both lead to the same missing-help box, so
    // exactly two plain boxes are recorded.
    QTest::keyClick(Form->lblServerState, Qt::Key_F1);
    QTest::mouseClick(Form->btnHelp, Qt::LeftButton);
    ASSERT_EQ(PlainBoxes.Calls().size(), 2u);
    for (const auto& call : PlainBoxes.Calls())
    {
        EXPECT_EQ(call.Text, L"Unable to find help file");
        EXPECT_EQ(call.Caption, L"Missing Help");
        EXPECT_EQ(call.Flags, Ostrolux::MB_OK);
    }
}

TEST_F(UpdateForm, TheWindowReopensWhereItWasLeft)
{
    Setup.Server.SetUpdateReply(ListedManifest);
    // The primary screen's size is used for the centring check below.
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();

    // No stored placement: centred.
    Open(L"Ostrolux");
    // Centring uses integer halves of both sizes. For example, a 1920-wide screen and a 600-wide
    // form give x = 960 - 300 = 660.
    EXPECT_EQ(Form->pos(),
              QPoint(screen.width() / 2 - Form->width() / 2, screen.height() / 2 - Form->height() / 2));
    Form.reset();

    // The stored placement is read from this per-user key, and only values written before Open
    // affect the new form.
    VRegKey key(Ostrolux::HKEY_CURRENT_USER, L"Software\\Quorvane Software\\Kestrune\\UpdateForm",
                VRegKey::ModeCreate);
    // Right and Bottom are edges, not sizes: 700 - 100 gives a width of 600 and 600 - 50 a height
    // of 550, as checked below. ShowCmd and NormalLeft are written here only to show that closing
    // removes them.
    for (const auto& [name, value] : std::vector<std::pair<std::wstring, int>>{{L"Left", 100},
                                                                               {L"Top", 50},
                                                                               {L"Right", 700},
                                                                               {L"Bottom", 600},
                                                                               {L"Splitter", 150},
                                                                               {L"ShowCmd", 1},
                                                                               {L"NormalLeft", 3}})
        key.Write(name, value);
    key.Close();
    Open(L"Ostrolux");
    EXPECT_EQ(Form->pos(), QPoint(100, 50));
    EXPECT_EQ(Form->size(), QSize(600, 550));
    // The stored Splitter value becomes the height of the list panel.
    EXPECT_EQ(Form->pnlUpdateList->height(), 150);

    // Moving and then closing the form stores the new left edge, 140, while the splitter value
    // stays 150.
    Form->move(140, 60);
    Form->close();
    // The same key object is opened again, read-only, to see what closing wrote.
    key.OpenReadOnly();
    int left = 0;
    int splitter = 0;
    key.Read(L"Left", left, 0);
    key.Read(L"Splitter", splitter, 0);
    EXPECT_EQ(left, 140);
    EXPECT_EQ(splitter, 150);
    // After closing, ShowCmd and NormalLeft have no data, even though both were written before
    // Open.
    EXPECT_FALSE(key.ValueHasData(L"ShowCmd"));
    EXPECT_FALSE(key.ValueHasData(L"NormalLeft"));
}

} // namespace
