/*
 * Builds the pieces shared by the updater's windows: the font, the bottom button bar, a drawn
 * logo, the help action and an F1 key preview, plus helpers for labels and progress bars.
 * TKeyPreview filters events for the whole application and passes F1 presses inside its window to
 * a help function. SetBarFailed records its state in a widget property, which IsBarFailed reads
 * back.
 */
#include "updater/FormParts.h"

#include "foundation/files/FileSystem.h"
#include "toolkit/dialogs/PlainMessageBox.h"
#include "toolkit/drawing/Colors.h"
#include "toolkit/drawing/PaletteSystemColors.h"
#include "toolkit/label/FormatLabel.h"
#include "updater/Utilities.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QProgressBar>
#include <QResizeEvent>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

QFont UpdaterFont(int pixelHeight, bool bold)
{
    // The style hint lets Qt pick another sans-serif face where DejaVu Sans is missing.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

TButtonBar::TButtonBar(QWidget* parent, int height, int spacing) : QFrame(parent)
{
    setObjectName(QStringLiteral("pnlButtons"));
    setFixedHeight(height);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Ostrolux::ToQColor(Ostrolux::clMenu));
    setPalette(palette);

    // A vertical stack: the 1-pixel line on top, then the button row taking the remaining height.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* line = new QFrame(this);
    line->setObjectName(QStringLiteral("pnlBevel"));
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette linePalette = line->palette();
    linePalette.setColor(QPalette::Window, Ostrolux::ToQColor(Ostrolux::clScrollBar));
    line->setPalette(linePalette);
    outer->addWidget(line);

    // Created without a parent; addLayout below makes the outer layout its owner. The leading
    // stretch pushes every later button to the right.
    Layout = new QHBoxLayout();
    Layout->setContentsMargins(8, 5, 8, 5);
    Layout->setSpacing(spacing);
    Layout->addStretch(1);
    outer->addLayout(Layout, 1);
}

QPixmap MakerLogo()
{
    QPixmap logo(395, 60);
    logo.fill(Qt::white);
    QPainter painter(&logo);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x1F, 0x5F, 0x9F));
    // A blue 40-pixel disc with a white 20-pixel disc on the same centre (28, 30) draws a ring 10
    // pixels wide.
    painter.drawEllipse(QRectF(8, 10, 40, 40));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(18, 20, 20, 20));
    painter.setPen(QColor(0x1F, 0x5F, 0x9F));
    painter.setFont(UpdaterFont(24, true));
    // The text starts at x 60, right of the ring, and is centred on the 60-pixel height.
    painter.drawText(QRect(60, 0, 335, 60), Qt::AlignVCenter | Qt::AlignLeft,
                     QStringLiteral("Quorvane Software"));
    return logo;
}

void ShowUpdaterHelp(QWidget* owner)
{
    const std::wstring helpFile = GetProgramFolder() + L"/Kestrune.chm";
    // The help is opened only when the file exists; otherwise a message box owned by owner is
    // shown.
    if (Ostrolux::FileExists(helpFile))
        ShowHelp(L"/about_update_quorvane.htm", helpFile);
    else
        Ostrolux::PlainMessageBox(owner, L"Unable to find help file", L"Missing Help", Ostrolux::MB_OK);
}

TKeyPreview::TKeyPreview(QWidget* window, std::function<void()> help)
    : QObject(window), Window(window), Help(std::move(help))
{
    // Installed on the application rather than the window, so it sees key presses before whichever
    // control has focus. Being the window's child, it goes with the window, and the destructor
    // removes the filter.
    QCoreApplication::instance()->installEventFilter(this);
}

TKeyPreview::~TKeyPreview()
{
    QCoreApplication::instance()->removeEventFilter(this);
}

bool TKeyPreview::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    const auto* widget = static_cast<QWidget*>(watched);
    // Only presses in controls of this window count, so F1 in any other window passes through.
    if (widget->window() != Window || static_cast<QKeyEvent*>(event)->key() != Qt::Key_F1)
        return false;
    if (Help)
        Help();
    // F1 is consumed even when no help function is set.
    return true;
}

void PlaceAutoSizeLabel(Ostrolux::VFormatLabel* label, int x, int y, int width)
{
    const QSize old = label->size();
    // Width is at least 2 and height at least 1, with the current height kept for the label to
    // change.
    label->setGeometry(x, y, std::max(2, width), std::max(1, label->height()));
    QResizeEvent resize(label->size(), old);
    // Sent directly, so the label handles the new size now even while hidden, before it asks
    // itself to lay out again.
    QCoreApplication::sendEvent(label, &resize);
    label->Relayout();
}

void SetBarFailed(QProgressBar* bar, bool failed)
{
    QPalette palette = bar->palette();
    // When not failed, the colour goes back to the style's standard highlight, not to whatever
    // palette the bar had before.
    palette.setColor(QPalette::Highlight, failed
                                              ? QColor(FailedBarColor)
                                              : bar->style()->standardPalette().color(QPalette::Highlight));
    bar->setPalette(palette);
    // The state is kept in a property so IsBarFailed need not compare colours; a bar never set
    // reads as not failed.
    bar->setProperty("failed", failed);
}

bool IsBarFailed(const QProgressBar* bar)
{
    return bar->property("failed").toBool();
}
