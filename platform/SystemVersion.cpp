#include "platform/SystemVersion.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <sys/utsname.h>

namespace Platform
{

VKernelRelease ParseKernelRelease(const char* release)
{
    VKernelRelease result;
    uint32_t* parts[] = {&result.Major, &result.Minor, &result.Patch};
    for (uint32_t* part : parts)
    {
        if (!release || *release < '0' || *release > '9')
            break;
        uint64_t value = 0;
        for (; *release >= '0' && *release <= '9'; ++release)
            value = std::min<uint64_t>(value * 10 + static_cast<uint64_t>(*release - '0'), UINT32_MAX);
        *part = static_cast<uint32_t>(value);
        if (*release != '.')
            break;
        ++release;
    }
    return result;
}

int32_t RtlGetVersion(OSVERSIONINFOEXW& record)
{
    if (record.dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXW))
        return static_cast<int32_t>(0xC000000D); // STATUS_INVALID_PARAMETER
    struct utsname names;
    if (uname(&names) != 0)
        return static_cast<int32_t>(0xC0000001); // STATUS_UNSUCCESSFUL
    const VKernelRelease release = ParseKernelRelease(names.release);
    // Callers choose between the code paths of old and new systems by these numbers: every kernel
    // counts as a new NT system.
    record.dwMajorVersion = std::max<uint32_t>(release.Major, 6);
    record.dwMinorVersion = release.Minor;
    record.dwBuildNumber = release.Patch;
    record.dwPlatformId = VER_PLATFORM_WIN32_NT;
    record.wProductType = VER_NT_WORKSTATION;
    // The description, ASCII as uname gives it, cut to fit with its terminator.
    const std::string text = std::string(names.sysname) + " " + names.release;
    const size_t length = std::min(text.size(), std::size(record.szCSDVersion) - 1);
    for (size_t i = 0; i < length; ++i)
        record.szCSDVersion[i] =
            static_cast<unsigned char>(text[i]) < 0x80 ? static_cast<char16_t>(text[i]) : u'?';
    record.szCSDVersion[length] = u'\0';
    return 0;
}

} // namespace Platform
