#pragma once

#include <locale.h>

namespace Ostrolux
{

// The en-US locale in which the system prints and parses numbers and dates, whatever the
// process locale is (en_US.UTF-8, or C.UTF-8 when that is not installed). Created once.
locale_t EnUsLocale();

// Makes the calling thread use EnUsLocale() from now on (uselocale).
void SetThreadEnUsLocale();

// Uses EnUsLocale() on the calling thread for the lifetime of the object, then restores
// the thread's previous locale.
class VScopedEnUsLocale
{
public:
    VScopedEnUsLocale();
    ~VScopedEnUsLocale();
    VScopedEnUsLocale(const VScopedEnUsLocale&) = delete;
    VScopedEnUsLocale& operator=(const VScopedEnUsLocale&) = delete;

private:
    locale_t Previous;
};

} // namespace Ostrolux
