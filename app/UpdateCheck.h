#pragma once

// The update check of the main window (TMainForm::CheckForUpdates, TMainForm::WndProc and the offer
// in the logo toolbar, UpdateCheck.cpp): the updater Kestrune is started with an argument vector
// and reports back over the message bus. The updater lies in the program-files folder
// (GetProgramFilesFolder) under "Quorvane Software/Quorvane Updater/".

#include <optional>
#include <string>
#include <vector>

namespace Ostrolux
{

// The updater's path below the program-files folder; empty for an empty folder.
std::wstring GetUpdaterPath(const std::wstring& programFilesFolder);
// The arguments of a check: "/check:silent" or "/check", "/OXVersion:" + the four-part version,
// "/Beta:false".
std::vector<std::wstring> GetUpdaterArguments(bool silent, const std::wstring& fileVersion);

// The program-files folder the check looks in: GetProgramFilesFolder() until another is set (tests
// stage a stand-in updater elsewhere); nullopt puts the program's own back. UI thread only.
std::wstring GetUpdaterProgramFilesFolder();
void SetUpdaterProgramFilesFolder(std::optional<std::wstring> folder);

} // namespace Ostrolux
