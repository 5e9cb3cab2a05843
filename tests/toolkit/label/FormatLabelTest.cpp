// The rich-text label as a widget, driven through QTest on the offscreen platform: defaults, the hot
// link under the mouse, link hints, what a click on a link opens, images, AutoSize and screen grabs.
#include "toolkit/label/FormatLabel.h"

#include "foundation/text/Encoding.h"
#include "tests/support/ChmFixture.h"
#include "tests/support/LoadedMachine.h"
#include "tests/support/TempFolder.h"
#include "tests/support/qt/PlainMessageBoxRecorder.h"
#include "tests/support/qt/ScreenGrab.h"
#include "toolkit/application/UrlLauncher.h"
#include "toolkit/help/HelpFile.h"
#include "toolkit/help/HelpWindow.h"
#include "toolkit/help/HtmlHelp.h"
#include "toolkit/label/ContactAddresses.h"
#include "toolkit/label/QtLabelCanvas.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QStyle>
#include <QTest>
#include <QToolTip>
#include <memory>

#include <gtest/gtest.h>

namespace Ostrolux
{

namespace
{

// Counts the paint events of a widget.
class VPaintCounter : public QObject
{
public:
    // Installs itself as the widget's event filter. It returns false so every paint still reaches
    // the widget and is only counted.
    explicit VPaintCounter(QWidget& widget) { widget.installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        Paints += event->type() == QEvent::Paint;
        return false;
    }
    int Paints = 0;
};

// A shown label with a white background and black text.
std::unique_ptr<VFormatLabel> ShowLabel(const std::wstring& markup, int width, int height,
                                        VLabelVariant variant = VLabelVariant::Ostrolux)
{
    // A white window colour and black text leave the link colours as the only blue or red pixels
    // that CountPixels can find in grabs.
    auto label = std::make_unique<VFormatLabel>(nullptr, variant);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, Qt::white);
    label->setPalette(palette);
    label->SetFontColor(clBlack);
    label->SetText(markup);
    label->resize(width, height);
    label->show();
    // Waiting for exposure makes grabs and synthetic mouse events act on a real, laid-out widget.
    // A failure here is only recorded, and the label is still returned.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(label.get()));
    return label;
}

// The centre of the first piece of link number `index` (in the order of the text).
QPoint LinkPoint(const VFormatLabel& label, size_t index = 0)
{
    // Steps to the index-th entry of the link-rectangle map and takes the centre of its first
    // rectangle, which lies on the first line the link occupies. An out-of-range index records a
    // failure and returns (0, 0).
    const auto& rects = label.GetDocument().GetLinkRects();
    EXPECT_LT(index, rects.size());
    if (index >= rects.size())
        return {};
    const VIntPoint center =
        std::next(rects.begin(), static_cast<std::ptrdiff_t>(index))->second.front().Center();
    return {center.x, center.y};
}

// Pixels close to the colour (the glyphs' cores; their edges are blended with the background).
int CountPixels(const QImage& image, QColor color)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
    {
        for (int x = 0; x < image.width(); ++x)
        {
            const QColor pixel = image.pixelColor(x, y);
            // Each channel must be within 39 of the target. For pure blue (0, 0, 255), a pixel
            // (30, 10, 230) counts, but a half-blended (128, 128, 255) does not.
            count += std::abs(pixel.red() - color.red()) < 40 &&
                     std::abs(pixel.green() - color.green()) < 40 &&
                     std::abs(pixel.blue() - color.blue()) < 40;
        }
    }
    return count;
}

QWidget* ToolTipWidget()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
    {
        // The tooltip widget can stay among the top-level widgets after hiding, hence the
        // visibility check. Null means no hint is showing.
        if (widget->inherits("QTipLabel") && widget->isVisible())
            return widget;
    }
    return nullptr;
}

int HintPause()
{
    // The style's tooltip wake-up delay in milliseconds. The tests wait half of it to check "not
    // yet" and twice it to check "never".
    return QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay);
}

} // namespace

