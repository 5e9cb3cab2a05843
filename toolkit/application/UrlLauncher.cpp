/*
 * Opens URLs through a replaceable launcher kept in a function-local static, defaulting to
 * QDesktopServices.
 */
#include "toolkit/application/UrlLauncher.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

namespace Ostrolux
{

namespace
{

VUrlLauncher& InstalledLauncher()
{
    static VUrlLauncher launcher;
    return launcher;
}

} // namespace

bool DesktopLaunchUrl(const std::wstring& url)
{
    const QUrl qurl(QString::fromStdWString(url), QUrl::TolerantMode);
    // Tolerant parsing accepts loosely written text, and an invalid URL returns false without
    // calling the desktop.
    return qurl.isValid() && QDesktopServices::openUrl(qurl);
}

bool LaunchUrl(const std::wstring& url)
{
    const VUrlLauncher& launcher = InstalledLauncher();
    // An empty launcher selects the desktop one.
    return launcher ? launcher(url) : DesktopLaunchUrl(url);
}

VUrlLauncher SetUrlLauncher(VUrlLauncher launcher)
{
    VUrlLauncher previous = std::move(InstalledLauncher());
    InstalledLauncher() = std::move(launcher);
    return previous;
}

} // namespace Ostrolux
