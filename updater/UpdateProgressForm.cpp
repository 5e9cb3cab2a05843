/*
 * Shows the progress of an update that a VUpdater engine carries out. The constructor builds a
 * fixed-size window and creates the engine; the first show starts the engine on a later event-loop
 * pass. Each engine report calls RefreshFromUpdater, which sets the bar, the taskbar state, the
 * buttons and both status texts from the engine's state, while the engine's continue requests are
 * queued back onto the event loop. Closing is refused while the engine installs, and otherwise
 * destroys the engine. On completion the window either closes itself or offers to run the updated
 * product.
 */
#include "updater/UpdateProgressForm.h"

#include "foundation/threads/Thread.h"
#include "toolkit/dialogs/MessageBoxFlags.h"
#include "toolkit/dialogs/PlainMessageBox.h"
#include "toolkit/net/UpdateMessages.h"
#include "updater/FormParts.h"
#include "updater/LogFile.h"
#include "updater/Utilities.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

// Scales a byte position to 0..1000 for the bar. For example, 3 MB of 12 MB gives 250. With no
// total yet (0) the result is 0, and a position beyond the total is capped at 1000.
int ProgressPerMille(int64_t position, int64_t maximum)
{
    if (maximum == 0)
        return 0;
    // position x 1000 stays within 64 bits for any byte count an update can have.
    const int64_t perMille = position * 1000 / maximum;
    return perMille > 1000 ? 1000 : static_cast<int>(perMille);
}

// Builds "<time> remaining; <size>/s" from the engine's estimate and rate.
std::wstring DownloadSpeedText(int32_t secondsRemaining, int32_t bytesPerSecond)
{
    return Ostrolux::FormatTimeRemaining(secondsRemaining) + L" remaining; " +
           Ostrolux::FormatByteSizeExact(bytesPerSecond) + L"/s";
}

// Rejects an empty name, ".", "..", any '/' and any NUL character. btnRunQuorvaneClick relies on
// this test before it builds the executable's path from the name.
bool IsPlainProductName(const std::wstring& name)
{
    return !name.empty() && name != L"." && name != L".." && name.find(L'/') == std::wstring::npos &&
           name.find(L'\0') == std::wstring::npos;
}

TUpdateProgressForm::TUpdateProgressForm(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("UpdateProgressForm"));
    setWindowTitle(QStringLiteral("Quorvane Software Updater"));
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFont(UpdaterFont(11));
    setFixedSize(450, 190);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    pnlGettingInfo = new QWidget(this);
    pnlGettingInfo->setObjectName(QStringLiteral("pnlGettingInfo"));
    auto* info = new QVBoxLayout(pnlGettingInfo);
    info->setContentsMargins(16, 10, 16, 4);
    info->setSpacing(4);
    imgHeader = new QLabel(pnlGettingInfo);
    imgHeader->setObjectName(QStringLiteral("imgHeader"));
    imgHeader->setPixmap(MakerLogo());
    imgHeader->setAlignment(Qt::AlignCenter);
    imgHeader->setFixedHeight(60);
    info->addWidget(imgHeader);
    info->addSpacing(4);
    lblMajorDesc = new QLabel(QStringLiteral("Waiting for Quorvane..."), pnlGettingInfo);
    lblMajorDesc->setObjectName(QStringLiteral("lblMajorDesc"));
    lblMajorDesc->setFont(UpdaterFont(11, true));
    info->addWidget(lblMajorDesc);
    progressContactingServer = new QProgressBar(pnlGettingInfo);
    progressContactingServer->setObjectName(QStringLiteral("progressContactingServer"));
    progressContactingServer->setFixedSize(411, 17);
    progressContactingServer->setTextVisible(false);
    // A 0..0 range shows the bar as a moving marquee until measured progress replaces it.
    progressContactingServer->setRange(0, 0);
    info->addWidget(progressContactingServer);
    lblMinorDesc = new Ostrolux::TEllipsisLabel(pnlGettingInfo);
    lblMinorDesc->setObjectName(QStringLiteral("lblMinorDesc"));
    lblMinorDesc->setFixedSize(411, 13);
    lblMinorDesc->SetCaption(QStringLiteral("minor label"));
    info->addWidget(lblMinorDesc);
    lblDownloadSpeed = new QLabel(QStringLiteral("download speed"), pnlGettingInfo);
    lblDownloadSpeed->setObjectName(QStringLiteral("lblDownloadSpeed"));
    lblDownloadSpeed->setFixedSize(405, 13);
    lblDownloadSpeed->hide();
    info->addWidget(lblDownloadSpeed);
    info->addStretch(1);
    layout->addWidget(pnlGettingInfo, 1);

    pnlButtons = new TButtonBar(this, 36, 3);
    const auto button = [this](const char* name, const QString& caption, int width)
    {
        auto* b = new QPushButton(caption, pnlButtons);
        b->setObjectName(QString::fromLatin1(name));
        // The buttons are never auto-default, so Enter goes only to the button that a report
        // explicitly makes the default.
        b->setFixedSize(width, 25);
        b->setAutoDefault(false);
        pnlButtons->Buttons()->addWidget(b);
        return b;
    };
    btnRunQuorvane = button("btnRunQuorvane", QStringLiteral("Run Quorvane"), 94);
    // Run and Retry start hidden and disabled. RefreshFromUpdater shows them only on completion or
    // on an error that can be retried.
    btnRunQuorvane->hide();
    btnRunQuorvane->setEnabled(false);
    btnRetry = button("btnRetry", QStringLiteral("Retry"), 75);
    btnRetry->hide();
    btnRetry->setEnabled(false);
    btnCancel = button("btnCancel", QStringLiteral("Cancel"), 75);
    btnHelp = button("btnHelp", QStringLiteral("&Help"), 75);
    layout->addWidget(pnlButtons);

    connect(btnCancel, &QPushButton::clicked, this, &TUpdateProgressForm::btnCancelClick);
    connect(btnRetry, &QPushButton::clicked, this, &TUpdateProgressForm::btnRetryClick);
    connect(btnRunQuorvane, &QPushButton::clicked, this, &TUpdateProgressForm::btnRunQuorvaneClick);
    connect(btnHelp, &QPushButton::clicked, this, &TUpdateProgressForm::btnHelpClick);
    KeyPreview = new TKeyPreview(this, [this] { btnHelpClick(); });

    // The engine gets two callbacks: a report that refreshes the window, and a continue request
    // that is queued instead of being run at once.
    Engine = std::make_unique<VUpdater>([this] { RefreshFromUpdater(); }, [this] { PostContinueMessage(); });
    Ostrolux::RestoreStandardFpuControlWord();
}

