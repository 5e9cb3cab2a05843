/*
 * Builds a SelectFolders request from the picker's fields and hands it to the replaceable
 * ShowFileDialog.
 */
#include "toolkit/dialogs/FolderPicker.h"

#include "toolkit/dialogs/FileDialog.h"

namespace Ostrolux
{

std::vector<std::wstring> VFolderPicker::Show(QWidget* owner) const
{
    VFileDialogRequest request;
    request.Owner = owner;
    request.Mode = VFileDialogMode::SelectFolders;
    request.Caption = L"Select Folder";
    // When both folders are empty, ShowFileDialog opens at the key's recent folder, else at home.
    request.Folder = InitialFolder.empty() ? DefaultFolder : InitialFolder;
    request.RecentFolderKey = RecentFolderKey;
    return ShowFileDialog(request);
}

} // namespace Ostrolux
