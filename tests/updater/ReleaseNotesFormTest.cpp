// The release notes dialog against the loopback server: notes sized to their text (looked at in a
// screen grab), long notes at most two thirds of the screen high with a scroll bar, notes that come
// after the wait and replace the error text in place, and an empty file.
#include "updater/ReleaseNotesForm.h"

#include "foundation/text/Encoding.h"
#include "tests/support/Hex.h"
#include "tests/support/TestHttpServer.h"
#include "tests/support/qt/ScreenGrab.h"
#include "toolkit/application/SynchronizationContextHost.h"
#include "toolkit/label/FormatLabel.h"
#include "updater/FormParts.h"

#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <span>
#include <string>

#include <gtest/gtest.h>

namespace
{

using Ostrolux::Test::VTestHttpServer;

// The text the form shows until notes arrive, and keeps when none do.
const wchar_t ErrorText[] = L"There was an error downloading the release notes.";

// The loopback server's /bytes/ paths carry the reply as hex, so notes with brackets or spaces fit
// in a URL path.
std::string Hex(const std::string& text)
{
    return Ostrolux::Test::ToHex(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// Joins the label's lines with "\n" and no trailing break; for example, lines "a" and "b" give
// "a\nb".
std::wstring Text(const TReleaseNotesForm& form)
{
    std::wstring text;
    for (const std::wstring& line : form.lblReleaseNotes->GetLines())
        text += (text.empty() ? L"" : L"\n") + line;
    return text;
}

class ReleaseNotes : public ::testing::Test
{
protected:
    // Every test needs the loopback server, so a test stops with the server's error when it did
    // not start.
    void SetUp() override { ASSERT_TRUE(Server.IsRunning()) << Server.Error(); }

    std::wstring NotesUrl(const std::string& text) const { return Server.WideUrl("/bytes/" + Hex(text)); }

    VTestHttpServer Server;
    Ostrolux::VSynchronizationContextHost Host;
};

TEST_F(ReleaseNotes, NotesThatArriveAreShownSizedToTheirText)
{
    const std::string notes = "[heading]Kestrune 2.4[/heading][br/][b]New:[/b] the update list remembers its "
                              "place.[br/][*]Faster checks[br/][*]Clearer errors";
    TReleaseNotesForm form;
    form.setWindowTitle(QStringLiteral("Release Notes for Quorvane Software Updater"));
    // The notes are already in the label when DownloadNotes returns, as the next check shows.
    form.DownloadNotes(NotesUrl(notes));
    EXPECT_EQ(Text(form), Ostrolux::Utf8ToWide(notes));
    form.FitToNotes();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    const QSize preferred = form.lblReleaseNotes->GetPreferredSize();
    // The width is the preferred width plus 40, and the height adds the button panel plus 44. For
    // example, a preferred 400×200 with a 40-pixel panel gives 440×284.
    EXPECT_EQ(form.width(), preferred.width() + 40);
    EXPECT_EQ(form.height(), preferred.height() + form.pnlButtons->height() + 44);
    EXPECT_FALSE(form.scrollNotes->verticalScrollBar()->isVisible());
    Ostrolux::Test::SaveScreenGrab(form, QStringLiteral("ReleaseNotesForm"));
}

TEST_F(ReleaseNotes, LongNotesScrollWithinTwoThirdsOfTheScreen)
{
    std::string notes;
    // 150 lines, enough to overflow two thirds of the screen.
    for (int i = 0; i < 150; ++i)
        notes += "Fixed problem number " + std::to_string(i) + ".[br/]";
    TReleaseNotesForm form;
    form.DownloadNotes(NotesUrl(notes));
    form.FitToNotes();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    const int screenHeight = QGuiApplication::primaryScreen()->geometry().height();
    // Integer division: a screen 1080 high gives 720.
    EXPECT_EQ(form.height(), screenHeight * 2 / 3);
    QScrollBar* bar = form.scrollNotes->verticalScrollBar();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), 0);
    // The last line can be scrolled into view.
    bar->setValue(bar->maximum());
    // Maps the label's bottom edge into viewport coordinates; at the scroll bar's maximum it must
    // not lie below the viewport.
    const QPoint bottom =
        form.lblReleaseNotes->mapTo(form.scrollNotes->viewport(), QPoint(0, form.lblReleaseNotes->height()));
    EXPECT_LE(bottom.y(), form.scrollNotes->viewport()->height());
}

TEST_F(ReleaseNotes, NotesAfterTheWaitReplaceTheErrorText)
{
    TReleaseNotesForm form;
    // This reply comes too late for DownloadNotes, which returns with the error text. The form
    // replaces that text later while it is shown.
    form.DownloadNotes(Server.WideUrl("/late/6000/" + Hex("Arrived late.")));
    EXPECT_EQ(Text(form), ErrorText);
    form.FitToNotes();
    form.show();
    // Waits up to ten seconds for the replacement.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Text(form) == L"Arrived late."; }, 10000))
        << Ostrolux::WideToUtf8(Text(form));
}

TEST_F(ReleaseNotes, AnEmptyFileOrNoServerLeavesTheErrorText)
{
    // An empty reply, and a loopback port where no server is expected.
    for (const std::wstring& url :
         {Server.WideUrl("/bytes/"), std::wstring(L"http://127.0.0.1:1/releasenotes.txt")})
    {
        TReleaseNotesForm form;
        form.DownloadNotes(url);
        EXPECT_EQ(Text(form), ErrorText) << Ostrolux::WideToUtf8(url);
    }
}

} // namespace
