#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace Ostrolux::Test
{

// Sets (or, with nullptr, removes) an environment variable for the lifetime of the object; the value
// before comes back afterwards.
class VScopedEnvironment
{
public:
    VScopedEnvironment(const char* name, const char* value) : Name(name)
    {
        if (const char* old = std::getenv(name))
            Old = old;
        Set(value);
    }
    ~VScopedEnvironment() { Set(Old ? Old->c_str() : nullptr); }
    VScopedEnvironment(const VScopedEnvironment&) = delete;
    VScopedEnvironment& operator=(const VScopedEnvironment&) = delete;

private:
    void Set(const char* value)
    {
        if (value != nullptr)
            setenv(Name.c_str(), value, 1);
        else
            unsetenv(Name.c_str());
    }

    std::string Name;
    std::optional<std::string> Old;
};

} // namespace Ostrolux::Test
