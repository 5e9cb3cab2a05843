#pragma once

#include <exception>
#include <functional>
#include <string>

namespace Ostrolux::Test
{

// The what() text of the standard exception that the action throws; "(no exception)" when it throws
// none.
inline std::string ErrorOf(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
    return "(no exception)";
}

} // namespace Ostrolux::Test
