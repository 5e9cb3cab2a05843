#pragma once

// Starting another program without waiting for it: the program's path and an argument vector, no
// shell, so no text that reaches an argument can change what runs (a file name with blanks or quotes
// arrives as one argument). Every start goes through one replaceable function, so tests record what
// would start and answer with success or failure. UI thread only.

#include <functional>
#include <string>
#include <vector>

namespace Ostrolux
{

// True when the program started.
using VProcessStartFunction =
    std::function<bool(const std::wstring& program, const std::vector<std::wstring>& arguments)>;

// Starts the program through the installed function.
bool StartProcess(const std::wstring& program, const std::vector<std::wstring>& arguments);
// Installs a function and returns the one it replaces; an empty function puts the desktop's back.
VProcessStartFunction SetProcessStartFunction(VProcessStartFunction function);
// The desktop's start: QProcess::startDetached.
bool DesktopStartProcess(const std::wstring& program, const std::vector<std::wstring>& arguments);

// Installs a function for the lifetime of the object, then puts the previous one back.
class VScopedProcessStart
{
public:
    explicit VScopedProcessStart(VProcessStartFunction function)
        : Previous(SetProcessStartFunction(std::move(function)))
    {
    }
    ~VScopedProcessStart() { SetProcessStartFunction(std::move(Previous)); }
    VScopedProcessStart(const VScopedProcessStart&) = delete;
    VScopedProcessStart& operator=(const VScopedProcessStart&) = delete;

private:
    VProcessStartFunction Previous;
};

} // namespace Ostrolux
