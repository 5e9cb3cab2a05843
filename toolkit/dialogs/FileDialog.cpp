#include "toolkit/dialogs/FileDialog.h"

#include <QAbstractItemView>
#include <QFileDialog>
#include <QStringList>

namespace Ostrolux
{

namespace
{

VFileDialogFunction& InstalledDialog()
{
    static VFileDialogFunction function;
    return function;
}

} // namespace

std::vector<std::wstring> ShowFileDialog(const VFileDialogRequest& request)
{
    const VFileDialogFunction& function = InstalledDialog();
    return function ? function(request) : ShowQtFileDialog(request);
}

VFileDialogFunction SetFileDialog(VFileDialogFunction function)
{
    VFileDialogFunction previous = std::move(InstalledDialog());
    InstalledDialog() = std::move(function);
    return previous;
}

std::vector<std::wstring> ShowQtFileDialog(const VFileDialogRequest& request)
{
    QFileDialog dialog(request.Owner, QString::fromStdWString(request.Caption),
                       QString::fromStdWString(request.Folder));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    switch (request.Mode)
    {
    case VFileDialogMode::SelectFolders:
    {
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // Qt's own dialog takes one folder; its views take several once they allow it.
        for (QAbstractItemView* view : dialog.findChildren<QAbstractItemView*>())
        {
            if (view->objectName() == QLatin1String("listView") ||
                view->objectName() == QLatin1String("treeView"))
                view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        }
        break;
    }
    case VFileDialogMode::OpenFile:
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        break;
    case VFileDialogMode::SaveFile:
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        break;
    }
    if (!request.Filters.empty())
    {
        QStringList filters;
        for (const std::wstring& filter : request.Filters)
            filters << QString::fromStdWString(filter);
        dialog.setNameFilters(filters);
    }
    if (!request.DefaultSuffix.empty())
        dialog.setDefaultSuffix(QString::fromStdWString(request.DefaultSuffix));
    if (!request.FileName.empty())
        dialog.selectFile(QString::fromStdWString(request.FileName));

    std::vector<std::wstring> paths;
    if (dialog.exec() != QDialog::Accepted)
        return paths;
    for (const QString& path : dialog.selectedFiles())
        paths.push_back(path.toStdWString());
    return paths;
}

} // namespace Ostrolux
