/*
 * Drives the map settings dialog through its widgets. It checks how the dialog starts from a
 * caller's map, file name and active flag, how OK validates the map file choice, and what Browse
 * asks of the file dialog. It also checks how the WMS side shows layers and service details, and
 * what happens when a capabilities request fails, stalls or outlives the dialog. DialogFixture
 * owns the caller's values and opens dialogs over them, while the recorders capture message boxes
 * and file dialogs so that none is really shown. RendererDialogFixture goes through VMapRenderer's
 * own Map Settings command while the dialog runs modally.
 */
#include "mapview/FormMapProperties.h"

#include "map/MapFile.h"
#include "mapview/MapRenderer.h"
#include "tests/support/LoadedMachine.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestHttpServer.h"
#include "tests/support/WmsTestEnvironment.h"
#include "tests/support/qt/FileDialogRecorder.h"
#include "tests/support/qt/MessageBoxRecorder.h"
#include "tests/support/qt/ScreenGrab.h"
#include "wms/WMSServerInfo.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

// Labels hold Qt strings, while the tests compare against wide strings.
std::wstring Text(const QLabel* label)
{
    return label->text().toStdWString();
}

// Keeps the event loop running for the given wall time rather than until it is idle, so that late
// replies and timers can arrive. Each round processes events for at most 20 ms.
void PumpEvents(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Builds a layer with no children; callers add children to the returned copy.
VWMSLayer Layer(const wchar_t* name, const wchar_t* title, bool visible)
{
    VWMSLayer layer;
    layer.Name = name;
    layer.Title = title;
    layer.Visible = visible;
    return layer;
}

// The caller's values: the first built-in map, active, and a map file name.
struct DialogFixture : testing::Test
{
    // The caller's map starts from the first built-in WMS server, so the server combo selects
    // index 0 unless a test changes the map.
    DialogFixture()
    {
        Map = std::make_unique<VWMSMap>();
        Map->ApplyServerInfo(GetDefaultWmsServers().front());
    }

    // A dialog over the caller's values, shown (FormShow has run).
    std::unique_ptr<TFormMapProperties> Open()
    {
        // The dialog has no parent widget, so only the unique_ptr decides when it is destroyed;
        // one test relies on this to drop it while a request is pending.
        auto dialog = std::make_unique<TFormMapProperties>(nullptr);
        // Help requests are recorded as topics instead of opening help.
        dialog->ShowHelp = [this](QWidget*, const std::wstring& topic) { HelpTopics.push_back(topic); };
        // The dialog writes back through these references when accepted: it can replace Map with a
        // new object, rewrite MapFileName and flip WmsMapActive, and the tests read all three
        // afterwards.
        dialog->SetMapSettings(Map, MapFileName, WmsMapActive);
        dialog->show();
        return dialog;
    }

    // Gives the caller's map a root layer with a child, so that copies need no request.
    void GiveLayers()
    {
        // With layers already present, the dialog builds its working copy without asking the
        // server.
        VWMSLayer root = Layer(L"world", L"The world", false);
        root.Children.push_back(Layer(L"coast", L"Coastlines", true));
        Map->Layers.push_back(root);
    }

    Ostrolux::Test::VWmsTestEnvironment Environment;
    // Tests read each box's text, caption and flags from Calls(); the recorder is constructed with
    // IDOK.
    Ostrolux::Test::VMessageBoxRecorder Boxes{IDOK};
    Ostrolux::Test::VFileDialogRecorder FileDialogs;
    std::unique_ptr<VWMSMap> Map;
    // Its folder, /maps/old/, is where the first Browse opens.
    std::wstring MapFileName = L"/maps/old/coast.shp";
    bool WmsMapActive = true;
    std::vector<std::wstring> HelpTopics;
};

TEST_F(DialogFixture, OpenedOnAMapFileShowsTheFileChoice)
{
    WmsMapActive = false;
    const auto dialog = Open();
    EXPECT_TRUE(dialog->radioMapFile->isChecked());
    EXPECT_EQ(dialog->txtMapFileLocation->text(), "/maps/old/coast.shp");
    EXPECT_TRUE(dialog->txtMapFileLocation->isEnabled());
    EXPECT_TRUE(dialog->btnBrowse->isEnabled());
    for (QWidget* control :
         std::initializer_list<QWidget*>{dialog->cboServerName, dialog->btnRefreshServer, dialog->treeLayers,
                                         dialog->lblCRS, dialog->lblURL})
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    // RefreshImage is 5 while no request runs and 4 while contacting, as
    // StoppingOrLeavingARunningRequest checks.
    EXPECT_EQ(dialog->RefreshImage, 5);
    EXPECT_EQ(dialog->windowTitle(), "Map Settings");
    Ostrolux::Test::SaveScreenGrab(*dialog);
}

TEST_F(DialogFixture, EveryCaptionIsWholeAndNoControlCoversAnother)
{
    GiveLayers();
    const auto dialog = Open();
    // The dialog must be at least this size, since every control below must lie inside its rect.
    EXPECT_GE(dialog->width(), 396);
    EXPECT_GE(dialog->height(), 443);
    const std::vector<QWidget*> controls = {dialog->radioMapFile,
                                            dialog->txtMapFileLocation,
                                            dialog->btnBrowse,
                                            dialog->radioWmsMap,
                                            dialog->lblServerName,
                                            dialog->cboServerName,
                                            dialog->lblURL,
                                            dialog->txtServerURL,
                                            dialog->btnRefreshServer,
                                            dialog->lblLayers,
                                            dialog->treeLayers,
                                            dialog->lblCRS,
                                            dialog->lblFees,
                                            dialog->lblAccessConstraints,
                                            dialog->btnOk,
                                            dialog->btnCancel,
                                            dialog->btnHelp};
    for (QWidget* control : controls)
    {
        const std::string name = control->objectName().toStdString();
        EXPECT_TRUE(dialog->rect().contains(control->geometry())) << name;
        // A caption gets the room it asks for (the server's texts only what the dialog has).
        const bool serverText = control == dialog->lblCRS || control == dialog->lblFees ||
                                control == dialog->lblAccessConstraints;
        EXPECT_TRUE(serverText || control->width() >= control->minimumSizeHint().width()) << name;
        for (QWidget* other : controls)
        {
            // Every ordered pair is checked, so an overlap is reported twice, once from each
            // control's side.
            EXPECT_TRUE(other == control || !other->geometry().intersects(control->geometry()))
                << name << " and " << other->objectName().toStdString();
        }
    }
    const QLabel& name = *dialog->lblServerName;
    // The server name caption must fit its text inside the label's content area, not only inside
    // the widget's outer width.
    EXPECT_GE(name.contentsRect().width(), name.fontMetrics().horizontalAdvance(QStringLiteral("Name:")));
}

TEST_F(DialogFixture, TheMapFileChoiceIsCheckedOnOk)
{
    WmsMapActive = false;
    VWMSMap* const inUse = Map.get();
    {
        const auto dialog = Open();
        // Each refused press must show exactly one error box and leave the dialog open. An empty
        // path gets the "Error" caption, while /maps/coast.dbf and the extension-less /maps/coast
        // both fail the extension check.
        const struct
        {
            const char* Text;
            const wchar_t* Message;
            const wchar_t* Caption;
        } refused[] = {{"", L"Please enter a valid map file.", L"Error"},
                       {"/maps/coast.dbf", L"Map files must have a MIF, SHP or TXT extension.", L"Ostrolux"},
                       {"/maps/coast", L"Map files must have a MIF, SHP or TXT extension.", L"Ostrolux"}};
        for (const auto& entry : refused)
        {
            // Clearing before each press lets the size check count only the boxes from that press.
            Boxes.ClearCalls();
            dialog->txtMapFileLocation->setText(entry.Text);
            dialog->btnOk->click();
            ASSERT_EQ(Boxes.Calls().size(), 1u) << entry.Text;
            EXPECT_EQ(Boxes.Calls()[0].PlainText(), entry.Message);
            EXPECT_EQ(Boxes.Calls()[0].Caption, entry.Caption);
            EXPECT_EQ(Boxes.Calls()[0].Flags, MB_ICONERROR);
            EXPECT_TRUE(dialog->isVisible());
        }
        // Cancel after the refused presses changes nothing of the caller's.
        dialog->btnCancel->click();
        EXPECT_EQ(dialog->result(), QDialog::Rejected);
    }
    EXPECT_EQ(MapFileName, L"/maps/old/coast.shp");
    EXPECT_FALSE(WmsMapActive);
    // Rejecting never replaces the caller's map object.
    EXPECT_EQ(Map.get(), inUse);

    // The extension is compared in lower case; the WMS map stays as it was.
    WmsMapActive = true;
    const auto dialog = Open();
    // The file choice is picked by hand here because WmsMapActive is now true, so the dialog opens
    // on the WMS choice.
    dialog->radioMapFile->click();
    dialog->txtMapFileLocation->setText("/maps/coast.SHP");
    dialog->btnOk->click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // The name is stored as typed, upper-case extension included.
    EXPECT_EQ(MapFileName, L"/maps/coast.SHP");
    EXPECT_FALSE(WmsMapActive);
    // Choosing a map file leaves the WMS object as it was; only the active flag changes.
    EXPECT_EQ(Map.get(), inUse);
}

TEST_F(DialogFixture, BrowseAsksForAnExistingMapFileFromTheTypedFolder)
{
    WmsMapActive = false;
    const auto dialog = Open();
    // Nothing is queued for this first press, so its request returns no file.
    dialog->btnBrowse->click();
    // The answer is queued before the second press; the non-ASCII name checks that the wide path
    // reaches the text box unchanged.
    FileDialogs.QueueAnswer({L"/data/maps/wörld.mif"});
    dialog->txtMapFileLocation->setText("/data/maps/");
    dialog->btnBrowse->click();
    ASSERT_EQ(FileDialogs.Requests().size(), 2u);
    const VFileDialogRequest& first = FileDialogs.Requests()[0];
    EXPECT_EQ(first.Owner, dialog.get());
    EXPECT_EQ(first.Mode, VFileDialogMode::OpenFile);
    // The start folder is the typed path's folder with its separator kept: /maps/old/coast.shp
    // gives /maps/old/.
    EXPECT_EQ(first.Folder, L"/maps/old/");
    EXPECT_EQ(first.Filters,
              (std::vector<std::wstring>{L"All map files(*.mif, *.txt, *.shp) (*.shp *.mif *.txt)",
                                         L"ESRI Shape files(*.shp) (*.shp)",
                                         L"MapInfo interchange forrmat(*.mif) (*.mif)",
                                         L"Waypoint list(*.txt) (*.txt)"}));
    // A cancelled dialog leaves the box; a chosen file goes into it.
    EXPECT_EQ(FileDialogs.Requests()[1].Folder, L"/data/maps/");
    EXPECT_EQ(dialog->txtMapFileLocation->text().toStdWString(), L"/data/maps/wörld.mif");

    // A name without a folder: the dialog opens where the last file was chosen, else at home.
    dialog->txtMapFileLocation->setText("coast.shp");
    dialog->btnBrowse->click();
    // The remembered folder, /data/maps without a trailing separator, comes from the last chosen
    // file and not from the typed /data/maps/.
    EXPECT_EQ(FileDialogs.Requests()[2].Folder, L"/data/maps");
    EXPECT_EQ(dialog->txtMapFileLocation->text(), "coast.shp");
    // Once the recent folders are forgotten, a bare name falls back to the home folder.
    ForgetRecentFolders();
    dialog->btnBrowse->click();
    EXPECT_EQ(FileDialogs.Requests()[3].Folder, QDir::homePath().toStdWString());
}

TEST_F(DialogFixture, TheWmsChoiceShowsTheLayersAndServiceDetails)
{
    GiveLayers();
    const auto dialog = Open();
    EXPECT_TRUE(dialog->radioWmsMap->isChecked());
    // There is one combo entry per built-in server, and the caller's map, built from the first
    // server, selects index 0.
    EXPECT_EQ(dialog->cboServerName->count(), GetDefaultWmsServers().Count());
    EXPECT_EQ(dialog->cboServerName->currentIndex(), 0);
    EXPECT_EQ(dialog->txtServerURL->text().toStdWString(), Map->GetUrl());
    EXPECT_FALSE(dialog->txtServerURL->isEnabled());
    EXPECT_FALSE(dialog->txtMapFileLocation->isEnabled());
    ASSERT_EQ(dialog->treeLayers->topLevelItemCount(), 1);
    QTreeWidgetItem* root = dialog->treeLayers->topLevelItem(0);
    EXPECT_EQ(root->text(0), "The world");
    ASSERT_EQ(root->childCount(), 1);
    EXPECT_EQ(root->child(0)->text(0), "Coastlines");
    // The root node starts expanded, so its child is listed without a click.
    EXPECT_TRUE(root->isExpanded());
    EXPECT_TRUE(dialog->btnOk->isEnabled());
    EXPECT_EQ(Text(dialog->lblFees), L"Fees: none");
    EXPECT_EQ(Text(dialog->lblAccessConstraints), L"Access constraints: none");
    // The fees label carries its full text in its tooltip as well.
    EXPECT_EQ(dialog->lblFees->toolTip(), dialog->lblFees->text());
    Ostrolux::Test::SaveScreenGrab(*dialog);

    // F1 shows the dialog's help topic.
    QTest::keyClick(dialog.get(), Qt::Key_F1);
    // F1 calls ShowHelp exactly once, with the dialog's HelpTopic.
    EXPECT_EQ(HelpTopics, (std::vector<std::wstring>{TFormMapProperties::HelpTopic}));
    EXPECT_EQ(std::wstring(TFormMapProperties::HelpTopic),
              L"/Ostrolux_Window/Dialog_Boxes/Map_Settings_dialog_box.htm");

    // OK with nothing changed keeps the map in use.
    VWMSMap* const inUse = Map.get();
    dialog->btnOk->click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // An unchanged OK keeps the caller's map object, unlike OK on a map whose name matches no
    // server entry.
    EXPECT_EQ(Map.get(), inUse);
    EXPECT_TRUE(WmsMapActive);

    // The node's layer can be shown or hidden through the node, in the working copy only.
    dialog->SetLayerNodeVisible(root, true);
    EXPECT_TRUE(dialog->GetWorkingMap()->GetLayers()[0].Visible);
    EXPECT_FALSE(Map->Layers[0].Visible);
}

TEST_F(DialogFixture, WithoutCapabilitiesTheDetailsSayNone)
{
    const auto dialog = Open();
    // With no layers and no request, CRS reads N/A and both the loading panel and the server
    // message stay hidden.
    EXPECT_EQ(Text(dialog->lblCRS), L"CRS: N/A");
    EXPECT_EQ(Text(dialog->lblFees), L"Fees: none");
    EXPECT_EQ(Text(dialog->lblAccessConstraints), L"Access constraints: none");
    EXPECT_FALSE(dialog->pnlLoadingMsg->isVisible());
    EXPECT_FALSE(dialog->lblServerInfo->isVisible());
}

TEST_F(DialogFixture, AFailedRequestAllowsOkOnlyForTheServerInUse)
{
    Map->ServiceName = L"Coastal WMS";
    VWMSMap* const inUse = Map.get();
    const auto dialog = Open();

    // Offline: the request fails at once.
    dialog->btnRefreshServer->click();
    EXPECT_FALSE(dialog->IsContactingServer);
    EXPECT_TRUE(dialog->lblServerInfo->isVisible());
    EXPECT_EQ(Text(dialog->lblServerInfo), L"Unable to contact server");
    EXPECT_EQ(dialog->treeLayers->topLevelItemCount(), 0);
    // OK stays enabled because the selected server is still the one the caller's map uses, and the
    // failure adds nothing to the working map's error list.
    EXPECT_TRUE(dialog->btnOk->isEnabled());
    EXPECT_TRUE(dialog->GetWorkingMap()->GetErrors().empty());

    // Another server does not answer either: its copy cannot be confirmed.
    dialog->cboServerName->setCurrentIndex(1);
    emit dialog->cboServerName->activated(1);
    EXPECT_EQ(dialog->txtServerURL->text().toStdWString(), GetDefaultWmsServers()[1].Url);
    EXPECT_TRUE(dialog->lblServerInfo->isVisible());
    EXPECT_FALSE(dialog->btnOk->isEnabled());
    // This OK click has no effect, and Cancel then leaves the caller's map and its name as they
    // were.
    dialog->btnOk->click();
    dialog->btnCancel->click();
    EXPECT_EQ(Map.get(), inUse);
    EXPECT_EQ(Map->GetName(), GetDefaultWmsServers().front().Name);
    EXPECT_TRUE(WmsMapActive);
}

TEST_F(DialogFixture, AMapNamedByNoEntryIsHandedOverUnderTheFirstServersName)
{
    // Neither the name nor the URL matches a built-in entry; no request is made to this URL during
    // the test.
    Map->SetName(L"My own map");
    Map->SetUrl(L"http://127.0.0.1:9/own/wms?");
    VWMSMap* const inUse = Map.get();
    const auto dialog = Open();
    EXPECT_EQ(dialog->cboServerName->currentIndex(), 0);
    EXPECT_EQ(dialog->txtServerURL->text(), "http://127.0.0.1:9/own/wms?");
    EXPECT_EQ(dialog->lblURL->toolTip(), "http://127.0.0.1:9/own/wms?");

    dialog->btnOk->click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // OK replaces the caller's map with a new object that takes the first entry's name but keeps
    // the custom URL. That object has ApplyDefaultLayers off, and the dialog releases its working
    // copy.
    EXPECT_NE(Map.get(), inUse);
    EXPECT_EQ(Map->GetName(), GetDefaultWmsServers().front().Name);
    EXPECT_EQ(Map->GetUrl(), L"http://127.0.0.1:9/own/wms?");
    EXPECT_FALSE(Map->ApplyDefaultLayers);
    EXPECT_EQ(dialog->GetWorkingMap(), nullptr);
    EXPECT_TRUE(WmsMapActive);
}

TEST_F(DialogFixture, StoppingOrLeavingARunningRequest)
{
    // A local HTTP server; the environment is switched online so that requests reach it.
    Ostrolux::Test::VTestHttpServer server;
    ASSERT_TRUE(server.IsRunning()) << server.Error();
    Environment.SetOnline(true);
    // The request to this path is still pending at each check below, as the contacting state
    // shows.
    Map->SetUrl(server.WideUrl("/stall?"));
    const auto dialog = Open();

    dialog->btnRefreshServer->click();
    EXPECT_TRUE(dialog->IsContactingServer);
    EXPECT_TRUE(dialog->pnlLoadingMsg->isVisible());
    EXPECT_EQ(dialog->pnlLoadingMsg->text(), "Contacting server to load layers, please wait...");
    EXPECT_EQ(dialog->btnRefreshServer->text(), "Stop Contacting Server");
    // While contacting, the refresh button becomes a stop button with image 4, and OK is disabled.
    EXPECT_EQ(dialog->RefreshImage, 4);
    EXPECT_FALSE(dialog->btnOk->isEnabled());
    Ostrolux::Test::SaveScreenGrab(*dialog);

    // "Stop Contacting Server": the tree stays empty and OK disabled.
    dialog->btnRefreshServer->click();
    EXPECT_FALSE(dialog->IsContactingServer);
    EXPECT_FALSE(dialog->pnlLoadingMsg->isVisible());
    EXPECT_EQ(dialog->treeLayers->topLevelItemCount(), 0);
    EXPECT_FALSE(dialog->btnOk->isEnabled());
    EXPECT_EQ(dialog->btnRefreshServer->text(), "Refresh Server Info");

    // Choosing the map file while contacting stops the request; the file choice can be confirmed.
    dialog->btnRefreshServer->click();
    ASSERT_TRUE(dialog->IsContactingServer);
    // Picking the file choice cancels the pending request and re-enables OK, since the file choice
    // needs no server data.
    dialog->radioMapFile->click();
    EXPECT_FALSE(dialog->IsContactingServer);
    EXPECT_FALSE(dialog->pnlLoadingMsg->isVisible());
    EXPECT_TRUE(dialog->btnOk->isEnabled());

    // Back to the WMS choice with an empty tree: a new request.
    dialog->radioWmsMap->click();
    // With the tree still empty, returning to the WMS choice starts a request without a click.
    EXPECT_TRUE(dialog->IsContactingServer);
}

TEST_F(DialogFixture, ADialogDestroyedWithARequestPendingGetsNoCompletion)
{
    Ostrolux::Test::VTestHttpServer server;
    ASSERT_TRUE(server.IsRunning()) << server.Error();
    Environment.SetOnline(true);
    // The reply from this path is still on its way when the dialog is destroyed below.
    Map->SetUrl(server.WideUrl("/slow/64?chunks=2&delay=200"));
    auto dialog = Open();
    dialog->btnRefreshServer->click();
    ASSERT_TRUE(dialog->IsContactingServer);
    // The test waits until the server has seen the request, so the reply is really pending at the
    // reset; LoadedMachineWaitMs bounds the wait.
    ASSERT_TRUE(server.WaitForRequests(1, Ostrolux::Test::LoadedMachineWaitMs));
    // The request is still pending when the dialog is destroyed here.
    dialog.reset();
    // The answer arrives after the dialog went; nothing reaches it (the sanitizer would see it).
    PumpEvents(1000);
    // The caller's map collects no errors from the late reply.
    EXPECT_TRUE(Map->GetErrors().empty());
}

// The renderer's Map Settings item with the real dialog, answered while it runs modally.
struct RendererDialogFixture : testing::Test
{
    // The answer has to be queued before ShowMapSettings, because the modal dialog blocks the
    // caller. The zero-delay timer fires inside the dialog's own event loop and finds the dialog
    // as the active modal widget. It then runs the test's steps and rejects the dialog if they
    // left it open, so the call returns.
    void AnswerDialog(std::function<void(TFormMapProperties&)> answer)
    {
        QTimer::singleShot(0,
                           [answer]
                           {
                               auto* dialog =
                                   qobject_cast<TFormMapProperties*>(QApplication::activeModalWidget());
                               ASSERT_NE(dialog, nullptr);
                               answer(*dialog);
                               if (dialog->isVisible())
                                   dialog->reject();
                           });
    }

    Ostrolux::Test::VWmsTestEnvironment Environment;
    // Boxes are answered IDNO unless a test queues another answer.
    Ostrolux::Test::VMessageBoxRecorder Boxes{IDNO};
    Ostrolux::Test::VTempFolder Folder;
    VMapRenderer Renderer{nullptr};
};

TEST_F(RendererDialogFixture, OkWithAMapFileLoadsIt)
{
    Renderer.resize(300, 200);
    Renderer.show();
    // A two-line waypoint list written to a .txt file, one of the accepted extensions.
    const std::wstring path =
        Folder.WriteFile("east.txt", "a,1000.0000,10000.0000\nb,2000.0000,18000.0000\n");
    AnswerDialog(
        [&](TFormMapProperties& dialog)
        {
            dialog.radioMapFile->click();
            dialog.txtMapFileLocation->setText(QString::fromStdWString(path));
            dialog.btnOk->click();
        });
    Renderer.ShowMapSettings();
    // The file becomes the renderer's map and loads without failing or showing any message box.
    EXPECT_FALSE(Renderer.WmsMapActive);
    ASSERT_NE(Renderer.MapFile, nullptr);
    EXPECT_EQ(Renderer.MapFile->FileName, path);
    EXPECT_FALSE(Renderer.MapFile->Failed);
    EXPECT_TRUE(Boxes.Calls().empty());
}

TEST_F(RendererDialogFixture, AFailedMapFileAnsweredYesLoadsTheFirstWmsMap)
{
    // Starts from the second built-in server, so a switch to the first one can be seen.
    ASSERT_TRUE(Renderer.SetWmsMap(GetDefaultWmsServers()[1].Name).Success);
    // The path points into the temporary folder, but no file is written there, so loading it
    // fails.
    const std::wstring path = Folder.WidePathOf("gone.mif");
    AnswerDialog(
        [&](TFormMapProperties& dialog)
        {
            dialog.radioMapFile->click();
            dialog.txtMapFileLocation->setText(QString::fromStdWString(path));
            dialog.btnOk->click();
        });
    // The failure prompt is answered Yes, and the renderer then loads the first built-in WMS map.
    Boxes.QueueAnswers({IDYES});
    Renderer.ShowMapSettings();
    ASSERT_GE(Boxes.Calls().size(), 1u);
    EXPECT_NE(Boxes.Calls()[0].PlainText().find(L"Do you wish to load default WMS map?"), std::wstring::npos);
    EXPECT_TRUE(Renderer.WmsMapActive);
    EXPECT_EQ(Renderer.WmsMap->GetName(), GetDefaultWmsServers().front().Name);
}

} // namespace
} // namespace Ostrolux
