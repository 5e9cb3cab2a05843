/*
 * Builds one en-US locale object on first use, trying UTF-8 names before plain "C", and lets a
 * thread switch to it permanently or for one object's lifetime.
 */
#include "foundation/text/Locale.h"

#include <cstdlib>
#include <initializer_list>

namespace Ostrolux
{

locale_t EnUsLocale()
{
    // Static initialization runs the lambda once, even with concurrent callers, and the locale is
    // never freed.
    static const locale_t locale = []
    {
        for (const char* name : {"en_US.UTF-8", "en_US.utf8", "C.UTF-8", "C"})
        {
            if (locale_t l = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(0)))
                return l;
        }
        std::abort(); // "C" always exists
    }();
    return locale;
}

void SetThreadEnUsLocale()
{
    uselocale(EnUsLocale());
}

// uselocale returns the thread's previous setting (possibly LC_GLOBAL_LOCALE), which the
// destructor puts back.
VScopedEnUsLocale::VScopedEnUsLocale() : Previous(uselocale(EnUsLocale())) {}

VScopedEnUsLocale::~VScopedEnUsLocale()
{
    uselocale(Previous);
}

} // namespace Ostrolux
