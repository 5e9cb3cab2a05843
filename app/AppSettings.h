#pragma once

// The main program's per-user settings in the registry store, below the program's base key
// (GetAppRegistryKey): "General" (the number of daily log files to keep, the catalogue's key) and
// "Path" (where each installed version of the program lives; the updater reads it). The sub-key
// "DontShow" belongs to the message boxes.
//
// Every operation opens the sub-keys it needs and closes them before it returns; only the base key
// stays open. A sub-key or value that cannot be read gives its default, a failed write is ignored
// (but for the main window's settings, whose save says so): the program goes on. UI thread only.

#include "foundation/system/RegKey.h"
#include "foundation/system/VersionInfo.h"

#include <QRect>
#include <cstdint>
#include <string>

namespace Ostrolux
{

class TMainForm;

// Whether a window whose normal rectangle is normal may be placed on a screen with this work area:
// its top strictly below the work area's top, its title bar (titleBarHeight) strictly above the
// work area's bottom, and the two overlapping horizontally (edges touching count).
bool IsPlacementOnWorkArea(const QRect& workArea, const QRect& normal, int titleBarHeight);

class VAppSettings
{
public:
    // The log files kept when "MaxNumberOfLogFiles" is missing.
    static constexpr uint32_t DefaultMaxNumberOfLogFiles = 10;
    // The catalogue's key when "DatabaseKey" is missing or empty.
    static constexpr wchar_t DefaultDatabaseKey[] = L"QUMBRITO";

    // Reads the running program's version block and opens (creating when missing) the base key.
    VAppSettings();
    VAppSettings(const VAppSettings&) = delete;
    VAppSettings& operator=(const VAppSettings&) = delete;

    // "General"\"MaxNumberOfLogFiles" (REG_DWORD, never written by the program): the number of daily
    // log files to keep, at least 1.
    uint32_t GetMaxNumberOfLogFiles() const;
    // "General"\"DatabaseKey" (REG_SZ, never written by the program): the key of the catalogue file.
    // The caller wipes the text once it is handed on, and never logs or shows it.
    std::wstring GetDatabaseKey() const;
    // Writes "Path"\<major.minor.release> = the running program's path, unless that path lies on a
    // network file system. Values of other versions stay as they are.
    void RegisterProgramPath();

    // The main window's state below "Forms", "Filter Settings" and "Map Settings".
    // The window's layout and placement; unless useDefaults, also the filter and the number of records.
    void LoadMainForm(TMainForm& form, bool useDefaults);
    // The window, the filter and the map settings. When they could not all be written, the text that
    // tells the user which file and why (the first failure; its message went to the log too), else an
    // empty text.
    std::wstring SaveMainForm(TMainForm& form);
    // The map background and extents, through the window's map frame.
    void LoadMapSettings(TMainForm& form);

    // The running program's version block.
    VVersionInfo VersionInfo;
    // HKEY_CURRENT_USER\<GetAppRegistryKey()>, open for as long as the object lives.
    VRegKey Key;
};

} // namespace Ostrolux
