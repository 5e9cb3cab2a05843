#pragma once

// Opening link targets (web addresses, mail links) with the desktop's handler. Every launch goes
// through one replaceable function, so tests answer it and record what was asked.

#include <functional>
#include <string>

namespace Ostrolux
{

// Opens the target; true when the desktop took it.
using VUrlLauncher = std::function<bool(const std::wstring& url)>;

// Opens the target through the installed launcher.
bool LaunchUrl(const std::wstring& url);

// Installs a launcher and returns the one it replaces; null puts the desktop's back. UI thread only.
VUrlLauncher SetUrlLauncher(VUrlLauncher launcher);

// The desktop's launcher: QDesktopServices::openUrl.
bool DesktopLaunchUrl(const std::wstring& url);

// Installs a launcher for the lifetime of the object, then puts the previous one back.
class VScopedUrlLauncher
{
public:
    explicit VScopedUrlLauncher(VUrlLauncher launcher) : Previous(SetUrlLauncher(std::move(launcher))) {}
    ~VScopedUrlLauncher() { SetUrlLauncher(std::move(Previous)); }
    VScopedUrlLauncher(const VScopedUrlLauncher&) = delete;
    VScopedUrlLauncher& operator=(const VScopedUrlLauncher&) = delete;

private:
    VUrlLauncher Previous;
};

} // namespace Ostrolux
