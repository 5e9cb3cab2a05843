#pragma once

// Resources of the running program other than its version block: each program registers the data
// that it carries (compiled into it) under the Windows resource type and id or name, and the
// resource functions of the foundation look them up here. Another program's file has no table.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace Platform
{

using HMODULE = const void*; // null is the running program

inline constexpr uint32_t RT_RCDATA = 10;
inline constexpr uint32_t RT_VERSION = 16;

// A resource name as Windows passes it: a number below 65536 in the pointer (MAKEINTRESOURCE) or a
// pointer to a zero-terminated name.
inline const wchar_t* MakeIntResource(uint16_t id)
{
    return reinterpret_cast<const wchar_t*>(static_cast<uintptr_t>(id));
}
inline bool IsIntResource(const wchar_t* name)
{
    return reinterpret_cast<uintptr_t>(name) < 0x10000;
}

// Adds a resource of the running program; the data must stay valid for the life of the process.
// A later registration of the same type and name replaces the earlier one. Names match
// case-insensitively (ASCII), as Windows resource names do.
void RegisterResource(uint32_t type, const wchar_t* name, std::span<const uint8_t> data);

// Registers one resource when constructed: a program declares one at namespace scope per resource.
struct VResourceRegistration
{
    VResourceRegistration(uint32_t type, uint16_t id, std::span<const uint8_t> data)
    {
        RegisterResource(type, MakeIntResource(id), data);
    }
};

// The data of a resource of the running program, nullopt when none is registered.
std::optional<std::span<const uint8_t>> FindResource(uint32_t type, const wchar_t* name);

} // namespace Platform
