#pragma once

// The updater's window in its visible modes: it collects the installed products, checks the update
// server once and, while the check runs, says so with a moving bar. Then it lists the available
// updates (the ticked one described below the list) or says why there is nothing to list. The user
// ticks one update and presses " Download and Install": the update goes to a new instance of the
// updater, the install process (the hand-off), and the window closes. It also opens help, the
// release notes of an item and the server's error messages, and reopens where it was left
// (FormBounds.h, sub-key "UpdateForm" of the updater's key, with the list's height as "Splitter").

#include "foundation/system/RegKey.h"
#include "updater/TaskbarProgress.h"
#include "updater/UpdateCollection.h"

#include <QDialog>
#include <functional>
#include <memory>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;
class QFrame;
class TButtonBar;
class TKeyPreview;

namespace Ostrolux
{
class VFormatLabel;
}

// Hands the update to the install process; true when the whole update was handed over.
using VUpdateHandOff = std::function<bool(const VUpdateInfo& item)>;
// Installs the hand-off that the install button uses and returns the one before; null puts
// SendUpdateToInstaller (UpdateHandOff.h) back. For tests.
VUpdateHandOff SetUpdateHandOff(VUpdateHandOff handOff);

class TUpdateForm : public QDialog
{
    Q_OBJECT

public:
    // Collects the products (blocking) and starts the check; a check that ends at once has been
    // answered when this returns.
    explicit TUpdateForm(QWidget* owner = nullptr);
    ~TUpdateForm() override;

    // The product that started the updater ("Quorvane", "Ostrolux" or empty).
    void SetProductName(const std::wstring& name) { ProductName = name; }

    VUpdateCollection& GetUpdates() { return Updates; }
    int GetCheckedIndex() const { return CheckedIndex; }
    int GetDetailsIndex() const { return DetailsIndex; }

    // Controls, named as their objectName.
    QFrame* pnlHeader;
    QLabel* imgLogo;
    QWidget* pnlGettingInfo;
    Ostrolux::VFormatLabel* lblServerState;
    QProgressBar* progressContactingServer;
    QSplitter* Splitter1;
    QWidget* pnlUpdateList;
    QLabel* lblUpdateList;
    QTreeWidget* lstUpdateList;
    QFrame* pnlDescriptionPanel;
    Ostrolux::VFormatLabel* lblDescriptionText;
    QLabel* lblUpdaterVersion;
    TButtonBar* pnlButtons;
    QLabel* imgWarningURL;
    QPushButton* btnInstall;
    QPushButton* btnCancel;
    QPushButton* btnHelp;

public slots:
    void btnInstallClick();
    void btnCancelClick();
    void btnHelpClick();
    void FormKeyDown();

public:
    void lblServerStateClickLink(Ostrolux::VFormatLabel& sender, const std::wstring& link, bool& handled);
    void lblUpdateDescriptionClickLink(Ostrolux::VFormatLabel& sender, const std::wstring& link,
                                       bool& handled);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Lays the server-state label out again whenever its panel changes its size.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Esc presses Cancel, which closes the window.
    void reject() override;

private:
    void FormCreate();
    void FormShow();
    void OnClose();
    void OnUpdatesReceived();
    void FillUpdateList();
    void UpdateTaskbarProgress();
    void lstUpdateListItemChecked(QTreeWidgetItem* item);
    void lstUpdateListSelectItem(QTreeWidgetItem* item);
    // Places the server-state label and the bar, and sizes their panel to them.
    void LayoutGettingInfo();

    bool TaskbarButtonCreated = false;
    std::unique_ptr<VTaskbarList> TaskbarList;
    bool InItemChecked = false;
    Ostrolux::VRegKey SettingsKey;
    VUpdateCollection Updates;
    int CheckedIndex = -1;
    int DetailsIndex = -1;
    bool InstallBusy = false;
    std::wstring ProductName;
    bool Shown = false;
    TKeyPreview* KeyPreview = nullptr;
};
