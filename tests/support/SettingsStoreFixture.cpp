/*
 * Builds the text of an HKEY_CURRENT_USER store file with count entries below Software\Many,
 * either as DWORD values of that key or as sub-keys that each hold the value "v". NarrowName gives
 * each entry's name and DwordText its eight-digit hex value.
 */
#include "tests/support/SettingsStoreFixture.h"

#include <cstdio>

namespace Ostrolux::Test
{

namespace
{

std::string NarrowName(VManyKeysLayout layout, size_t n)
{
    char name[32];
    // 'v' for values and 'k' for sub-keys, then n padded to seven digits: n = 42 gives "k0000042".
    std::snprintf(name, sizeof name, "%c%07zu", layout == VManyKeysLayout::Values ? 'v' : 'k', n);
    return name;
}

std::string DwordText(size_t n)
{
    char text[16];
    // Lower-case hex padded to eight digits: n = 255 gives "000000ff".
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(n));
    return text;
}

} // namespace

std::wstring ManyKeysName(VManyKeysLayout layout, size_t n)
{
    const std::string name = NarrowName(layout, n);
    return std::wstring(name.begin(), name.end());
}

std::string ManyKeysStoreText(VManyKeysLayout layout, size_t count)
{
    const std::string parent = "[HKEY_CURRENT_USER\\Software\\Many";
    std::string text = "; Quorvane Software settings store, format 1\n\n[HKEY_CURRENT_USER]\n\n"
                       "[HKEY_CURRENT_USER\\Software]\n\n" +
                       parent + "]\n";
    text.reserve(text.size() + count * 48);
    if (layout == VManyKeysLayout::Values)
    {
        for (size_t n = 0; n < count; ++n)
            text.append("\"")
                .append(NarrowName(layout, n))
                .append("\"=dword:")
                .append(DwordText(n))
                .append("\n");
        return text + "\n";
    }
    text += "\n";
    for (size_t i = 0; i < count; ++i)
    {
        // The reversed layout walks n downwards: count 3 writes k0000002, k0000001, then k0000000.
        const size_t n = layout == VManyKeysLayout::SubKeys ? i : count - 1 - i;
        text.append(parent).append("\\").append(NarrowName(layout, n)).append("]\n\"v\"=dword:");
        text.append(DwordText(n)).append("\n\n");
    }
    return text;
}

} // namespace Ostrolux::Test
