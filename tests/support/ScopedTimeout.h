#pragma once

// Sets a static setting of a class for the lifetime of the object, through the class's setter, which
// returns the value before: the time-out of a download class (its static SetTimeout) with
// VScopedTimeout, any other with VScopedSetting.
//
//     const VScopedTimeout<VAsyncDownloadLite> timeout(60000);
//     const VScopedSetting timeLimit(&VAsyncDownloadLite::SetTimeLimit, 120000);

#include <cstdint>

namespace Ostrolux::Test
{

class VScopedSetting
{
public:
    using VSetter = uint32_t (*)(uint32_t);

    VScopedSetting(VSetter set, uint32_t value) : Set(set), Previous(set(value)) {}
    ~VScopedSetting() { Set(Previous); }
    VScopedSetting(const VScopedSetting&) = delete;
    VScopedSetting& operator=(const VScopedSetting&) = delete;

private:
    VSetter Set;
    uint32_t Previous;
};

template <typename TDownload> class VScopedTimeout : public VScopedSetting
{
public:
    explicit VScopedTimeout(uint32_t milliseconds) : VScopedSetting(&TDownload::SetTimeout, milliseconds) {}
};

} // namespace Ostrolux::Test
