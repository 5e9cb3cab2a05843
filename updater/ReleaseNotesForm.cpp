/*
 * Builds the release-notes dialog, fetches the notes and sizes the window to them. ShowNotes runs
 * DownloadNotes, which starts a VAsyncDownload and serves only the synchronization context's
 * pending tasks until OnNotesDownloaded sets NotesReceived or WaitMilliseconds pass. FitToNotes
 * then sizes the dialog through FitReleaseNotes, and exec shows it. The label sits on NotesPage
 * inside a scroll area whose viewport this dialog filters, so every viewport resize runs
 * LayoutNotes, which rewraps the label and resizes the page; a completion that comes later, during
 * exec, uses the same layout step.
 */
#include "updater/ReleaseNotesForm.h"

#include "foundation/threads/SynchronizationContext.h"
#include "toolkit/application/ApplicationMainForm.h"
#include "toolkit/label/FormatLabel.h"
#include "updater/AsyncDownload.h"
#include "updater/FormParts.h"
#include "updater/TickCount.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <thread>

namespace
{

constexpr int ButtonBarHeight = 36;
// The scroll box's margins around the text.
constexpr int MarginLeft = 20;
constexpr int MarginTop = 20;
constexpr int MarginRight = 4;
constexpr int MarginBottom = 20;

} // namespace

VNotesFit FitReleaseNotes(int textWidth, int textHeight, int buttonBarHeight, int screenHeight)
{
    // A 400×300 text over a 36-pixel bar on a 1080-pixel screen gives ClientWidth 440 and
    // NeededHeight 380, under the cap of 720, so no scrolling; a text 900 high needs 980 and is
    // cut to 720 with Scrolls set.
    VNotesFit fit;
    fit.ClientWidth = textWidth + 40;
    fit.NeededHeight = textHeight + buttonBarHeight + 44;
    // The cap is integer division of the screen height: 1080 gives 720, 768 gives 512.
    fit.ClientHeight = std::min(fit.NeededHeight, screenHeight * 2 / 3);
    fit.Scrolls = fit.ClientHeight < fit.NeededHeight;
    return fit;
}

TReleaseNotesForm::TReleaseNotesForm(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("ReleaseNotesForm"));
    setWindowTitle(QStringLiteral("Release Notes"));
    setFont(UpdaterFont(11));
    // A starting size only; FitToNotes replaces it before the dialog is shown.
    resize(444, 219);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    scrollNotes = new QScrollArea(this);
    scrollNotes->setObjectName(QStringLiteral("scrollNotes"));
    scrollNotes->setFrameShape(QFrame::NoFrame);
    scrollNotes->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The page keeps the size LayoutNotes gives it, so the area scrolls whenever that page is
    // taller than the viewport.
    scrollNotes->setWidgetResizable(false);
    scrollNotes->setBackgroundRole(QPalette::Base);
    NotesPage = new QWidget();
    NotesPage->setBackgroundRole(QPalette::Base);
    lblReleaseNotes = new Ostrolux::VFormatLabel(NotesPage, Ostrolux::VLabelVariant::Kestrune);
    lblReleaseNotes->setObjectName(QStringLiteral("lblReleaseNotes"));
    lblReleaseNotes->setFont(UpdaterFont(12));
    lblReleaseNotes->SetTransparent(true);
    lblReleaseNotes->SetAutoSize(true);
    // This text stays when no notes arrive in time or they arrive empty, because OnNotesDownloaded
    // returns before replacing it.
    lblReleaseNotes->SetText(L"There was an error downloading the release notes.");
    lblReleaseNotes->move(MarginLeft, MarginTop);
    scrollNotes->setWidget(NotesPage);
    // Filtering the viewport, not the dialog, lets any width change rewrap the label.
    scrollNotes->viewport()->installEventFilter(this);
    layout->addWidget(scrollNotes, 1);

    pnlButtons = new TButtonBar(this, ButtonBarHeight, 3);
    btnCancel = new QPushButton(QStringLiteral("Close"), pnlButtons);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setFixedSize(75, 25);
    pnlButtons->Buttons()->addWidget(btnCancel);
    layout->addWidget(pnlButtons);
    // Esc closes the dialog as a cancel (QDialog's own key handling); so does the button.
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TReleaseNotesForm::~TReleaseNotesForm()
{
    // The download goes first, while the label and flag its completion callback touches still
    // exist.
    Download.reset();
}

