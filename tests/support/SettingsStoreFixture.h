#pragma once

// Settings store files with a great many small entries below one key, written as the store writes
// its files, for the tests and the benchmarks of reading large stores.

#include <cstddef>
#include <string>

namespace Ostrolux::Test
{

// The key that holds the entries, below HKEY_CURRENT_USER.
inline constexpr wchar_t ManyKeysParent[] = L"Software\\Many";

enum class VManyKeysLayout
{
    SubKeys,         // sub-keys "k<n>", each with the DWORD value "v" = n, in the order the store writes them
    SubKeysReversed, // the same sub-keys in the reverse order (a file written by hand or by another program)
    Values,          // DWORD values "v<n>" = n of the key itself, in the order of n
};

// The name of the entry n: "k0000042" or "v0000042" (seven digits, more for n of 10,000,000 or above).
std::wstring ManyKeysName(VManyKeysLayout layout, size_t n);

// The whole text of an HKEY_CURRENT_USER store file holding count entries of the layout.
std::string ManyKeysStoreText(VManyKeysLayout layout, size_t count);

} // namespace Ostrolux::Test
