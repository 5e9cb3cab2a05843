#pragma once

// The folder-selection dialog: one or more folders, returned as paths. It goes through the
// replaceable file dialog (FileDialog.h).

#include <string>
#include <vector>

class QWidget;

namespace Ostrolux
{

class VFolderPicker
{
public:
    // The folder the dialog opens in when InitialFolder is empty.
    std::wstring DefaultFolder;
    // The folder the dialog opens in.
    std::wstring InitialFolder;
    // With neither folder given, the dialog opens where the last choice in the dialogs of this key
    // was made during this run (FileDialog.h), else in the home folder.
    std::wstring RecentFolderKey;

    // The chosen folders in the dialog's order; empty when the user cancels.
    std::vector<std::wstring> Show(QWidget* owner) const;
};

} // namespace Ostrolux
