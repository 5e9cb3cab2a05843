#include "toolkit/dialogs/FileDialog.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>
#include <map>

namespace Ostrolux
{

namespace
{

VFileDialogFunction& InstalledDialog()
{
    static VFileDialogFunction function;
    return function;
}

// The folder of the last choice of each dialog during this run, by key.
std::map<std::wstring, std::wstring>& RecentFolders()
{
    static std::map<std::wstring, std::wstring> folders;
    return folders;
}

} // namespace

std::wstring GetRecentFolder(const std::wstring& key)
{
    const auto& folders = RecentFolders();
    const auto found = key.empty() ? folders.end() : folders.find(key);
    if (found != folders.end())
        return found->second;
    return QDir::homePath().toStdWString();
}

void ForgetRecentFolders()
{
    RecentFolders().clear();
}

std::vector<std::wstring> ShowFileDialog(const VFileDialogRequest& request)
{
    VFileDialogRequest asked = request;
    if (asked.Folder.empty())
        asked.Folder = GetRecentFolder(asked.RecentFolderKey);
    const VFileDialogFunction& function = InstalledDialog();
    std::vector<std::wstring> chosen = function ? function(asked) : ShowQtFileDialog(asked);
    // The folder the user was in: the one that holds the chosen file or folder.
    if (!chosen.empty() && !asked.RecentFolderKey.empty())
        RecentFolders()[asked.RecentFolderKey] =
            QFileInfo(QString::fromStdWString(chosen.front())).absolutePath().toStdWString();
    return chosen;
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
