// The help loader: topics of a help file in the help window, and its error codes and texts.
#include "toolkit/help/HtmlHelp.h"

#include "foundation/files/FileSystem.h"
#include "tests/support/ChmFixture.h"
#include "tests/support/TempFolder.h"
#include "tests/support/qt/ScreenGrab.h"
#include "toolkit/help/HelpWindow.h"

#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace Ostrolux
{

namespace
{

using Test::ChmFirstPageOffset;
using Test::MakeChmFile;
using Test::MakeHelpTopicsFixture;
using Test::VChmFixture;
using Test::VTempFolder;

// The expected texts are compared whole with GetHtmlHelpErrorText, so any change of wording in the
// loader must be made here too. NoError is what the text reads when no failure is pending, which
// includes right after a failure's text has been read once.
const std::wstring NoError = L"No error has occurred.";
const std::wstring TopicMissing =
    L"The topic in the compiled help file requested by the program doesn't exist. Are "
    L"you using the correct CHM file?";
const std::wstring ContentsMissing =
    L"The HTML Help file doesn't contain a table of contents page called 'Table "
    L"of Contents.htm'. The file is probably corrupt.";
const std::wstring ContextMissing =
    L"The context ID in the compiled help file requested by the program doesn't "
    L"exist. Are you using the correct CHM file?";

// Puts the path into the message exactly as it was passed. With an empty path, as in
// LoadKeepsTheFileOrTheProgramsOwn, the message simply has nothing between the two colon-separated
// parts.
std::wstring FileMissing(const std::wstring& file)
{
    return L"The Ostrolux help file: " + file +
           L" was not found. Please install this file and restart Ostrolux.";
}

// An image resource of the document: the window hands over bytes, which the document keeps as a
// pixmap once they make one.
QImage ImageOf(const QVariant& resource)
{
    // Checks the pixmap first because once the document has turned the window's bytes into a
    // picture it keeps a QPixmap. An image comes next, and raw bytes are decoded last. If nothing
    // decodes, the result is a null QImage, which the tests read as "not loaded".
    if (resource.userType() == QMetaType::QPixmap)
        return resource.value<QPixmap>().toImage();
    if (resource.userType() == QMetaType::QImage)
        return resource.value<QImage>();
    return QImage::fromData(resource.toByteArray());
}

// Counts only exact pure red (qRgb sets alpha to 255), so blended edge pixels never count. A 48 x
// 48 red logo drawn once, unscaled, gives 2304.
int RedPixels(const QImage& image)
{
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
    {
        for (int x = 0; x < image.width(); ++x)
            red += image.pixel(x, y) == qRgb(255, 0, 0);
    }
    return red;
}

// Both SetUp and TearDown unload, so each test starts with no help file recorded and no help
// window, whatever the previous test left behind.
class HtmlHelp : public ::testing::Test
{
protected:
    void SetUp() override { UnloadHtmlHelp(); }
    void TearDown() override { UnloadHtmlHelp(); }

    // Builds the CHM bytes from the fixture, writes them into this test's temporary folder and
    // returns the full wide path, ready for LoadHtmlHelp.
    std::wstring Write(const std::string& name, const VChmFixture& fixture) const
    {
        return Folder.WriteFile(name, MakeChmFile(fixture));
    }

    // Throws instead of returning null so a test stops at once when no window exists.
    // GetHtmlHelpWindow gives null after any failed display, as FailuresGiveTheirCodesText checks.
    static THelpWindow& Window()
    {
        THelpWindow* window = GetHtmlHelpWindow();
        if (window == nullptr)
            throw std::runtime_error("no help window");
        return *window;
    }

    // One temporary folder per test object, shared by Write and the tests that write files
    // directly.
    const VTempFolder Folder;
};

} // namespace

TEST_F(HtmlHelp, TopicShowsWithItsImageFromTheFile)
{
    ASSERT_TRUE(
        LoadHtmlHelp(nullptr, Write("Ostrolux.chm", MakeHelpTopicsFixture()).c_str(), L"Ostrolux Help"));
    ASSERT_TRUE(ShowHtmlHelpTopic(L"/Ostrolux_Window/Introduction.htm"));
    EXPECT_EQ(GetHtmlHelpErrorText(), NoError);

    THelpWindow& window = Window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The title is the third argument passed to LoadHtmlHelp.
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Ostrolux Help"));
    EXPECT_TRUE(window.toPlainText().contains(QStringLiteral("Welcome to Ostrolux")));
    // The image address is relative to the topic's folder inside the help file, not to the disk.
    const QVariant image = window.document()->resource(QTextDocument::ImageResource, QUrl("images/logo.bmp"));
    EXPECT_EQ(ImageOf(image).size(), QSize(48, 48));
    // 48 x 48 red pixels on screen.
    EXPECT_EQ(RedPixels(window.grab().toImage()), 48 * 48);
    // Stores a grab of the exposed window next to the other test output.
    Ostrolux::Test::SaveScreenGrab(window);
}

TEST_F(HtmlHelp, AnchorScrollsTheTopicToIt)
{
    ASSERT_TRUE(
        LoadHtmlHelp(nullptr, Write("Ostrolux.chm", MakeHelpTopicsFixture()).c_str(), L"Ostrolux Help"));
    ASSERT_TRUE(ShowHtmlHelpTopic(L"/Ostrolux_Window/Long.htm#details"));
    THelpWindow& window = Window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The anchor's line is at the top of the window.
    const int top = window.verticalScrollBar()->value();
    EXPECT_GT(top, 0);
    // cursorForPosition(10, 10) picks the block drawn at the top left of the viewport, so the
    // anchor's block must be the first one visible.
    EXPECT_TRUE(window.cursorForPosition(QPoint(10, 10)).block().text().contains(QStringLiteral("Details")));

    ASSERT_TRUE(ShowHtmlHelpTopic(L"/Ostrolux_Window/Long.htm"));
    // Showing the same page without a fragment puts the scroll position back to the top instead of
    // keeping the anchor's position.
    EXPECT_EQ(window.verticalScrollBar()->value(), 0);
}

TEST_F(HtmlHelp, PagesInUtf8OrWindows1252ShowTheirCharacters)
{
    VChmFixture fixture = MakeHelpTopicsFixture();
    // The two pages hold the same text, one in each encoding named by the test. The single
    // expected string below means the loader has to recognise each page's encoding separately.
    fixture.Files.emplace_back("/Utf8.htm", "<p>Caf\xC3\xA9 \xE2\x80\x9Cquoted\xE2\x80\x9D</p>");
    fixture.Files.emplace_back("/Ansi.htm", "<p>Caf\xE9 \x93quoted\x94</p>");
    ASSERT_TRUE(LoadHtmlHelp(nullptr, Write("Ostrolux.chm", fixture).c_str(), L"Ostrolux Help"));
    for (const wchar_t* topic : {L"/Utf8.htm", L"/Ansi.htm"})
    {
        ASSERT_TRUE(ShowHtmlHelpTopic(topic));
        EXPECT_EQ(Window().toPlainText(), QString::fromStdWString(L"Caf\u00E9 \u201Cquoted\u201D"));
    }
}

TEST_F(HtmlHelp, ContentsShowTheDefaultTopic)
{
    // The string given to MakeHelpTopicsFixture ends up as the default topic's text, which the
    // contents display must show.
    ASSERT_TRUE(LoadHtmlHelp(nullptr, Write("Ostrolux.chm", MakeHelpTopicsFixture("The contents")).c_str(),
                             L"Ostrolux Help"));
    ASSERT_TRUE(ShowHtmlHelpContents());
    EXPECT_TRUE(Window().toPlainText().contains(QStringLiteral("The contents")));
}

TEST_F(HtmlHelp, FailuresGiveTheirCodesText)
{
    VChmFixture noDefaultTopic = MakeHelpTopicsFixture();
    noDefaultTopic.DefaultTopic.reset();
    VChmFixture defaultTopicMissing = MakeHelpTopicsFixture();
    defaultTopicMissing.DefaultTopic = "Ostrolux_Window/Gone.htm";
    const std::string good = MakeChmFile(MakeHelpTopicsFixture());
    std::string corrupt = good;
    // Overwrites four bytes at ChmFirstPageOffset without changing the length, so only that page's
    // content breaks while the file size stays the same.
    corrupt.replace(ChmFirstPageOffset, 4, "XXXX");
    // A page on the disk beside the help file is never shown for a topic.
    Folder.WriteFile("Introduction.htm", "<p>From the disk</p>");

    // One failure scenario. `present` false leaves no file at all, which differs from present with
    // empty bytes, and the two give different texts.
    struct Case
    {
        const char* name;
        std::string file; // the help file's bytes, when present
        bool present;
        const wchar_t* topic; // null: the contents
        std::wstring text;
    };
    const Case cases[] = {
        {"missing topic", good, true, L"/Ostrolux_Window/Nothing.htm", TopicMissing},
        {"topic outside the file", good, true, L"/../Introduction.htm", TopicMissing},
        {"anchor only", good, true, L"#details", TopicMissing},
        {"empty file, topic", "", true, L"/Ostrolux_Window/Introduction.htm", TopicMissing},
        {"empty file, contents", "", true, nullptr, ContentsMissing},
        {"cut file, topic", good.substr(0, 300), true, L"/Ostrolux_Window/Introduction.htm", TopicMissing},
        {"cut file, contents", good.substr(0, 300), true, nullptr, ContentsMissing},
        {"corrupt directory", corrupt, true, L"/Ostrolux_Window/Introduction.htm", TopicMissing},
        {"no default topic", MakeChmFile(noDefaultTopic), true, nullptr, ContentsMissing},
        {"default topic not in the file", MakeChmFile(defaultTopicMissing), true, nullptr, ContentsMissing},
        {"missing file, topic", "", false, L"/Ostrolux_Window/Introduction.htm",
         FileMissing(Folder.WidePathOf("Ostrolux.chm"))},
        {"missing file, contents", "", false, nullptr, FileMissing(Folder.WidePathOf("Ostrolux.chm"))},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Removing the file first keeps a previous case's file from leaking into a missing-file
        // case.
        RemoveFile(Folder.WidePathOf("Ostrolux.chm"));
        if (c.present)
            Folder.WriteFile("Ostrolux.chm", c.file);
        // Loading succeeds for missing, empty, cut and corrupt files alike. It only records the
        // path, and each failure shows up at display time.
        ASSERT_TRUE(LoadHtmlHelp(nullptr, Folder.WidePathOf("Ostrolux.chm").c_str(), L"Ostrolux Help"));
        // A null topic means the contents are asked for instead.
        EXPECT_FALSE(c.topic != nullptr ? ShowHtmlHelpTopic(c.topic) : ShowHtmlHelpContents());
        EXPECT_EQ(GetHtmlHelpErrorText(), c.text);
        // Reading the text resets the code.
        EXPECT_EQ(GetHtmlHelpErrorText(), NoError);
        // No case displays successfully, so after each failure no window is reported.
        EXPECT_EQ(GetHtmlHelpWindow(), nullptr);
    }

    // No context numbers are mapped.
    Folder.WriteFile("Ostrolux.chm", good);
    EXPECT_FALSE(ShowHtmlHelpContext(1001));
    EXPECT_EQ(GetHtmlHelpErrorText(), ContextMissing);
}

TEST_F(HtmlHelp, LoadKeepsTheFileOrTheProgramsOwn)
{
    // An empty path fails, sets the missing-file text with an empty path and leaves no file
    // recorded.
    EXPECT_FALSE(LoadHtmlHelp(nullptr, L"", L"Ostrolux Help"));
    EXPECT_EQ(GetHtmlHelpErrorText(), FileMissing(L""));
    EXPECT_EQ(GetHtmlHelpFile(), L"");

    // The test program's file has no extension: its path + ".chm".
    ASSERT_TRUE(LoadHtmlHelp(nullptr, nullptr, L"Ostrolux Help"));
    EXPECT_EQ(GetHtmlHelpFile(), GetModulePath() + L".chm");
    EXPECT_EQ(GetHtmlHelpErrorText(), NoError);

    // The given path is kept exactly as written.
    ASSERT_TRUE(LoadHtmlHelp(nullptr, L"/opt/Ostrolux/Ostrolux.chm", L"Ostrolux Help"));
    EXPECT_EQ(GetHtmlHelpFile(), L"/opt/Ostrolux/Ostrolux.chm");
    // Unloading clears the recorded file.
    EXPECT_TRUE(UnloadHtmlHelp());
    EXPECT_EQ(GetHtmlHelpFile(), L"");
}

TEST_F(HtmlHelp, OneWindowKeepsItsSizeAndPlace)
{
    ASSERT_TRUE(
        LoadHtmlHelp(nullptr, Write("Ostrolux.chm", MakeHelpTopicsFixture()).c_str(), L"Ostrolux Help"));
    ASSERT_TRUE(ShowHtmlHelpTopic(L"/Ostrolux_Window/Introduction.htm"));
    THelpWindow* first = &Window();
    first->setGeometry(120, 80, 500, 400);
    // The geometry is read back after setting it, so the comparison uses what the window actually
    // applied.
    const QRect placed = first->geometry();
    // Closing only hides the window. The next display must reuse this same object.
    first->close();

    ASSERT_TRUE(ShowHtmlHelpTopic(L"/Ostrolux_Window/Long.htm"));
    EXPECT_EQ(&Window(), first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->geometry(), placed);
    EXPECT_TRUE(first->toPlainText().contains(QStringLiteral("Paragraph 1")));

    // A failed display leaves the window as it is; unloading closes it.
    const QPointer<THelpWindow> shown = first;
    EXPECT_FALSE(ShowHtmlHelpTopic(L"/Ostrolux_Window/Missing.htm"));
    // After a failed display the accessor reports no window, even though the earlier window is
    // still on screen.
    EXPECT_EQ(GetHtmlHelpWindow(), nullptr);
    EXPECT_TRUE(shown->isVisible());
    UnloadHtmlHelp();
    EXPECT_EQ(shown, nullptr);
}

TEST_F(HtmlHelp, LinksLeadToTopicsOfTheFileOnly)
{
    ASSERT_TRUE(
        LoadHtmlHelp(nullptr, Write("Ostrolux.chm", MakeHelpTopicsFixture()).c_str(), L"Ostrolux Help"));
    ASSERT_TRUE(ShowHtmlHelpTopic(L"/Ostrolux_Window/Introduction.htm"));
    THelpWindow& window = Window();
    const QUrl introduction = window.source();

    for (const char* deadLink :
         {"Missing.htm", "file:///etc/hostname", "http://example.com/", "/../../x.htm"})
    {
        // Emitting the signal directly exercises the window's link handling without a real click.
        // Each target leaves the shown page unchanged: a missing topic, a file address, a web
        // address, and a path climbing out of the help file.
        emit window.anchorClicked(QUrl(deadLink));
        EXPECT_EQ(window.source(), introduction) << deadLink;
    }
    // The relative link resolves against the current topic's folder. Its fragment both switches
    // the page and scrolls to the anchor.
    emit window.anchorClicked(QUrl("../Ostrolux_Window/Long.htm#details"));
    EXPECT_EQ(window.source().path(), QStringLiteral("/Ostrolux_Window/Long.htm"));
    EXPECT_GT(window.verticalScrollBar()->value(), 0);
    EXPECT_TRUE(window.toPlainText().contains(QStringLiteral("Paragraph 1")));
}

TEST_F(HtmlHelp, WindowLoadsNothingButTheFilesObjects)
{
    ASSERT_TRUE(
        LoadHtmlHelp(nullptr, Write("Ostrolux.chm", MakeHelpTopicsFixture()).c_str(), L"Ostrolux Help"));
    ASSERT_TRUE(ShowHtmlHelpTopic(L"/Ostrolux_Window/Introduction.htm"));
    THelpWindow& window = Window();
    // A decodable picture is saved on the disk under the same name as the file's image. Any
    // fallback to reading the disk would therefore produce a non-null image for the disk case.
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QString diskImage = QString::fromStdString(Folder.PathOf("logo.bmp"));
    ASSERT_TRUE(red.save(diskImage, "BMP"));

    struct Case
    {
        QUrl url;
        bool loads;
    };
    const Case cases[] = {
        {QUrl("images/logo.bmp"), true},
        {QUrl("../Ostrolux_Window/images/logo.bmp"), true},
        {QUrl("/Ostrolux_Window/images/logo.bmp"), true},
        {QUrl("../../../../Ostrolux_Window/images/logo.bmp"), true}, // ".." stops at the file's root
        {QUrl("images/missing.bmp"), false},
        {QUrl::fromLocalFile(diskImage), false},
        {QUrl("http://example.com/logo.bmp"), false},
    };
    for (const Case& c : cases)
    {
        // Through the document, which would read a file address itself if the window gave no answer.
        const QImage image = ImageOf(window.document()->resource(QTextDocument::ImageResource, c.url));
        EXPECT_EQ(!image.isNull(), c.loads) << c.url.toString().toStdString();
    }
}

} // namespace Ostrolux