TEST(FormatLabel, Defaults)
{
    VFormatLabel label;
    // The defaults below are read from a label that was never shown.
    EXPECT_EQ(label.GetVersion(), 18);
    EXPECT_FLOAT_EQ(label.GetParagraphSpacing(), 0.3f);
    EXPECT_FLOAT_EQ(label.GetLineSpacing(), 0.0f);
    EXPECT_EQ(label.GetIndentSize(), 15);
    EXPECT_EQ(label.GetTablePadding(), 2);
    EXPECT_EQ(label.GetColumnPadding(), 10);
    EXPECT_FALSE(label.GetTransparent());
    EXPECT_FALSE(label.GetAutoSize());
    EXPECT_EQ(label.GetLinkColor(), clHotLight);
    EXPECT_EQ(label.GetHotLinkColor(), clHighlight);
    EXPECT_EQ(label.GetTableRowBackgroundColor(), BlendWithWindowColor(clMenu, 0.5f));
    EXPECT_EQ(label.GetTableHeaderColor(), BlendWithWindowColor(clGradientInactiveCaption, 0.7f));
    EXPECT_EQ(label.GetTextImages(), nullptr);
    EXPECT_TRUE(label.GetLines().empty());
    EXPECT_EQ(label.GetParseErrors(), L"");

    // A negative padding keeps the old value, and the label repaints all the same.
    const std::unique_ptr<VFormatLabel> shown = ShowLabel(L"text", 100, 30);
    VPaintCounter counter(*shown);
    // Negative paddings are ignored, as the getters show, while zero is accepted further down.
    shown->SetTablePadding(-1);
    shown->SetColumnPadding(-1);
    EXPECT_EQ(shown->GetTablePadding(), 2);
    EXPECT_EQ(shown->GetColumnPadding(), 10);
    EXPECT_TRUE(QTest::qWaitFor([&counter] { return counter.Paints > 0; }));
    shown->SetTablePadding(0);
    EXPECT_EQ(shown->GetTablePadding(), 0);
}

TEST(FormatLabel, HoveredLinkTakesTheHandAndTheHotColour)
{
    const std::unique_ptr<VFormatLabel> label =
        ShowLabel(L"Plain words [link=\"http://x\"][b]the link[/b][/] more words", 400, 30);
    label->SetLinkColor(clBlue);
    label->SetHotLinkColor(clRed);
    // The point is taken from the current layout, so the mouse lands on the bold link text itself.
    const QPoint onLink = LinkPoint(*label);

    QImage image = label->grab().toImage();
    // A threshold of 20 allows for anti-aliasing. Before hovering, the link is drawn only in the
    // link colour.
    EXPECT_GT(CountPixels(image, Qt::blue), 20);
    EXPECT_EQ(CountPixels(image, Qt::red), 0);

    // Moving onto the link makes it hot, which switches both the cursor and the colour.
    QTest::mouseMove(label.get(), onLink);
    EXPECT_NE(label->GetHotLinkId(), -1);
    EXPECT_EQ(label->cursor().shape(), Qt::PointingHandCursor);
    image = label->grab().toImage();
    EXPECT_GT(CountPixels(image, Qt::red), 20);
    EXPECT_EQ(CountPixels(image, Qt::blue), 0);
    // The hot colour is a repaint of the same layout.
    const VLabelNodeList laidOut = label->GetDocument().GetNodes();

    // x = 5 on the same line lies over "Plain words", off the link, so both the hot state and the
    // cursor return to normal.
    QTest::mouseMove(label.get(), QPoint(5, onLink.y()));
    EXPECT_EQ(label->GetHotLinkId(), -1);
    EXPECT_EQ(label->cursor().shape(), Qt::ArrowCursor);
    image = label->grab().toImage();
    EXPECT_GT(CountPixels(image, Qt::blue), 20);
    EXPECT_EQ(CountPixels(image, Qt::red), 0);
    // An unchanged node list proves the hover only repainted and did not lay out again.
    EXPECT_EQ(label->GetDocument().GetNodes(), laidOut);
}

