#pragma once

// Registry keys: one object stands for one key, named by a parent handle and a sub-key path, opened
// or created when it is constructed. The typed Read and Write overloads fix how each kind of value is
// stored, so that every caller that stores the same kind of value produces the same data:
//
//   bool           REG_DWORD 0 or 1; reads true exactly when the 4 bytes read are 1
//   uint32_t       REG_DWORD
//   uint16_t       REG_DWORD holding the zero-extended value (written only with a default)
//   int, int64_t   REG_SZ decimal text
//   double, float  REG_SZ text with 15 and 6 decimals
//   std::wstring   REG_SZ (a REG_EXPAND_SZ value reads back expanded)
//
// Reads never check the stored type: each overload reads the data in its own form. A Write with a
// default removes the value when it equals the default, so the next Read gives the caller's default.
// Nothing throws; failures are reported by the bool results. An object is used by one thread at a time.

#include "platform/RegistryStore.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Ostrolux
{

using Platform::HKEY;
using Platform::HKEY_CLASSES_ROOT;
using Platform::HKEY_CURRENT_CONFIG;
using Platform::HKEY_CURRENT_USER;
using Platform::HKEY_DYN_DATA;
using Platform::HKEY_LOCAL_MACHINE;
using Platform::HKEY_PERFORMANCE_DATA;
using Platform::HKEY_USERS;

class VRegKey
{
public:
    // Opening modes of the constructors.
    static constexpr int ModeCreate = 1;
    static constexpr int ModeOpen = 2;
    static constexpr int ModeOpenReadOnly = 3;

    // Access masks: read/write (KEY_READ with KEY_WRITE) and read-only (KEY_READ).
    static constexpr uint32_t ReadWriteAccess = 0x2001F;
    static constexpr uint32_t ReadOnlyAccess = 0x20019;

    // The buffers of a text read: 8192 bytes of stored data, 4096 UTF-16 units of expansion (each
    // with its terminator). A longer value reads as missing.
    static constexpr uint32_t TextBufferBytes = 8192;
    static constexpr size_t ExpansionBufferUnits = 4096;

    VRegKey();
    // Opens by mode: 1 creates (or opens) read/write, 2 Open, 3 OpenReadOnly, any other nothing.
    VRegKey(HKEY parent, const std::wstring& subKey, int mode);
    // Same parent and sub-key as source; opened by mode when it is 1, 2 or 3, else with Open exactly
    // when source is open.
    VRegKey(const VRegKey& source, int mode);
    // Copies parent and sub-key and opens with Open when source is open. The target must not be open
    // (its handle would not be closed).
    VRegKey& operator=(const VRegKey& source);
    virtual ~VRegKey();

    bool Close();
    bool Create();
    virtual bool Open();
    virtual bool OpenReadOnly();
    virtual bool Is64BitView() const;
    virtual bool Is32BitView() const;

    void SetParent(HKEY parent);
    void SetSubKey(const std::wstring& subKey);

    // Same parent handle and the same sub-key text (case-sensitive); the open handle is not compared.
    bool operator==(const VRegKey& other) const;

    std::wstring GetRootKeyName() const;
    std::wstring GetFullName() const;
    std::wstring GetDebugText() const;

    uint32_t GetSubKeyCount() const;
    uint32_t GetValueCount() const;
    std::wstring GetSubKeyName(int index) const;
    std::wstring GetValueName(int index) const;
    // True for a sub-key named exactly name (case-sensitive), unlike opening, which ignores case.
    bool HasSubKey(const std::wstring& name) const;
    bool ValueHasData(const std::wstring& name) const;
    uint32_t GetValueSize(const std::wstring& name) const;
    uint32_t GetValueType(const std::wstring& name) const;

    bool DeleteValue(const std::wstring& name);
    bool DeleteAllValues();
    bool DeleteSubKey(const std::wstring& name);
    bool DeleteSubKeyTree(const std::wstring& name);

    bool Read(const std::wstring& name, bool& value, bool defaultValue) const;
    bool Read(const std::wstring& name, uint32_t& value, uint32_t defaultValue) const;
    bool Read(const std::wstring& name, uint16_t& value, uint16_t defaultValue) const;
    bool Read(const std::wstring& name, int& value, int defaultValue) const;
    bool Read(const std::wstring& name, int64_t& value, int64_t defaultValue) const;
    bool Read(const std::wstring& name, double& value, double defaultValue) const;
    bool Read(const std::wstring& name, float& value, float defaultValue) const;
    bool Read(const std::wstring& name, std::wstring& value, const std::wstring& defaultValue) const;

    bool Write(const std::wstring& name, bool value);
    bool Write(const std::wstring& name, uint32_t value);
    bool Write(const std::wstring& name, int value);
    bool Write(const std::wstring& name, int64_t value);
    bool Write(const std::wstring& name, double value);
    bool Write(const std::wstring& name, float value);
    bool Write(const std::wstring& name, const std::wstring& value);
    bool Write(const std::wstring& name, const wchar_t* value); // a text, never a bool

    bool Write(const std::wstring& name, bool value, bool defaultValue);
    bool Write(const std::wstring& name, uint32_t value, uint32_t defaultValue);
    bool Write(const std::wstring& name, uint16_t value, uint16_t defaultValue);
    bool Write(const std::wstring& name, int value, int defaultValue);
    bool Write(const std::wstring& name, int64_t value, int64_t defaultValue);
    bool Write(const std::wstring& name, double value, double defaultValue);
    bool Write(const std::wstring& name, float value, float defaultValue);
    bool Write(const std::wstring& name, const std::wstring& value, const std::wstring& defaultValue);
    bool Write(const std::wstring& name, const wchar_t* value, const wchar_t* defaultValue);

    // Raw data. ReadBinary hands over a new[] buffer (null for empty data) that the caller frees with
    // delete[]; ReadData does the same without the size and without testing that the key is open.
    bool ReadBinary(const std::wstring& name, uint8_t*& data, uint32_t& size) const;
    bool ReadData(const std::wstring& name, void*& data) const;
    bool WriteBinary(const std::wstring& name, const uint8_t* data, int size);

    HKEY Parent = 0;     // a root or a key opened elsewhere; never closed by this object
    HKEY Key = 0;        // the key opened by this object, 0 while not open
    std::wstring SubKey; // path below Parent (may contain backslashes)

protected:
    // Opens by a constructor's mode (derived classes call it so that their own Open is used).
    void OpenByMode(int mode);
    bool OpenWith(uint32_t access);
    // The value's raw data when it exists and holds at most maxSize bytes.
    std::optional<std::string> ReadRaw(const std::wstring& name, uint32_t maxSize, uint32_t* type) const;
    bool WriteRaw(const std::wstring& name, uint32_t type, std::string_view data);
    bool WriteText(const std::wstring& name, const std::wstring& text);
    // Removes the value as a write of its default does: true when it is missing or empty.
    bool RemoveDefaultValue(const std::wstring& name);
};

// Opens and reads the 32-bit registry view (HKEY_LOCAL_MACHINE\SOFTWARE is redirected to
// SOFTWARE\WOW6432Node). Creating is not redirected.
class VRegKey32 : public VRegKey
{
public:
    using VRegKey::operator=;
    VRegKey32() = default;
    VRegKey32(HKEY parent, const std::wstring& subKey, int mode);

    bool Open() override;
    bool OpenReadOnly() override;
    bool Is64BitView() const override;
    bool Is32BitView() const override;
};

// Opens and reads the 64-bit registry view (the program's own view).
class VRegKey64 : public VRegKey
{
public:
    using VRegKey::operator=;
    VRegKey64() = default;
    VRegKey64(HKEY parent, const std::wstring& subKey, int mode);

    bool Open() override;
    bool OpenReadOnly() override;
    bool Is64BitView() const override;
    bool Is32BitView() const override;
};

// Walks the sub-keys or the values of an open key by index. Count is taken once, at construction;
// the key must outlive the iterator and stay open.
class VRegKeyIterator
{
public:
    VRegKeyIterator(const VRegKey* key, int32_t count);
    virtual ~VRegKeyIterator() = default;

    bool IsValid() const { return Index >= 0 && Index < Count; }
    int32_t Next() { return ++Index; }
    int32_t Previous() { return --Index; }
    int32_t operator++() { return ++Index; }
    int32_t operator--() { return --Index; }
    int32_t operator++(int) { return Index++; }
    int32_t operator--(int) { return Index--; }
    void Reset() { Index = 0; }
    int32_t GetIndex() const { return Index; }
    int32_t GetCount() const { return Count; }
    const VRegKey* GetKey() const { return Key; }

    std::wstring GetName() const { return GetNameAt(Index); }
    virtual std::wstring GetNameAt(int index) const = 0;

protected:
    int32_t Index = 0;
    int32_t Count = 0;
    const VRegKey* Key;
};

class VRegSubKeyIterator : public VRegKeyIterator
{
public:
    explicit VRegSubKeyIterator(const VRegKey& key);
    std::wstring GetNameAt(int index) const override;
};

class VRegValueIterator : public VRegKeyIterator
{
public:
    explicit VRegValueIterator(const VRegKey& key);
    std::wstring GetNameAt(int index) const override;
};

// The settings store reports damaged files, failed writes and files narrowed to their owner through
// the process log (CurrentLog). While there is no log they go to standard error, and the first 100 are
// kept for this function, which writes them into the log that now exists (nothing without a log).
void LogEarlierRegistryMessages();

// Replaces each %NAME% whose variable is set by the variable's value (as Windows'
// ExpandEnvironmentStrings; a name that is not set stays as it is). nullopt when the expansion and
// its terminator need more than maxUtf16Units UTF-16 units.
std::optional<std::wstring> ExpandEnvironmentStrings(std::wstring_view text, size_t maxUtf16Units);

} // namespace Ostrolux
