#pragma once

// The calibration filter dialog: one column per calibration setting of the view model, each a
// check-list of the setting's known values under a bold caption, with a box that ticks or unticks the
// whole column. OK and Apply hand the ticks to the filter, which starts a new query when they differ
// from its selection; Apply keeps the dialog open, and the dialog disables OK and Apply while a
// query runs. Created for one showing. UI thread only.

#include "app/ScopedSubscription.h"

#include <QDialog>
#include <vector>

class QCheckBox;
class QGridLayout;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace Ostrolux
{

class TMainFormViewModel;

class TFormAskCalibration : public QDialog
{
    Q_OBJECT

public:
    static constexpr int ClientWidth = 570;
    static constexpr int ClientHeight = 268;
    static constexpr int MinimumClientWidth = 570;
    static constexpr int MinimumClientHeight = 263;

    TFormAskCalibration(QWidget* owner, TMainFormViewModel& viewModel);
    ~TFormAskCalibration() override;

    // Hands the ticks of every column to the filter (VFilterModel::SetCalibrationSelection).
    void ApplyCalibrationSelection();

    QWidget* gridpnlCalibration = nullptr;
    QGridLayout* gridLayout = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnApply = nullptr;
    QPushButton* btnHelp = nullptr;
    // The columns' check-list boxes, in setting order (Tag = the setting's CalID, item data = the
    // value's CalValueID).
    std::vector<QListWidget*> CalibrationLists;
    // The "Select all/no filters" boxes of the columns that have values (Tag = CalID).
    std::vector<QCheckBox*> AllNoneBoxes;

public slots:
    void btnOKClick();
    void btnApplyClick();
    void btnHelpClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void FormDestroy();
    // Empties the grid and the lists of its controls.
    void ClearGrid();
    void OnBusyChanged();
    void OnchklstCalClickCheck(QListWidget* list);
    void OnChkAllNoneClick(QCheckBox* box);

    TMainFormViewModel& ViewModel;
    VScopedSubscription BusyChangedSubscription;
    // False: the next notification of a "Select all/no filters" box comes from a value's tick and is
    // swallowed.
    bool SuppressAllNoneClick = true;
};

} // namespace Ostrolux
