#pragma once

// The operating system's version record, in the layout of Windows' OSVERSIONINFOEXW (284 bytes, text
// in UTF-16). This build fills it from uname(): the NT platform id (2), the kernel's version numbers
// with a major version of at least 6, a workstation product type and "<sysname> <release>" as the
// service-pack text.

#include <cstdint>

namespace Platform
{

inline constexpr uint32_t VER_PLATFORM_WIN32s = 0;
inline constexpr uint32_t VER_PLATFORM_WIN32_WINDOWS = 1;
inline constexpr uint32_t VER_PLATFORM_WIN32_NT = 2;
inline constexpr uint8_t VER_NT_WORKSTATION = 1;
inline constexpr uint8_t VER_NT_DOMAIN_CONTROLLER = 2;
inline constexpr uint8_t VER_NT_SERVER = 3;

struct OSVERSIONINFOEXW
{
    uint32_t dwOSVersionInfoSize;
    uint32_t dwMajorVersion;
    uint32_t dwMinorVersion;
    uint32_t dwBuildNumber;
    uint32_t dwPlatformId;
    char16_t szCSDVersion[128];
    uint16_t wServicePackMajor;
    uint16_t wServicePackMinor;
    uint16_t wSuiteMask;
    uint8_t wProductType;
    uint8_t wReserved;
};
static_assert(sizeof(OSVERSIONINFOEXW) == 284);

// Fills the record (whose dwOSVersionInfoSize must be 284); 0 on success, as RtlGetVersion returns.
int32_t RtlGetVersion(OSVERSIONINFOEXW& record);

// The numbers of a kernel release text such as "6.1.0-18-amd64" (missing parts are 0).
struct VKernelRelease
{
    uint32_t Major = 0;
    uint32_t Minor = 0;
    uint32_t Patch = 0;
};
VKernelRelease ParseKernelRelease(const char* release);

} // namespace Platform
