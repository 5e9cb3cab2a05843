#pragma once

// Showing files in the desktop's file manager: the freedesktop FileManager1.ShowItems call on the
// session bus, which opens the folder with the files selected; when no file manager answers there,
// the folder itself opens through the URL launcher (UrlLauncher.h). InstallShowFilesHook makes this
// the foundation's ShowFilesInExplorer hook. UI thread only.

#include <string>
#include <vector>

namespace Ostrolux
{

// Shows the files of one folder; nothing for an empty folder text.
void ShowFilesInFileManager(const std::wstring& folder, const std::vector<std::wstring>& files);
// SetShowFilesHook(ShowFilesInFileManager).
void InstallShowFilesHook();

} // namespace Ostrolux
