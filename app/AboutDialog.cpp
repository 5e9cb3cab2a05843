#include "app/AboutDialog.h"

#include "app/MainForm.h"
#include "foundation/files/FileSystem.h"
#include "foundation/system/VersionInfo.h"
#include "foundation/text/NumberText.h"
#include "toolkit/application/CursorStack.h"
#include "toolkit/application/UrlLauncher.h"
#include "toolkit/dialogs/MessageBoxFlags.h"
#include "toolkit/dialogs/PlainMessageBox.h"
#include "toolkit/drawing/Colors.h"
#include "toolkit/drawing/PaletteSystemColors.h"
#include "toolkit/help/HelpFile.h"
#include "toolkit/label/ContactAddresses.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

namespace Ostrolux
{

const wchar_t TAboutDialog::WebsiteUrl[] = L"https://www.quorvane.example/";
const wchar_t TAboutDialog::WebsiteText[] = L"www.quorvane.example";

namespace
{

const char FontFamily[] = "DejaVu Sans";
const wchar_t AddressText[] = L"Quorvane Software\n"
                              L"14 Harbour Street\n"
                              L"Port Ellery 7004\n"
                              L"Tasmania, Australia\n"
                              L"Tel: +61 3 6200 0000\n"
                              L"Fax: +61 3 6200 0001";

// Every font of the dialog and the banner is built here, so the family is set in one place; sizes
// are in points.
QFont FormFont(int points)
{
    QFont font(QString::fromLatin1(FontFamily));
    font.setPointSize(points);
    return font;
}

template <typename T> T* Named(const char* name, QWidget* parent)
{
    T* widget = new T(parent);
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QLabel* TextLabel(const char* name, QWidget* parent, const QRect& bounds)
{
    auto* label = Named<QLabel>(name, parent);
    label->setGeometry(bounds);
    label->setFont(FormFont(9));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// The banner: a deep-water gradient with the product's name.
QPixmap MakeBanner(const QString& productName)
{
    // The height 129 matches Image1's height and the top of the white panel in the constructor.
    QPixmap banner(TAboutDialog::ClientWidth, 129);
    QPainter painter(&banner);
    QLinearGradient gradient(0, 0, 0, banner.height());
    gradient.setColorAt(0, QColor(8, 42, 84));
    gradient.setColorAt(1, QColor(24, 112, 164));
    painter.fillRect(banner.rect(), gradient);
    // Wave arcs: Qt angles are in sixteenths of a degree, so 0 to 180*16 draws the upper half of a
    // 24x10 ellipse; the four rows at y 82, 94, 106 and 118 end by 128, inside the 129-pixel
    // height.
    painter.setPen(QColor(255, 255, 255, 60));
    for (int wave = 0; wave < 4; ++wave)
    {
        const int y = 82 + wave * 12;
        for (int x = 0; x < banner.width(); x += 24)
            painter.drawArc(x, y, 24, 10, 0, 180 * 16);
    }
    QFont title = FormFont(26);
    title.setBold(true);
    painter.setFont(title);
    painter.setPen(Qt::white);
    painter.drawText(QRect(25, 20, banner.width() - 50, 60), Qt::AlignLeft | Qt::AlignVCenter, productName);
    painter.setFont(FormFont(10));
    painter.drawText(QRect(27, 76, banner.width() - 50, 24), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Catalogue of hydro-acoustic data files"));
    return banner;
}

} // namespace

TAboutDialog::TAboutDialog(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("AboutDialog"));
    setWindowTitle(QStringLiteral("About Ostrolux"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(ClientWidth, ClientHeight);
    setFont(FormFont(8));
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    Image1 = Named<QLabel>("Image1", this);
    Image1->setGeometry(0, 0, ClientWidth, 129);
    Image1->setAlignment(Qt::AlignCenter);
    // The banner is painted once here, with the product name from the running program's version
    // block; later shows do not repaint it.
    Image1->setPixmap(MakeBanner(QString::fromStdWString(VVersionInfo().GetProductName())));

    pnlAboutBackbround = Named<QFrame>("pnlAboutBackbround", this);
    pnlAboutBackbround->setGeometry(0, 129, 525, 166);
    pnlAboutBackbround->setAutoFillBackground(true);
    pnlAboutBackbround->setPalette(white);

    lblProductVersion = TextLabel("lblProductVersion", pnlAboutBackbround, QRect(25, 16, 249, 41));
    lblCopyright = TextLabel("lblCopyright", pnlAboutBackbround, QRect(25, 68, 249, 49));
    lblTrademark = TextLabel("lblTrademark", pnlAboutBackbround, QRect(25, 106, 249, 57));
    for (QLabel* label : {lblProductVersion, lblCopyright, lblTrademark})
        label->setWordWrap(true);

    lblAddress = TextLabel("lblAddress", pnlAboutBackbround, QRect(310, 16, 188, 99));
    lblAddress->setAlignment(Qt::AlignRight | Qt::AlignTop);
    lblAddress->setWordWrap(true);
    lblAddress->setText(QString::fromWCharArray(AddressText));

    lblWebsite = TextLabel("lblWebsite", pnlAboutBackbround, QRect(419, 106, 79, 14));
    lblWebsite->setText(QString::fromWCharArray(WebsiteText));
    lblWebsite->setToolTip(QStringLiteral("Visit the Quorvane website"));
    lblSupport = TextLabel("lblSupport", pnlAboutBackbround, QRect(366, 126, 132, 14));
    lblSupport->setText(QString::fromWCharArray(SupportEmailAddress));
    lblSupport->setToolTip(QStringLiteral("Email Quorvane support staff"));
    for (QLabel* link : {lblWebsite, lblSupport})
    {
        QFont font = link->font();
        font.setUnderline(true);
        link->setFont(font);
        link->setAlignment(Qt::AlignRight | Qt::AlignTop);
        // The text may be wider than the fixed box in another font; it grows leftwards.
        const int width = std::max(link->width(), link->sizeHint().width());
        // Example: a size hint of 95 in the 79-wide website box gives x = 419 + 79 - 95 = 403, so
        // the right edge stays at 498, the same as the support link's.
        link->setGeometry(link->x() + link->width() - width, link->y(), width, link->height());
        SetLinkColour(link, false);
        // QLabel has no click or hover signals; eventFilter below turns this label's events into
        // the handlers.
        link->installEventFilter(this);
    }

    Panel1 = Named<QFrame>("Panel1", this);
    Panel1->setGeometry(0, 295, ClientWidth, 36);
    Panel1->setFrameShape(QFrame::NoFrame);
    btnOk = Named<QPushButton>("btnOk", Panel1);
    btnOk->setText(QStringLiteral("OK"));
    btnOk->setGeometry(252, 6, 120, 25);
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, &TAboutDialog::btnOkClick);
}

void TAboutDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Centres the box on the owner's top-level window. Example: an owner frame centred at (800,
    // 450) and this 522x331 box, whose rect centre is (260, 165), gives a position of (540, 285).
    if (QWidget* owner = parentWidget())
        move(owner->window()->frameGeometry().center() - rect().center());
    // The texts are refilled at every show, so a help file added or removed meanwhile is
    // reflected.
    FormShow();
}

void TAboutDialog::FormShow()
{
    const VVersionInfo version;
    std::wstring text = version.GetProductName() + L" " + version.GetMajorMinorReleaseText();
    const std::wstring helpFile = FindHelpFile();
    // An empty path from FindHelpFile and a path that no longer exists both give the Not found
    // line.
    if (!helpFile.empty() && FileExists(helpFile))
        text += L"\r\nHelp file version: " + GetHelpFileVersion(helpFile);
    else
        text += L"\r\nHelp file version: Not found";
    lblProductVersion->setText(QString::fromStdWString(ReplaceTrademarkSigns(text)));
    lblCopyright->setText(QString::fromStdWString(ReplaceTrademarkSigns(version.GetLegalCopyright())));
    lblTrademark->setText(QString::fromStdWString(ReplaceTrademarkSigns(version.GetLegalTrademarks())));
}

void TAboutDialog::btnOkClick()
{
    accept();
}

void TAboutDialog::OpenLink(const std::wstring& url)
{
    // A false result from LaunchUrl is reported in a modal box owned by this dialog; nothing else
    // is retried.
    if (!LaunchUrl(url))
        PlainMessageBox(this, L"Unable to open web browser.", L"Error", MB_OK);
}

void TAboutDialog::lblWebsiteClick()
{
    OpenLink(WebsiteUrl);
}

void TAboutDialog::lblSupportClick()
{
    // The support link is opened as a mailto URL through the same launcher as the web site.
    OpenLink(std::wstring(L"mailto:") + SupportEmailAddress);
}

void TAboutDialog::SetLinkColour(QLabel* label, bool hot)
{
    QPalette palette = label->palette();
    // QLabel draws its text in the WindowText role, so changing it recolours only this label.
    palette.setColor(QPalette::WindowText, hot ? ToQColor(clHotLight) : ToQColor(clBlue));
    label->setPalette(palette);
}

void TAboutDialog::lblWebsiteMouseEnter()
{
    SetLinkColour(lblWebsite, true);
    // The pointing hand is set through SetShownCursor; the leave handlers clear it again with
    // nullopt.
    SetShownCursor(QCursor(Qt::PointingHandCursor));
}

void TAboutDialog::lblSupportMouseEnter()
{
    SetLinkColour(lblSupport, true);
    SetShownCursor(QCursor(Qt::PointingHandCursor));
}

// Leaving a link takes the application's cursor away, so the arrow of the dialog shows, whatever
// showed before the mouse came.
void TAboutDialog::lblWebsiteMouseLeave()
{
    SetLinkColour(lblWebsite, false);
    SetShownCursor(std::nullopt);
}

void TAboutDialog::lblSupportMouseLeave()
{
    SetLinkColour(lblSupport, false);
    SetShownCursor(std::nullopt);
}

bool TAboutDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Only the two link labels are handled; every other object's event goes on to QDialog.
    const bool website = watched == lblWebsite;
    if (website || watched == lblSupport)
    {
        switch (event->type())
        {
        case QEvent::Enter:
            website ? lblWebsiteMouseEnter() : lblSupportMouseEnter();
            break;
        case QEvent::Leave:
            website ? lblWebsiteMouseLeave() : lblSupportMouseLeave();
            break;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                website ? lblWebsiteClick() : lblSupportClick();
            // The release of any button on a link is consumed here; only the left button opens it.
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TMainForm::mnuAboutClick()
{
    // Stack-owned and modal: exec returns when OK or the close button ends the dialog, and the
    // dialog and its widgets are destroyed when this method returns.
    TAboutDialog dialog(this);
    dialog.exec();
}

} // namespace Ostrolux