void TReleaseNotesForm::ShowNotes(const std::wstring& url)
{
    DownloadNotes(url);
    FitAndShowModal();
}

void TReleaseNotesForm::DownloadNotes(const std::wstring& url)
{
    NotesReceived = false;
    // The previous download is destroyed before the new one starts, so its callback cannot set
    // NotesReceived for the new request.
    Download.reset();
    Download = std::make_unique<VAsyncDownload>(
        url, [this] { OnNotesDownloaded(); }, nullptr, false);
    // Only the download's calls are served while waiting: no window repaints or reacts meanwhile.
    const uint32_t start = GetTickCount();
    auto* context = Ostrolux::TVclSynchronizationContext::GetInstance();
    while (!NotesReceived)
    {
        // The same test as "at least WaitMilliseconds", done on unsigned values so a wrap of the
        // tick count still counts right: a start of 0xFFFFFF00 and a now of 0x1000 give 4352 ms,
        // still waiting.
        if (GetTickCount() - start > WaitMilliseconds - 1)
            break;
        // The download's completion reaches this thread through the context's queue; between runs
        // the loop sleeps 10 ms.
        context->RunPendingTasks();
        if (!NotesReceived)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void TReleaseNotesForm::OnNotesDownloaded()
{
    NotesReceived = true;
    // NotesReceived is already set, so the wait ends even though the default error text stays.
    if (Download->Stream == nullptr || Download->Stream->GetSize() == 0)
        return;
    lblReleaseNotes->SetText(StreamToText(Download->Stream));
    // Relaying out here lets notes that arrive while the dialog is open grow the page in place.
    LayoutNotes();
}

void TReleaseNotesForm::FitToNotes()
{
    const QSize preferred = lblReleaseNotes->GetPreferredSize();
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen the fit assumes a 768-pixel-high screen.
    const int screenHeight = screen != nullptr ? screen->geometry().height() : 768;
    const VNotesFit fit =
        FitReleaseNotes(preferred.width(), preferred.height(), pnlButtons->height(), screenHeight);
    // Room for the scroll bar beside the text when it scrolls.
    const int scrollBar = fit.Scrolls ? scrollNotes->verticalScrollBar()->sizeHint().width() : 0;
    resize(fit.ClientWidth + scrollBar, fit.ClientHeight);
    // The bar is kept on exactly when its width was added to the dialog above.
    scrollNotes->setVerticalScrollBarPolicy(fit.Scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    LayoutNotes();
    // A new fit always starts at the top of the notes.
    scrollNotes->verticalScrollBar()->setValue(0);
    // Centred over the owner, or over the application's main form when there is none; with
    // neither, the position is left as it is.
    if (QWidget* owner = parentWidget() != nullptr ? parentWidget() : Ostrolux::GetApplicationMainForm())
        move(owner->geometry().center() - rect().center());
}

void TReleaseNotesForm::FitAndShowModal()
{
    FitToNotes();
    exec();
}

bool TReleaseNotesForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == scrollNotes->viewport() && event->type() == QEvent::Resize)
        LayoutNotes();
    return QDialog::eventFilter(watched, event);
}

void TReleaseNotesForm::LayoutNotes()
{
    // At least 1 so a viewport not yet sized gives no negative widths; a 440-wide viewport gives a
    // 416-wide label and a page 40 taller than it.
    const int width = std::max(1, scrollNotes->viewport()->width());
    PlaceAutoSizeLabel(lblReleaseNotes, MarginLeft, MarginTop, width - MarginLeft - MarginRight);
    NotesPage->resize(width, lblReleaseNotes->height() + MarginTop + MarginBottom);
}
