#pragma once

// The model behind the results list: it holds no rows, only an item count and the columns, and asks
// its cell function for a cell's text when the view shows that cell, so a result of any size costs
// nothing until it is seen. Setting the item count resets the model: every visible cell is asked for
// again.

#include <QAbstractTableModel>
#include <QString>
#include <functional>
#include <vector>

namespace Ostrolux
{

struct VListColumn
{
    QString Caption;
    int Width = 120;
    int MinWidth = 60;
    // The calibration setting of a calibration column; -1 for a fixed column.
    int Tag = -1;
};

class TListFilesModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // The text of a cell (row, column); a null text for a row the rows no longer hold.
    using VCellFunction = std::function<QString(int row, int column)>;

    explicit TListFilesModel(QObject* parent = nullptr);

    void SetCellFunction(VCellFunction function) { CellFunction = std::move(function); }
    int GetItemCount() const { return ItemCount; }
    void SetItemCount(int count);

    void AddColumn(const VListColumn& column);
    const std::vector<VListColumn>& GetColumns() const { return Columns; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    int ItemCount = 0;
    std::vector<VListColumn> Columns;
    VCellFunction CellFunction;
};

} // namespace Ostrolux
