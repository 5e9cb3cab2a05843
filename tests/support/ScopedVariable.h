#pragma once

// An environment variable set (or, with nullopt, unset) for the lifetime of an object.

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace Ostrolux::Test
{

class VScopedVariable
{
public:
    VScopedVariable(const char* name, std::optional<std::string> value) : Name(name)
    {
        if (const char* old = std::getenv(name))
            Old = old;
        Apply(value);
    }
    ~VScopedVariable() { Apply(Old); }
    VScopedVariable(const VScopedVariable&) = delete;
    VScopedVariable& operator=(const VScopedVariable&) = delete;

private:
    void Apply(const std::optional<std::string>& value)
    {
        if (value)
            setenv(Name, value->c_str(), 1);
        else
            unsetenv(Name);
    }

    const char* Name;
    std::optional<std::string> Old;
};

} // namespace Ostrolux::Test
