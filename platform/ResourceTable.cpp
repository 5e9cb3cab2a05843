/*
 * Keeps one process-wide list of resources, guarded by a mutex. RegisterResource first removes
 * every entry that matches the same type and name, then appends the new one, so each type and name
 * appears at most once. FindResource scans the list in order and returns the stored span. A number
 * id is kept in Id with Name left empty; a text name is kept upper-cased with Id 0.
 */
#include "platform/ResourceTable.h"

#include <mutex>
#include <vector>

namespace Platform
{
namespace
{

struct VResource
{
    uint32_t Type;
    uint16_t Id;       // 0 for a named resource
    std::wstring Name; // upper case
    std::span<const uint8_t> Data;
};

struct VTable
{
    std::mutex Mutex;
    std::vector<VResource> Resources;
};

// Never destroyed, and usable by the constructors of other static objects.
VTable& Table()
{
    // The pointer is set on the first call, which C++ makes thread-safe.
    static VTable* table = new VTable;
    return *table;
}

// Only ASCII a–z are folded: L"icon" becomes L"ICON", and other characters pass through unchanged.
std::wstring UpperName(const wchar_t* name)
{
    std::wstring upper;
    for (; *name; ++name)
        upper += (*name >= L'a' && *name <= L'z') ? static_cast<wchar_t>(*name - 32) : *name;
    return upper;
}

bool Matches(const VResource& resource, uint32_t type, const wchar_t* name)
{
    if (resource.Type != type)
        return false;
    // A named entry has Id 0, so a number id never matches it, and a text name never matches an id
    // entry.
    if (IsIntResource(name))
        return resource.Id != 0 && resource.Id == static_cast<uint16_t>(reinterpret_cast<uintptr_t>(name));
    return resource.Id == 0 && resource.Name == UpperName(name);
}

} // namespace

void RegisterResource(uint32_t type, const wchar_t* name, std::span<const uint8_t> data)
{
    // A null name is ignored, since it would read as the number 0.
    if (!name)
        return;
    VTable& table = Table();
    std::lock_guard lock(table.Mutex);
    // A later registration replaces the earlier one instead of adding a duplicate.
    std::erase_if(table.Resources, [&](const VResource& r) { return Matches(r, type, name); });
    VResource resource{type, 0, std::wstring(), data};
    if (IsIntResource(name))
        resource.Id = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(name));
    else
        resource.Name = UpperName(name);
    table.Resources.push_back(std::move(resource));
}

std::optional<std::span<const uint8_t>> FindResource(uint32_t type, const wchar_t* name)
{
    if (!name)
        return std::nullopt;
    VTable& table = Table();
    std::lock_guard lock(table.Mutex);
    for (const auto& resource : table.Resources)
    {
        if (Matches(resource, type, name))
            return resource.Data;
    }
    return std::nullopt;
}

} // namespace Platform
