// The About box: the version texts from this test program's version block (3.1.0.12, a copyright
// with "(c)"), the help file's version or its absence, the links through the URL seam and their
// failure box, and the hover colour and cursor. A grab is saved for a person to look at.
#include "app/AboutDialog.h"

#include "tests/support/TempFolder.h"
#include "tests/support/qt/PlainMessageBoxRecorder.h"
#include "tests/support/qt/ScreenGrab.h"
#include "toolkit/application/CursorStack.h"
#include "toolkit/application/UrlLauncher.h"
#include "toolkit/dialogs/MessageBoxFlags.h"
#include "toolkit/drawing/Colors.h"
#include "toolkit/drawing/PaletteSystemColors.h"
#include "toolkit/help/HelpFile.h"
#include "toolkit/label/ContactAddresses.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

class AboutDialog : public testing::Test
{
protected:
    // Pointing the help folder at the still-empty temporary folder makes the help file absent
    // until a test writes Ostrolux.chm into it.
    void SetUp() override { SetHelpFolder(Folder.WidePathOf("")); }
    void TearDown() override
    {
        // Both overrides are cleared so the next test starts with no help folder and no shown
        // cursor, whatever this one left behind.
        SetHelpFolder(std::wstring());
        SetShownCursor(std::nullopt);
    }

    // A fresh dialog is built on each call, so each call sees whatever the help folder holds at
    // that moment.
    std::wstring VersionText()
    {
        TAboutDialog dialog(nullptr);
        dialog.show();
        const std::wstring text = dialog.lblProductVersion->text().toStdWString();
        dialog.close();
        return text;
    }

    // The hover tests compare the WindowText role of the label's palette, which is what Enter and
    // Leave change.
    static QColor TextColour(const QLabel* label) { return label->palette().color(QPalette::WindowText); }

    // sendEvent delivers the event synchronously, so the label's Enter or Leave handling has run
    // before the next line, with no real mouse.
    static void Send(QWidget* widget, QEvent::Type type)
    {
        QEvent event(type);
        QApplication::sendEvent(widget, &event);
    }

    Ostrolux::Test::VTempFolder Folder;
    Ostrolux::Test::VPlainMessageBoxRecorder Boxes;
    // Every URL handed to the launcher seam, in click order.
    std::vector<std::wstring> Opened;
    // What the seam reports back; setting it to false drives the dialog's failure box.
    bool LaunchSucceeds = true;
    // The launcher is declared after the members its lambda uses through this, so it is destroyed
    // first and the seam is gone before Opened is.
    VScopedUrlLauncher Launcher{[this](const std::wstring& url)
                                {
                                    Opened.push_back(url);
                                    return LaunchSucceeds;
                                }};
};

TEST_F(AboutDialog, VersionCopyrightAndTrademarkTexts)
{
    // With no Ostrolux.chm in the folder the second line reads "Not found"; the two lines are
    // joined by CRLF.
    EXPECT_EQ(VersionText(), L"Ostrolux 3.1.0\r\nHelp file version: Not found");

    // A help file with the version bytes at offset 16.
    std::string header(20, '\0');
    // Bytes 17 to 19 hold 3, 1 and 2, which the expected text shows as 3.1.2.
    header[16] = '\xFF';
    header[17] = 3;
    header[18] = 1;
    header[19] = 2;
    Folder.WriteFile("Ostrolux.chm", header);
    EXPECT_EQ(VersionText(), L"Ostrolux 3.1.0\r\nHelp file version: 3.1.2");
    TAboutDialog dialog(nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("About Ostrolux"));
    EXPECT_EQ(dialog.size(), QSize(522, 331));
    EXPECT_EQ(dialog.lblCopyright->text(), QStringLiteral("Copyright \u00a9 2026 Quorvane Software"));
    EXPECT_EQ(dialog.lblTrademark->text(),
              QStringLiteral("Ostrolux\u00ae is a trademark of Quorvane Software & partners."));
    EXPECT_EQ(dialog.lblTrademark->textFormat(), Qt::PlainText) << "\"&\" shows as typed";
    EXPECT_EQ(dialog.lblSupport->text().toStdWString(), SupportEmailAddress);
    EXPECT_EQ(dialog.lblWebsite->toolTip(), QStringLiteral("Visit the Quorvane website"));
    EXPECT_EQ(dialog.lblSupport->toolTip(), QStringLiteral("Email Quorvane support staff"));
    for (QLabel* link : {dialog.lblWebsite, dialog.lblSupport})
    {
        EXPECT_TRUE(link->font().underline());
        // Each link's geometry must lie inside the background panel's rectangle, so a longer text
        // that overflows fails here.
        EXPECT_TRUE(dialog.pnlAboutBackbround->rect().contains(link->geometry())) << "the link fits";
    }
    // The grab is only saved, never compared.
    Ostrolux::Test::SaveScreenGrab(dialog, QStringLiteral("AboutDialog"));

    // The OK button both hides the dialog and accepts it.
    QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    // One without them.
    Folder.WriteFile("Ostrolux.chm", "no version here");
    // A help file that exists but holds no version gives an empty version, unlike the "Not found"
    // of a missing file.
    EXPECT_EQ(VersionText(), L"Ostrolux 3.1.0\r\nHelp file version: ");
}

