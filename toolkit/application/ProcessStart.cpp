/*
 * Starts programs detached through a replaceable function kept in a function-local static. The
 * desktop default converts the path and arguments to Qt strings and calls QProcess::startDetached.
 */
#include "toolkit/application/ProcessStart.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <utility>

namespace Ostrolux
{

namespace
{

VProcessStartFunction& InstalledFunction()
{
    static VProcessStartFunction function;
    return function;
}

} // namespace

bool StartProcess(const std::wstring& program, const std::vector<std::wstring>& arguments)
{
    const VProcessStartFunction& function = InstalledFunction();
    // An empty function means none is installed, so the desktop start runs.
    return function ? function(program, arguments) : DesktopStartProcess(program, arguments);
}

VProcessStartFunction SetProcessStartFunction(VProcessStartFunction function)
{
    return std::exchange(InstalledFunction(), std::move(function));
}

bool DesktopStartProcess(const std::wstring& program, const std::vector<std::wstring>& arguments)
{
    QStringList list;
    list.reserve(static_cast<qsizetype>(arguments.size()));
    for (const std::wstring& argument : arguments)
        list.append(QString::fromStdWString(argument));
    // Each argument is passed separately rather than joined into a command line.
    return QProcess::startDetached(QString::fromStdWString(program), list);
}

} // namespace Ostrolux
