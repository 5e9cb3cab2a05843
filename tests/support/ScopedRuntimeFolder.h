#pragma once

#include "tests/support/ScopedVariable.h"
#include "tests/support/TempFolder.h"

#include <string>

namespace Ostrolux::Test
{

// Points $XDG_RUNTIME_DIR at a fresh temporary folder for the lifetime of the object, so that
// instance locks, message sockets and pipes of the test stay apart from the user's own. The value
// before comes back afterwards. Child processes started meanwhile inherit the folder.
class VScopedRuntimeFolder
{
public:
    VScopedRuntimeFolder() = default;
    VScopedRuntimeFolder(const VScopedRuntimeFolder&) = delete;
    VScopedRuntimeFolder& operator=(const VScopedRuntimeFolder&) = delete;

    const std::string& Path() const { return Folder.Path(); }

private:
    VTempFolder Folder;
    VScopedVariable Variable{"XDG_RUNTIME_DIR", Folder.Path()};
};

} // namespace Ostrolux::Test