TEST_F(AboutDialog, LinksOpenThroughTheDesktopAndAFailureIsReported)
{
    TAboutDialog dialog(nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Clicking the labels themselves opens the links: the website URL first, then "mailto:" with
    // the support address.
    QTest::mouseClick(dialog.lblWebsite, Qt::LeftButton);
    QTest::mouseClick(dialog.lblSupport, Qt::LeftButton);
    EXPECT_EQ(Opened, (std::vector<std::wstring>{TAboutDialog::WebsiteUrl,
                                                 std::wstring(L"mailto:") + SupportEmailAddress}));
    // A launch that succeeds shows no message box.
    EXPECT_TRUE(Boxes.Calls().empty());

    LaunchSucceeds = false;
    for (QLabel* link : {dialog.lblWebsite, dialog.lblSupport})
    {
        // The recorder is cleared for each link, so the single expected box belongs to this click
        // alone.
        Boxes.ClearCalls();
        QTest::mouseClick(link, Qt::LeftButton);
        ASSERT_EQ(Boxes.Calls().size(), 1u);
        EXPECT_EQ(Boxes.Calls()[0].Text, L"Unable to open web browser.");
        EXPECT_EQ(Boxes.Calls()[0].Caption, L"Error");
        EXPECT_EQ(Boxes.Calls()[0].Flags, static_cast<uint32_t>(MB_OK));
        // The box is owned by the dialog.
        EXPECT_EQ(Boxes.Calls()[0].Owner, &dialog);
    }
    EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open";
}

TEST_F(AboutDialog, HoverShowsTheHotColourAndTheHandAndLeavingAlwaysRestoresTheArrow)
{
    TAboutDialog dialog(nullptr);
    dialog.show();
    for (QLabel* link : {dialog.lblWebsite, dialog.lblSupport})
    {
        // Before any hover each link shows in clBlue.
        EXPECT_EQ(TextColour(link), ToQColor(clBlue));
        // Whatever showed before: a wait cursor here.
        SetShownCursor(QCursor(Qt::WaitCursor));
        Send(link, QEvent::Enter);
        EXPECT_EQ(TextColour(link), ToQColor(clHotLight));
        ASSERT_TRUE(GetShownCursor().has_value());
        // Enter turns the link to clHotLight and shows the pointing hand.
        EXPECT_EQ(GetShownCursor()->shape(), Qt::PointingHandCursor);
        Send(link, QEvent::Leave);
        EXPECT_EQ(TextColour(link), ToQColor(clBlue));
        // After Leave no cursor is shown at all, not the earlier wait cursor, so the dialog's own
        // arrow cursor applies.
        EXPECT_EQ(GetShownCursor(), std::nullopt) << "the dialog's own arrow shows";
        EXPECT_EQ(dialog.cursor().shape(), Qt::ArrowCursor);
    }
}

} // namespace
} // namespace Ostrolux