TEST(FormatLabel, HintAppearsAfterThePauseOnlyWithHintAndShowHint)
{
    // Hides any hint left over from an earlier test so the first check starts from none.
    QToolTip::hideText();
    const std::wstring hint =
        L"Opens the folder of the selected recordings in the file manager of this desktop";
    const std::unique_ptr<VFormatLabel> label = ShowLabel(
        L"See [link=\"http://x\" hint=\"" + hint + L"\"]the folder[/] or [link=\"http://y\"]this[/].", 400,
        30);
    label->SetShowHint(true);
    // Timed from the mouse move, so the "not yet" check runs only when less than one pause has
    // really passed.
    QElapsedTimer sinceMove;
    sinceMove.start();
    QTest::mouseMove(label.get(), LinkPoint(*label, 0));
    ASSERT_NE(label->GetHotLinkId(), -1);
    EXPECT_EQ(ToolTipWidget(), nullptr);
    QTest::qWait(HintPause() / 2);
    // Not before the pause (when a loaded machine let the pause pass meanwhile, that tells nothing).
    if (sinceMove.elapsed() < HintPause())
    {
        EXPECT_EQ(ToolTipWidget(), nullptr);
    }
    // The hint must appear within the loaded-machine timeout once the pause is over.
    ASSERT_TRUE(
        QTest::qWaitFor([] { return ToolTipWidget() != nullptr; }, Ostrolux::Test::LoadedMachineWaitMs));
    // simplified() folds the line breaks inserted for wrapping, so the shown text equals the hint.
    // The width and newline checks show that it was wrapped to at most MaxHintWidth.
    EXPECT_EQ(QToolTip::text().simplified(), QString::fromStdWString(hint));
    EXPECT_LE(ToolTipWidget()->width(), VFormatLabel::MaxHintWidth);
    EXPECT_GT(QToolTip::text().count(u'\n'), 0);

    // Moving onto a link without a hint hides the hint and shows none.
    QTest::mouseMove(label.get(), LinkPoint(*label, 1));
    EXPECT_TRUE(
        QTest::qWaitFor([] { return ToolTipWidget() == nullptr; }, Ostrolux::Test::LoadedMachineWaitMs));
    // Waiting twice the pause makes sure no hint comes later for the link that has none.
    QTest::qWait(HintPause() * 2);
    EXPECT_EQ(ToolTipWidget(), nullptr);

    // Without ShowHint no hint is shown.
    label->SetShowHint(false);
    // Even the link with a hint shows nothing while ShowHint is off.
    QTest::mouseMove(label.get(), LinkPoint(*label, 0));
    QTest::qWait(HintPause() * 2);
    EXPECT_EQ(ToolTipWidget(), nullptr);
}

