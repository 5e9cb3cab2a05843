/*
 * Points XDG_RUNTIME_DIR at the object's temporary folder while it lives, then restores the
 * earlier value, or unsets the variable when there was none.
 */
#include "tests/support/ScopedRuntimeFolder.h"

#include <cstdlib>

namespace Ostrolux::Test
{

VScopedRuntimeFolder::VScopedRuntimeFolder()
{
    if (const char* previous = std::getenv("XDG_RUNTIME_DIR"))
        Previous = previous;
    setenv("XDG_RUNTIME_DIR", Folder.Path().c_str(), 1);
}

VScopedRuntimeFolder::~VScopedRuntimeFolder()
{
    if (Previous)
        setenv("XDG_RUNTIME_DIR", Previous->c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
}

} // namespace Ostrolux::Test
