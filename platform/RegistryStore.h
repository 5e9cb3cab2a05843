#pragma once

// The settings store that stands in for the Windows registry: one text file per root key
// (HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT) in the registry folder, shared by every
// program of the user. Values keep their Windows type and raw data bytes (strings are UTF-16LE with
// their terminator), key and value names are case-insensitive and case-preserving, sub-keys enumerate
// in the order of their upper-case names and values in the order they were first written.
//
// Every change is durable and visible to other processes at once: the writer locks the root's lock
// file, re-reads the file when another process changed it, writes the new content to a temporary file
// and renames it over the old one. Readers re-read a file when it changed on disk, so they never see a
// half-written file. A file that cannot be parsed is reported through the diagnostics sink and read as
// an empty root; before the next change replaces it, it is kept aside as "<file>.damaged-<n>".
//
// The functions follow the registry functions of Windows: they return ERROR_SUCCESS or a Windows error
// code, and handles are plain numbers (0 is no handle, the predefined roots are 0x80000000 and above).
// They are safe to call from any thread.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace Platform
{

using HKEY = uint32_t;
using REGSAM = uint32_t;
using LSTATUS = int32_t;

inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002;
inline constexpr HKEY HKEY_USERS = 0x80000003;
inline constexpr HKEY HKEY_PERFORMANCE_DATA = 0x80000004;
inline constexpr HKEY HKEY_CURRENT_CONFIG = 0x80000005;
inline constexpr HKEY HKEY_DYN_DATA = 0x80000006;

inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
inline constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;

inline constexpr uint32_t REG_NONE = 0;
inline constexpr uint32_t REG_SZ = 1;
inline constexpr uint32_t REG_EXPAND_SZ = 2;
inline constexpr uint32_t REG_BINARY = 3;
inline constexpr uint32_t REG_DWORD = 4;
inline constexpr uint32_t REG_MULTI_SZ = 7;
inline constexpr uint32_t REG_QWORD = 11;

inline constexpr LSTATUS ERROR_SUCCESS = 0;
inline constexpr LSTATUS ERROR_FILE_NOT_FOUND = 2;
inline constexpr LSTATUS ERROR_ACCESS_DENIED = 5;
inline constexpr LSTATUS ERROR_INVALID_HANDLE = 6;
inline constexpr LSTATUS ERROR_WRITE_FAULT = 29;
inline constexpr LSTATUS ERROR_INVALID_PARAMETER = 87;
inline constexpr LSTATUS ERROR_MORE_DATA = 234;
inline constexpr LSTATUS ERROR_NO_MORE_ITEMS = 259;
inline constexpr LSTATUS ERROR_KEY_DELETED = 1018;

// Longest key name (one path component), value name and store file the store accepts.
inline constexpr size_t MaxKeyNameLength = 255;
inline constexpr size_t MaxValueNameLength = 16383;
inline constexpr size_t MaxStoreFileSize = 64 * 1024 * 1024;

// Creates the key (and any missing key above it) or opens it when it exists. A path is a chain of
// names separated by backslashes. The parent handle needs KEY_CREATE_SUB_KEY; the new handle has access.
LSTATUS RegCreateKey(HKEY parent, std::wstring_view subKey, REGSAM access, HKEY& result);

// Opens an existing key; an empty path opens the parent again. access decides whether values may be
// written and sub-keys created through the handle (KEY_SET_VALUE, KEY_CREATE_SUB_KEY); with
// KEY_WOW64_32KEY a path below HKEY_LOCAL_MACHINE\SOFTWARE is redirected to SOFTWARE\WOW6432Node.
LSTATUS RegOpenKey(HKEY parent, std::wstring_view subKey, REGSAM access, HKEY& result);

LSTATUS RegCloseKey(HKEY key);

// Counts and longest names (in characters) of the key's sub-keys and values, and its largest value.
struct VRegKeyInfo
{
    uint32_t SubKeyCount = 0;
    uint32_t MaxSubKeyNameLength = 0;
    uint32_t ValueCount = 0;
    uint32_t MaxValueNameLength = 0;
    uint32_t MaxValueDataSize = 0;
};
LSTATUS RegQueryInfoKey(HKEY key, VRegKeyInfo& info);

// Name of the sub-key or the value at index; ERROR_NO_MORE_ITEMS beyond the last one.
LSTATUS RegEnumKey(HKEY key, uint32_t index, std::wstring& name);
LSTATUS RegEnumValue(HKEY key, uint32_t index, std::wstring& name);

// Type and data of a value (an empty name is the key's default value). type, data and size may each
// be null. On entry *size is the room at data; on return it is the data size. When data is given and
// the room is too small the result is ERROR_MORE_DATA and nothing is copied.
LSTATUS RegQueryValue(HKEY key, std::wstring_view name, uint32_t* type, void* data, uint32_t* size);

LSTATUS RegSetValue(HKEY key, std::wstring_view name, uint32_t type, const void* data, uint32_t size);
LSTATUS RegDeleteValue(HKEY key, std::wstring_view name);

// Deletes a key that has no sub-keys (ERROR_ACCESS_DENIED when it has some).
LSTATUS RegDeleteKey(HKEY key, std::wstring_view subKey);

// The registry folder: the one set by SetRegistryFolder, else
// ${XDG_CONFIG_HOME:-~/.config}/Quorvane Software/registry. An empty folder restores the default.
// Changing the folder drops what was read from the old one; open handles then refer to the new one.
void SetRegistryFolder(const std::string& folder);
std::string GetRegistryFolder();

// Why a change could not be written (ERROR_WRITE_FAULT): the file or folder that failed (the root's
// file, its lock file, or the store's folder or one above it) and the system's error (errno; EFBIG
// for a file that would grow beyond MaxStoreFileSize, EEXIST when no name is left to keep a damaged
// file aside).
struct VRegistryWriteFailure
{
    std::string Path;
    int Error = 0;
};

// The first change of the calling thread that could not be written since the last call, which
// forgets it; an empty Path when there was none.
VRegistryWriteFailure TakeRegistryWriteFailure();

// Where the store reports damaged files and failed writes (UTF-8 text, one message per call).
// The default sink writes to standard error; an empty function restores it.
void SetRegistryDiagnostics(std::function<void(const std::string&)> sink);

} // namespace Platform
