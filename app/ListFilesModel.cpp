/*
 * Implements a table model that keeps only a row count and a column list, fetching each displayed
 * cell's text from the cell function when asked. Changing the count resets the whole model, while
 * adding a column is announced as one column inserted at the end.
 */
#include "app/ListFilesModel.h"

namespace Ostrolux
{

TListFilesModel::TListFilesModel(QObject* parent) : QAbstractTableModel(parent) {}

void TListFilesModel::SetItemCount(int count)
{
    beginResetModel();
    // A negative count becomes zero, so rowCount never reports fewer than zero rows.
    ItemCount = count < 0 ? 0 : count;
    endResetModel();
}

void TListFilesModel::AddColumn(const VListColumn& column)
{
    // The size taken before push_back is the new column's index, e.g. 3 when three columns exist.
    const int index = static_cast<int>(Columns.size());
    beginInsertColumns(QModelIndex(), index, index);
    Columns.push_back(column);
    endInsertColumns();
}

int TListFilesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ItemCount;
}

int TListFilesModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(Columns.size());
}

QVariant TListFilesModel::data(const QModelIndex& index, int role) const
{
    // Any role but display, or an unset cell function, yields an empty variant.
    if (role != Qt::DisplayRole || !index.isValid() || !CellFunction)
        return {};
    return CellFunction(index.row(), index.column());
}

QVariant TListFilesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(Columns.size()))
        return {};
    if (role == Qt::DisplayRole)
        return Columns[static_cast<size_t>(section)].Caption;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    return {};
}

} // namespace Ostrolux
