#pragma once

// The only window of the install process: it owns the install engine (Updater.h), starts it when
// first shown and shows its state: a bold heading and a detail line, a bar (moving while nothing can
// be measured, per mille of the bytes otherwise, red after an error), the time remaining and the
// rate while downloading. It offers Cancel (later Close), Retry after a failed download or install,
// "Run <product>" after a successful update, and Help. An installer or updater update closes the
// window by itself when complete. Every decision about downloading and installing is the engine's.

#include "toolkit/label/EllipsisLabel.h"
#include "updater/TaskbarProgress.h"
#include "updater/Updater.h"

#include <QDialog>
#include <QLabel>
#include <cstdint>
#include <memory>
#include <string>

class QProgressBar;
class QPushButton;
class TButtonBar;
class TKeyPreview;

// The bar's per mille of the engine's progress: 0 for a maximum of 0, at most 1000.
int ProgressPerMille(int64_t position, int64_t maximum);
// "<time remaining> remaining; <rate>/s", as "Less than a minute remaining; 2 KB/s".
std::wstring DownloadSpeedText(int32_t secondsRemaining, int32_t bytesPerSecond);
// Whether "Run" may start the product of that name: a plain file name (no "/", not "." or "..").
bool IsPlainProductName(const std::wstring& name);

class TUpdateProgressForm : public QDialog
{
    Q_OBJECT

public:
    explicit TUpdateProgressForm(QWidget* owner = nullptr);
    ~TUpdateProgressForm() override;

    // The engine, null once the window has closed.
    VUpdater* GetEngine() const { return Engine.get(); }

    // Brings every control up to date from the engine.
    void RefreshFromUpdater();
    // Posts the engine's next step to the window's event loop.
    void PostContinueMessage();

    QWidget* pnlGettingInfo;
    QLabel* imgHeader;
    QLabel* lblMajorDesc;
    QProgressBar* progressContactingServer;
    Ostrolux::TEllipsisLabel* lblMinorDesc;
    QLabel* lblDownloadSpeed;
    TButtonBar* pnlButtons;
    QPushButton* btnRunQuorvane;
    QPushButton* btnRetry;
    QPushButton* btnCancel;
    QPushButton* btnHelp;

public slots:
    void btnCancelClick();
    void btnRetryClick();
    void btnRunQuorvaneClick();
    void btnHelpClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Esc presses Cancel when it is enabled.
    void reject() override;

private:
    void FormShow();
    bool FormCloseQuery() const;
    void FormClose();
    void OnContinueMessage();
    void ShowMeasuredProgress(VUpdaterState state);
    void SetMarquee();
    void SetFullBar();

    std::unique_ptr<VUpdater> Engine;
    std::unique_ptr<VTaskbarList> TaskbarList;
    bool Shown = false;
    TKeyPreview* KeyPreview = nullptr;
};
