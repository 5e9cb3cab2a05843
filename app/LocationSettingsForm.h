#pragma once

// The Locations dialog: the registered folders with their scan status and the time of their last
// completed scan, and the buttons that add folders, remove locations and scan some or all of them.
// A thin layer over VLocationSettingsViewModel, which does every catalogue and crawler call and
// shows every message: the dialog turns the view model's two events into list and busy-display
// updates, and its buttons into view-model calls.
//
// The main window creates it with itself as owner and the application's catalogue and crawler,
// runs it with exec() and destroys it afterwards. The first load starts when it is first shown.
// Every way of closing (the Close button, the close box, Alt+F4) goes through closeEvent, where the
// view model may refuse; Esc does nothing. F1 and Help open the dialog's help topic.
//
// The list mirrors the view model's list item by item: it is rebuilt from it whenever it changes
// and the view model is idle, and everything that reads the selection is disabled while it is busy.

#include "app/LocationSettingsViewModel.h"
#include "app/ScopedSubscription.h"

#include <QDialog>
#include <QRect>
#include <QSize>
#include <memory>
#include <vector>

class QAction;
class QActionGroup;
class QCloseEvent;
class QFrame;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QPushButton;
class QResizeEvent;
class QShowEvent;
class QTreeWidget;

namespace Ostrolux
{

class TLocationSettingsForm : public QDialog
{
    Q_OBJECT

public:
    static constexpr int ClientWidth = 642;
    static constexpr int ClientHeight = 360;
    static constexpr int MinimumWidth = 463;
    static constexpr int MinimumHeight = 327;
    static constexpr int FontPointSize = 8;
    static const wchar_t HelpTopic[];
    static const wchar_t LoadingText[];
    static const wchar_t AddingText[];
    static const wchar_t RemovingText[];

    // The controls laid out; the view model created, and subscribed to (FormCreate).
    TLocationSettingsForm(QWidget* owner, std::shared_ptr<IOstroluxDb> db,
                          std::shared_ptr<VDatafileCrawler> crawler);
    // Unsubscribes, then destroys the view model, which waits for its background work.
    ~TLocationSettingsForm() override;

    // The controls; each one's objectName is its member name.
    QPushButton* btnAdd = nullptr;
    QPushButton* btnRemove = nullptr;
    QFrame* pnlProgress = nullptr;
    QGroupBox* grpLocations = nullptr;
    QLabel* lblInfo = nullptr;
    QPushButton* btnClose = nullptr;
    QPushButton* btnHelp = nullptr;
    QTreeWidget* lstFolderLocations = nullptr;
    QActionGroup* locationActions = nullptr;
    QAction* actRemove = nullptr;
    QPushButton* btnRescan = nullptr;
    QAction* actScan = nullptr;
    QPushButton* Button1 = nullptr;
    QAction* actScanAll = nullptr;

    // The copies of the view model's entries at the selected items, in item order.
    std::vector<VDBLocation> GetSelectedLocations() const;

    VLocationSettingsViewModel ViewModel;

public slots:
    void btnAddClick();
    void actRemoveUpdate();
    void actRemoveExecute();
    void actScanUpdate();
    void actScanExecute();
    void actScanAllUpdate();
    void actScanAllExecute();
    // Closes the dialog through closeEvent.
    void btnCloseClick();
    void btnHelpClick();
    // Rebuilds the list from the view model's (unless it is busy), keeping the selection by path.
    void RefreshLocationList();
    // The busy panel and what is enabled, for the view model's busy flags.
    void UpdateBusyDisplay();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildControls();
    void FormCreate();
    void FormShow();
    bool FormCloseQuery();
    void FormDestroy();
    // Runs the three action-update handlers.
    void UpdateActions();
    // A control at its design place in its parent's design size, and the sides of the parent it
    // keeps its distance to: it moves or stretches with the parent's change of size.
    struct VAnchoredControl
    {
        QWidget* Control;
        QRect Design;
        QSize ParentDesign;
        Qt::Edges Anchors;
    };
    void Anchor(QWidget* control, const QRect& design, const QSize& parentDesign, Qt::Edges anchors);

    std::vector<VAnchoredControl> AnchoredControls;
    bool Shown = false;
    VScopedSubscription ListSubscription;
    VScopedSubscription BusySubscription;
};

} // namespace Ostrolux
