#pragma once

// File and folder dialogs. Every dialog of the programs goes through ShowFileDialog, one
// replaceable function, so tests answer the dialogs and record what was asked
// (tests/support/qt/FileDialogRecorder.h) and no window opens. The default shows Qt's own
// (non-native) file dialog.
//
// A dialog asked without a folder opens where the user last chose something in the same dialog
// during this run (the dialogs are told apart by RecentFolderKey), else in the home folder; never in
// the program's working folder.

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace Ostrolux
{

enum class VFileDialogMode
{
    // One or more existing folders.
    SelectFolders,
    // One existing file.
    OpenFile,
    // A file name to write, existing or not; the dialog asks before an existing file is replaced.
    SaveFile,
};

struct VFileDialogRequest
{
    // The window the dialog belongs to, or null for the application.
    QWidget* Owner = nullptr;
    VFileDialogMode Mode = VFileDialogMode::OpenFile;
    // The window title; empty for the dialog's own.
    std::wstring Caption;
    // The folder the dialog opens in; empty for the recent folder of RecentFolderKey, else the home
    // folder.
    std::wstring Folder;
    // Names the dialog whose last chosen folder this run remembers; empty: none is remembered.
    std::wstring RecentFolderKey;
    // The file name proposed in the name field.
    std::wstring FileName;
    // Name filters in Qt's form, one per entry ("CSV files (*.csv)"); empty for all files.
    std::vector<std::wstring> Filters;
    // Appended to a typed file name without extension when saving ("csv").
    std::wstring DefaultSuffix;
};

// The chosen paths in the dialog's order; empty when the user cancels.
using VFileDialogFunction = std::function<std::vector<std::wstring>(const VFileDialogRequest& request)>;

// Shows the dialog through the installed function (ShowQtFileDialog until another is installed),
// with the folder it opens in filled in. A choice makes the folder of its first path the recent
// folder of the request's key.
std::vector<std::wstring> ShowFileDialog(const VFileDialogRequest& request);

// The folder a dialog of that key opens in when it is asked without one: the folder of the last
// choice made in it during this run, else the home folder.
std::wstring GetRecentFolder(const std::wstring& key);
// Forgets every recent folder, as at the start of a run. UI thread only.
void ForgetRecentFolders();

// Installs the function that shows the dialogs and returns the one installed before; an empty
// function puts ShowQtFileDialog back. UI thread only.
VFileDialogFunction SetFileDialog(VFileDialogFunction function);

// The dialog as a modal, non-native QFileDialog. In SelectFolders mode it lists folders only and
// takes several at once (Ctrl- or Shift-click). KeepQtSettingsPrivate runs first.
std::vector<std::wstring> ShowQtFileDialog(const VFileDialogRequest& request);

// Qt's file dialog keeps its history (the folders visited and the last one, the side bar's places)
// in Qt's own settings, by default "QtProject.conf" in the user's configuration folder with the mode
// Qt gives a new file (0644). This points Qt's per-user settings at the settings store's folder
// (Platform::GetRegistryFolder(), made with mode 0700 when missing) and makes QtSettingsFileName
// there with mode 0600 before Qt writes it (Qt keeps the mode of a file it rewrites); one that group
// or others may use is narrowed to its owner, with a line in the log. Anything but a regular file
// there (a FIFO, on which Qt's read would wait for ever, or a link) is first kept aside as
// "QtProject.conf.damaged-<n>", also logged. UI thread only.
inline constexpr const char* QtSettingsFileName = "QtProject.conf";
void KeepQtSettingsPrivate();

} // namespace Ostrolux