TEST(FormatLabel, LinkClicks)
{
    // The fields are what the fake launcher answers, what OnClickLink sets as handled, and whether
    // a launch and an OnClick call are expected. For example, an ftp target is never launched, so
    // its click falls through to OnClick.
    struct Case
    {
        const wchar_t* target;
        VLabelVariant variant;
        bool launcherAnswer;
        bool handledByHandler;
        bool launched;
        bool clicked;
    };
    const Case cases[] = {
        {L"mailto:someone@example.org", VLabelVariant::Ostrolux, true, false, true, false},
        {L"HTTP://example.org/A", VLabelVariant::Ostrolux, true, false, true, false},
        {L"https://example.org/", VLabelVariant::Ostrolux, true, false, true, false},
        {L"https://example.org/", VLabelVariant::Kestrune, true, false, true, false},
        // A launch that fails leaves the click to OnClick.
        {L"mailto:someone@example.org", VLabelVariant::Ostrolux, false, false, true, true},
        {L"ftp://example.org/", VLabelVariant::Ostrolux, true, false, false, true},
        {L"help://Topic.htm", VLabelVariant::Kestrune, true, false, false, true},
        // A handler that handles the click stops everything else.
        {L"http://example.org/", VLabelVariant::Ostrolux, true, true, false, false},
        {L"help://Topic.htm", VLabelVariant::Ostrolux, true, true, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << QString::fromWCharArray(c.target).toStdString());
        std::vector<std::wstring> launched;
        // Replaces the URL launcher for this case's scope. It records every URL passed and answers
        // with the case's value.
        const VScopedUrlLauncher launcher(
            [&launched, &c](const std::wstring& url)
            {
                launched.push_back(url);
                return c.launcherAnswer;
            });
        const std::unique_ptr<VFormatLabel> label =
            ShowLabel(std::wstring(L"Go [link=\"") + c.target + L"\"]there[/] now", 300, 30, c.variant);
        int clicks = 0;
        std::vector<std::wstring> asked;
        label->OnClick = [&clicks](VFormatLabel&) { ++clicks; };
        label->OnClickLink = [&asked, &c](VFormatLabel&, std::wstring target, bool& handled)
        {
            asked.push_back(target);
            handled = c.handledByHandler;
        };

        QTest::mouseClick(label.get(), Qt::LeftButton, Qt::NoModifier, LinkPoint(*label));
        // OnClickLink is always asked first, with the target exactly as written, including its
        // letter case.
        EXPECT_EQ(asked, std::vector<std::wstring>{c.target});
        // mailto, http and https targets, in any letter case, reach the launcher in both variants.
        // ftp and help targets never do.
        EXPECT_EQ(launched, c.launched ? std::vector<std::wstring>{c.target} : std::vector<std::wstring>{});
        EXPECT_EQ(clicks, c.clicked ? 1 : 0);
        // The click clears the hot link.
        EXPECT_EQ(label->GetHotLinkId(), -1);

        // Outside the link only OnClick fires.
        QTest::mouseClick(label.get(), Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
        // The outside click adds one: the total is 2 when the link click also fired OnClick, and 1
        // otherwise. The link handler is not asked again.
        EXPECT_EQ(clicks, c.clicked ? 2 : 1);
        EXPECT_EQ(asked.size(), 1u);
    }
}

TEST(FormatLabel, HelpLinksOpenTheirTopicThenFireOnClick)
{
    const Ostrolux::Test::VTempFolder folder;
    folder.WriteFile("Ostrolux.chm", Ostrolux::Test::MakeChmFile(
                                         Ostrolux::Test::MakeHelpTopicsFixture("The introduction topic")));
    // Records any message box, so the test can show that no case raises one.
    const Ostrolux::Test::VPlainMessageBoxRecorder boxes;
    struct Case
    {
        VLabelVariant variant;
        bool handledByHandler;
        bool shown;
        int clicks;
    };
    for (const Case& c :
         {Case{VLabelVariant::Ostrolux, false, true, 1}, Case{VLabelVariant::Kestrune, false, false, 1},
          Case{VLabelVariant::Ostrolux, true, false, 0}})
    {
        // Resetting the help state, unloading and pointing the help folder at the temporary folder
        // for each case keeps a window from an earlier case from counting as shown.
        Detail::ResetHelpFileState();
        UnloadHtmlHelp();
        SetHelpFolder(Utf8ToWide(folder.Path()));
        const std::unique_ptr<VFormatLabel> label =
            ShowLabel(L"Read [link=\"HELP://Ostrolux_Window/Introduction.htm\"]the introduction[/].", 300, 30,
                      c.variant);
        int clicks = 0;
        label->OnClick = [&clicks](VFormatLabel&) { ++clicks; };
        // Cases: Ostrolux unhandled shows the topic and then fires OnClick once. Kestrune shows
        // nothing but still fires OnClick. A handled click does neither.
        label->OnClickLink = [&c](VFormatLabel&, std::wstring, bool& handled)
        { handled = c.handledByHandler; };

        QTest::mouseClick(label.get(), Qt::LeftButton, Qt::NoModifier, LinkPoint(*label));
        const THelpWindow* window = GetHtmlHelpWindow();
        // Shown means a window exists and is visible, not merely created.
        const bool shown = window != nullptr && window->isVisible();
        EXPECT_EQ(shown, c.shown);
        if (shown)
        {
            // The topic asked for is "/" and the target after "help://".
            EXPECT_TRUE(
                window->source().path().endsWith(QStringLiteral("/Ostrolux_Window/Introduction.htm")));
            EXPECT_TRUE(window->toPlainText().contains(QStringLiteral("The introduction topic")));
        }
        EXPECT_EQ(clicks, c.clicks);
        EXPECT_TRUE(boxes.Calls().empty());
    }
    // Restores the global help state so later tests find no loaded file and no help folder.
    Detail::ResetHelpFileState();
    UnloadHtmlHelp();
    SetHelpFolder(L"");
}

TEST(FormatLabel, TextImagesAreForgottenWhenDestroyed)
{
    // The label only points at this list: SetTextImages receives a raw pointer, and the list stays
    // owned here.
    auto images = std::make_unique<VLabelImageList>(12, 12);
    QPixmap square(12, 12);
    square.fill(Qt::green);
    images->Add(square);
    const std::unique_ptr<VFormatLabel> label = ShowLabel(L"[image=0] after", 200, 30);
    label->SetTextImages(images.get());
    label->Relayout();
    // A 12 x 12 green square has 144 pixels, so more than 100 means the image was drawn.
    EXPECT_GT(CountPixels(label->grab().toImage(), Qt::green), 100);

    // Destroying the list clears both the label's and its document's pointer, so the next layout
    // draws no image.
    images.reset();
    EXPECT_EQ(label->GetTextImages(), nullptr);
    EXPECT_EQ(label->GetDocument().GetImages(), nullptr);
    label->Relayout();
    EXPECT_EQ(CountPixels(label->grab().toImage(), Qt::green), 0);
}

TEST(FormatLabel, AutoSizeFollowsTheText)
{
    const std::unique_ptr<VFormatLabel> label = ShowLabel(L"One line", 200, 80);
    label->SetAutoSize(true);
    VQtLabelCanvas canvas;
    canvas.SetFont(label->GetDocument().GetFont());
    // The line height is measured with the label's own font, using a sample with tall and
    // descending letters. AutoSize makes the height one more than this.
    const int lineHeight = canvas.TextHeight(L"XyQmgI");
    EXPECT_EQ(label->height(), lineHeight + 1);

    label->SetText(L"One line[br/]and another");
    // Two lines plus the paragraph spacing between them make the height more than twice a line.
    EXPECT_GT(label->height(), 2 * lineHeight);
    // A narrower width lays the text out again, over more lines.
    const int twoLines = label->height();
    // With AutoSize on, a narrower width keeps that width and grows the height to fit the longer
    // wrap.
    label->resize(60, label->height());
    EXPECT_GT(label->height(), twoLines);

    // The plain text and the preferred size come from the same reading.
    EXPECT_EQ(label->GetPlainText(), L"One line\r\n\r\nand another");
    // Even this short text gets a preferred width of 250.
    EXPECT_EQ(label->GetPreferredSize().width(), 250);
}

TEST(FormatLabel, ScreenGrabsAtTwoWidths)
{
    VMarkupTable table;
    table.AddColumn(L"File", 120);
    table.AddColumn(L"Pings", 0);
    // The ampersand and brackets in a cell must be escaped by the table builder, because the parse
    // errors are checked to be empty.
    const wchar_t* const rows[][2] = {{L"L0001-D20240501.raw", L"1200"},
                                      {L"L0002-D20240501.raw", L"980"},
                                      {L"Survey 7 & [B].dt4", L"15"},
                                      {L"Transect.ek5", L"4411"}};
    for (const auto& row : rows)
        table.AddRow(std::vector<std::wstring>{row[0], row[1]});
    // FromPlainText escapes the support address and the sentence, so their characters are not read
    // as mark-up.
    const VMarkupText text = VMarkupText(L"[heading]Scan finished[/heading][br/]") +
                             VMarkupText::FromPlainText(L"Four files were read. Questions go to " +
                                                        std::wstring(SupportEmailAddress) + L"; see also ") +
                             VMarkupText(L"[link=\"https://example.org/notes\"]the release notes[/].[br/]") +
                             VMarkupText::FromList(std::vector<std::wstring>{
                                 L"Two Simrad files", L"One BioSonics file",
                                 L"One EK500 telegram file with a longer description"}) +
                             table.Render();

    for (const int width : {420, 260})
    {
        // The starting height of 10 is too small on purpose. AutoSize grows the label to its text
        // at each width.
        const std::unique_ptr<VFormatLabel> label = ShowLabel(text.GetMarkup(), width, 10);
        label->SetAutoSize(true);
        EXPECT_EQ(label->GetParseErrors(), L"");
        // Hover the e-mail link so it shows in the hot colour.
        QTest::mouseMove(label.get(), LinkPoint(*label, 0));
        EXPECT_NE(label->GetHotLinkId(), -1);
        const QString path =
            Ostrolux::Test::SaveScreenGrab(*label, QStringLiteral("FormatLabel.ScreenGrab_%1").arg(width));
        EXPECT_FALSE(QImage(path).isNull());
    }
}

} // namespace Ostrolux