TUpdateProgressForm::~TUpdateProgressForm()
{
    // The taskbar progress is cleared first; then the taskbar list and, after it, the engine are
    // destroyed.
    if (TaskbarList)
        TaskbarList->SetProgressState(TaskbarNoProgress);
    TaskbarList.reset();
    Engine.reset();
}

void TUpdateProgressForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only the first show starts the engine. The zero-delay timer lets the window appear before
    // FormShow runs.
    if (Shown)
        return;
    Shown = true;
    QTimer::singleShot(0, this, [this] { FormShow(); });
}

void TUpdateProgressForm::FormShow()
{
    raise();
    activateWindow();
    if (Engine)
        Engine->Start();
}

bool TUpdateProgressForm::FormCloseQuery() const
{
    // Closing is refused only while the engine installs. Once the engine is gone, closing is
    // always allowed.
    return !Engine || Engine->GetState() != VUpdaterState::Installing;
}

void TUpdateProgressForm::FormClose()
{
    // The pointer is gone before the engine: nothing reaches it while it stops its download.
    std::unique_ptr<VUpdater> engine = std::move(Engine);
    engine.reset();
}

void TUpdateProgressForm::closeEvent(QCloseEvent* event)
{
    if (!FormCloseQuery())
    {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

void TUpdateProgressForm::reject()
{
    // Esc acts only when Cancel is visible and enabled, so it does nothing while an install keeps
    // Cancel disabled.
    if (btnCancel->isVisible() && btnCancel->isEnabled())
        btnCancel->click();
}

void TUpdateProgressForm::PostContinueMessage()
{
    // The queued call runs OnContinueMessage from the event loop after the engine's current call
    // has returned, never inside that call.
    QMetaObject::invokeMethod(
        this, [this] { OnContinueMessage(); }, Qt::QueuedConnection);
}

void TUpdateProgressForm::OnContinueMessage()
{
    // By the time the queued call runs, FormClose may already have destroyed the engine.
    if (Engine)
        Engine->OnContinue();
}

void TUpdateProgressForm::SetMarquee()
{
    progressContactingServer->setRange(0, 0);
    if (TaskbarList)
        TaskbarList->SetProgressState(TaskbarIndeterminate);
}

void TUpdateProgressForm::SetFullBar()
{
    // A 0..100 range at value 100 fills the bar; the taskbar is left to the caller.
    progressContactingServer->setRange(0, 100);
    progressContactingServer->setValue(100);
}

void TUpdateProgressForm::ShowMeasuredProgress(VUpdaterState state)
{
    // Coming from the marquee (maximum 0), the bar gets a real range before any value is set.
    if (progressContactingServer->maximum() == 0)
        progressContactingServer->setRange(0, 1000);
    if (TaskbarList)
        TaskbarList->SetProgressState(TaskbarNormal);
    int64_t position = 0;
    int64_t maximum = 0;
    Engine->GetProgress(position, maximum);
    progressContactingServer->setMaximum(1000);
    const int perMille = ProgressPerMille(position, maximum);
    if (progressContactingServer->value() != perMille)
        progressContactingServer->setValue(perMille);
    if (TaskbarList)
        TaskbarList->SetProgressValue(perMille, 1000);
    // Cancel stays enabled only while downloading. Measured installing disables it.
    btnCancel->setEnabled(state == VUpdaterState::Downloading);
}

void TUpdateProgressForm::RefreshFromUpdater()
{
    if (!Engine)
        return;
    // Each report hides Retry and Run; only the Complete or Error case shows them again.
    btnRetry->setEnabled(false);
    btnRetry->hide();
    btnRunQuorvane->hide();
    btnRunQuorvane->setEnabled(false);

    const VUpdaterState state = Engine->GetState();
    if (state == VUpdaterState::Downloading)
    {
        lblDownloadSpeed->setText(QString::fromStdWString(
            DownloadSpeedText(Engine->GetSecondsRemaining(), Engine->GetBytesPerSecond())));
        lblDownloadSpeed->show();
        ShowMeasuredProgress(state);
        btnCancel->setEnabled(true);
    }
    else
    {
        lblDownloadSpeed->hide();
        switch (state)
        {
        case VUpdaterState::Idle:
            SetMarquee();
            btnCancel->setEnabled(true);
            break;
        case VUpdaterState::Installing:
            // An install-only run shows the marquee with Cancel disabled. Other runs show measured
            // progress, where Cancel is disabled because the state is not downloading.
            if (Engine->IsInstallOnly)
            {
                SetMarquee();
                btnCancel->setEnabled(false);
            }
            else
            {
                ShowMeasuredProgress(state);
            }
            break;
        case VUpdaterState::Complete:
            SetFullBar();
            if (TaskbarList)
                TaskbarList->SetProgressState(TaskbarNoProgress);
            btnCancel->setText(QStringLiteral("Close"));
            btnCancel->setEnabled(true);
            // Runs that only install, or only update the updater, close by themselves. Other runs
            // offer to run the product named by the engine as the default, focused button.
            if (Engine->IsInstallOnly || Engine->IsUpdaterUpdateOnly)
            {
                // Closing destroys the engine, which is reporting right now: the close waits until
                // the engine's call has returned.
                QTimer::singleShot(0, this, [this] { close(); });
            }
            else
            {
                btnRunQuorvane->setText(QString::fromStdWString(L"Run " + Engine->ProductName));
                btnRunQuorvane->show();
                btnRunQuorvane->setEnabled(true);
                btnRunQuorvane->setDefault(true);
                btnRunQuorvane->setFocus();
            }
            break;
        case VUpdaterState::Error:
            // The failed look is cleared, the bar is filled, and then it is marked failed again,
            // so the full bar shows as failed. The taskbar shows full progress in its error state.
            SetBarFailed(progressContactingServer, false);
            SetFullBar();
            SetBarFailed(progressContactingServer, true);
            if (TaskbarList)
            {
                TaskbarList->SetProgressValue(100, 100);
                TaskbarList->SetProgressState(TaskbarError);
            }
            btnCancel->setText(QStringLiteral("Close"));
            btnCancel->setEnabled(true);
            // Retry appears only when the engine allows a retry, and it then becomes the default
            // button.
            if (Engine->CanRetry())
            {
                btnRetry->show();
                btnRetry->setEnabled(true);
                btnRetry->setDefault(true);
            }
            break;
        default:
            break;
        }
    }

    if (!Engine)
        return;
    // The labels are rewritten only when their text changes. The minor text gets a tooltip with
    // the full text only when it is wider than the label.
    std::wstring heading;
    std::wstring detail;
    Engine->GetStatusTexts(heading, detail);
    const QString major = QString::fromStdWString(heading);
    if (major != lblMajorDesc->text())
        lblMajorDesc->setText(major);
    const QString minor = QString::fromStdWString(detail);
    if (minor != lblMinorDesc->Caption())
    {
        lblMinorDesc->SetCaption(minor);
        lblMinorDesc->setToolTip(
            QFontMetrics(font()).horizontalAdvance(minor) > lblMinorDesc->width() ? minor : QString());
    }
}

void TUpdateProgressForm::btnCancelClick()
{
    // Closing goes through closeEvent, so while the engine installs this press leaves the window
    // open.
    close();
}

void TUpdateProgressForm::btnRetryClick()
{
    // The failed look is cleared before the engine retries.
    SetBarFailed(progressContactingServer, false);
    if (Engine)
        Engine->Retry();
}

void TUpdateProgressForm::btnRunQuorvaneClick()
{
    if (!Engine)
        return;
    const std::wstring product = Engine->ProductName;
    // The product's name comes from the server's manifest: only a plain name inside the install
    // folder is started.
    bool started = false;
    if (IsPlainProductName(product))
    {
        // The path is "<install folder>/<product>.exe". A name that fails the test and a failed
        // start both end in the error box; only a successful start closes the window.
        const std::wstring path = Engine->InstallFolder + L"/" + product + L".exe";
        WriteLog(L"Launching updated executable from " + path);
        started = RunProgram(path, std::wstring(), false, false);
    }
    if (started)
    {
        close();
        return;
    }
    Ostrolux::PlainMessageBox(this, L"There was an error running " + product + L".exe", L"Quorvane Update",
                              Ostrolux::MB_ICONERROR);
}

void TUpdateProgressForm::btnHelpClick()
{
    ShowUpdaterHelp(this);
}
