#include "toolkit/dialogs/FileDialog.h"

#include "foundation/files/FileSystem.h"
#include "foundation/files/PrivateMode.h"
#include "foundation/system/Log.h"
#include "foundation/text/Encoding.h"
#include "platform/RegistryStore.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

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

// Qt reads its settings file with a plain open, which waits for ever on a FIFO, and writes through a
// link: anything but a regular file there is kept aside under a new name, as a damaged one.
void SetAsideUnlessRegularFile(const std::string& file)
{
    struct stat status;
    if (lstat(file.c_str(), &status) != 0 || S_ISREG(status.st_mode))
        return;
    for (int n = 1; n <= 100; ++n)
    {
        const std::string aside = file + ".damaged-" + std::to_string(n);
        if (renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0)
        {
            if (VLog* log = CurrentLog)
                log->Write(LogLevel::Warning, L"Qt's settings file " + Utf8ToWide(file) +
                                                  L" was not a regular file; it was kept as " +
                                                  Utf8ToWide(aside) + L".");
            return;
        }
        if (errno != EEXIST)
            return;
    }
}

} // namespace

void KeepQtSettingsPrivate()
{
    const std::string folder = Platform::GetRegistryFolder();
    CreateDirectories(Utf8ToWide(folder), true, 0700);
    const std::string file = folder + "/" + QtSettingsFileName;
    SetAsideUnlessRegularFile(file);
    const int made = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (made >= 0)
        close(made);
    else
        NarrowToOwner(file, L"Qt's settings file");
    // Set whether or not the folder could be made: Qt's settings never go back to the open default.
    const QString path = QString::fromStdString(folder);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, path);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, path);
}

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
    KeepQtSettingsPrivate();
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
