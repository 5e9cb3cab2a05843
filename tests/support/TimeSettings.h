#pragma once

// Scoped settings that make time and date texts independent of the machine: a time zone given as a
// POSIX TZ rule, and the user's locale.

#include "foundation/text/UserLocale.h"

#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace Ostrolux::Test
{

// Sets TZ (for example "CET-1CEST,M3.5.0,M10.5.0/3") for the lifetime of the object.
class VScopedTimeZone
{
public:
    explicit VScopedTimeZone(const char* zone)
    {
        if (const char* old = std::getenv("TZ"))
            Previous = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~VScopedTimeZone()
    {
        if (Previous)
            setenv("TZ", Previous->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    VScopedTimeZone(const VScopedTimeZone&) = delete;
    VScopedTimeZone& operator=(const VScopedTimeZone&) = delete;

private:
    std::optional<std::string> Previous;
};

// Makes the given locale the user's locale for the lifetime of the object.
class VScopedUserLocale
{
public:
    explicit VScopedUserLocale(VUserLocale locale) : Previous(UserLocale())
    {
        SetUserLocale(std::move(locale));
    }
    ~VScopedUserLocale() { SetUserLocale(*Previous); }
    VScopedUserLocale(const VScopedUserLocale&) = delete;
    VScopedUserLocale& operator=(const VScopedUserLocale&) = delete;

private:
    std::shared_ptr<const VUserLocale> Previous;
};

} // namespace Ostrolux::Test
