#pragma once

// Sets the time-out of a download class (its static SetTimeout, which returns the one before) for
// the lifetime of the object.

#include <cstdint>

namespace Ostrolux::Test
{

template <typename TDownload> class VScopedTimeout
{
public:
    explicit VScopedTimeout(uint32_t milliseconds) : Previous(TDownload::SetTimeout(milliseconds)) {}
    ~VScopedTimeout() { TDownload::SetTimeout(Previous); }
    VScopedTimeout(const VScopedTimeout&) = delete;
    VScopedTimeout& operator=(const VScopedTimeout&) = delete;

private:
    uint32_t Previous;
};

} // namespace Ostrolux::Test
