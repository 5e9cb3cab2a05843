/*
 * Wraps the Platform registry calls in VRegKey: a key is named by a parent handle and a sub-key
 * path, opened or created into the Key handle, and closed on reassignment and destruction. Typed
 * reads and writes go through ReadRaw and WriteRaw: uint32_t, uint16_t and bool are stored as
 * 4-byte little-endian DWORDs, while int, int64_t, double and float are stored as UTF-16LE text
 * ending in a zero unit and parsed back when read. Writes that take a default delete the value
 * instead of storing one equal to it. VRegKey32 and VRegKey64 differ only in the view flag added
 * to the access mask, and the iterators walk sub-key or value names by index. Diagnostics from the
 * store go to CurrentLog when it is set and are otherwise printed to stderr and kept, up to a
 * limit, until LogEarlierRegistryMessages replays them.
 */
#include "foundation/system/RegKey.h"

#include "foundation/system/Log.h"
#include "foundation/text/Encoding.h"
#include "foundation/text/Format.h"
#include "foundation/text/NumberParse.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace Ostrolux
{
namespace
{

using namespace Platform;

// The store's messages from before the log existed, kept for it (the first ones).
constexpr size_t MaxEarlierMessages = 100;
// Both holders are function-local statics, built on first use, so the handler installed during
// static initialization can use them whatever order the files are initialized in.
std::mutex& EarlierMessagesMutex()
{
    static std::mutex mutex;
    return mutex;
}
std::vector<std::string>& EarlierMessages()
{
    static std::vector<std::string> messages;
    return messages;
}

void WriteToLog(VLog& log, const std::string& message)
{
    // Every store message becomes a Warning entry prefixed "Registry: ", converted from UTF-8.
    log.Write(LogLevel::Warning, L"Registry: " + Utf8ToWide(message));
}

// The store reports damaged files and failed writes through the process log.
const bool DiagnosticsToLog = []
{
    SetRegistryDiagnostics(
        [](const std::string& message)
        {
            // CurrentLog is loaded once, so the check and the write use the same pointer.
            if (VLog* log = CurrentLog)
            {
                WriteToLog(*log, message);
                return;
            }
            // Without a log the message is printed at once and also kept for
            // LogEarlierRegistryMessages; once MaxEarlierMessages are kept, later ones are only
            // printed.
            std::fprintf(stderr, "registry: %s\n", message.c_str());
            const std::lock_guard<std::mutex> lock(EarlierMessagesMutex());
            if (EarlierMessages().size() < MaxEarlierMessages)
                EarlierMessages().push_back(message);
        });
    return true;
}();

std::string DwordBytes(uint32_t value)
{
    // Low byte first: 0x01020304 becomes the bytes 04 03 02 01, which DwordOf reads back.
    return std::string{static_cast<char>(value), static_cast<char>(value >> 8),
                       static_cast<char>(value >> 16), static_cast<char>(value >> 24)};
}

// The little-endian number in up to 4 bytes, zero-extended.
uint32_t DwordOf(const std::string& data)
{
    uint32_t value = 0;
    // Walks from the last byte to the first, so the first byte ends lowest: bytes 34 12 give
    // 0x1234, and no bytes give 0.
    for (size_t i = data.size(); i-- > 0;)
        value = (value << 8) | static_cast<uint8_t>(data[i]);
    return value;
}

// The text of stored data up to its first zero unit; an odd last byte is not part of it.
std::wstring TextOf(const std::string& data)
{
    size_t units = 0;
    // Stops at the first pair of zero bytes or when fewer than two bytes remain: bytes 41 00 42 00
    // 00 00 give two units, and the terminator is not kept.
    while (2 * units + 1 < data.size() && (data[2 * units] != 0 || data[2 * units + 1] != 0))
        ++units;
    return FromUtf16Le(std::string_view(data).substr(0, 2 * units));
}

size_t Utf16Length(std::wstring_view text)
{
    size_t units = 0;
    for (wchar_t c : text)
        units += c > 0xFFFF ? 2 : 1;
    return units;
}

// The numbers stored as text: the text is read as a std::wstring, then converted.
template <typename T, typename Convert>
bool ReadNumberText(const VRegKey& key, const std::wstring& name, T& value, T defaultValue, Convert convert)
{
    std::wstring text;
    // The text goes through the string Read, so a REG_EXPAND_SZ value is expanded before it is
    // parsed.
    if (!key.Read(name, text, std::wstring()))
    {
        value = defaultValue;
        return false;
    }
    // Once the text was read the result is true whatever the conversion does, and the default is
    // not applied, so a text the converter rejects can leave the caller's earlier value.
    convert(text, value);
    return true;
}

// A text without a number leaves the value as it was.
template <typename T> void ReadFloatingPoint(const std::wstring& text, T& value)
{
    if (IsFloat(text))
        ParseNumber(text, value);
}

} // namespace

void LogEarlierRegistryMessages()
{
    // Without a log nothing is written and the kept messages stay for a later call.
    VLog* log = CurrentLog;
    if (log == nullptr)
        return;
    const std::lock_guard<std::mutex> lock(EarlierMessagesMutex());
    // Replayed in arrival order under the same mutex the handler takes, then cleared, so a second
    // call does not repeat them.
    for (const std::string& message : EarlierMessages())
        WriteToLog(*log, message);
    EarlierMessages().clear();
}

// Replaces each %NAME% with the environment variable's value read as UTF-8; an unset name, an
// empty name between adjacent percent signs, or a name whose narrow form differs in length from
// its UTF-8 form is copied as written, and a lone percent sign is copied with the rest.
std::optional<std::wstring> ExpandEnvironmentStrings(std::wstring_view text, size_t maxUtf16Units)
{
    std::wstring result;
    size_t pos = 0;
    while (pos < text.size())
    {
        const size_t open = text.find(L'%', pos);
        // With no opening percent sign the close position is npos too, so both cases fall into the
        // branch that copies the rest.
        const size_t close = open == std::wstring_view::npos ? open : text.find(L'%', open + 1);
        if (close == std::wstring_view::npos)
        {
            result.append(text.substr(pos));
            break;
        }
        result.append(text.substr(pos, open - pos));
        const std::wstring_view name = text.substr(open + 1, close - open - 1);
        const std::string narrowName = WideToNarrow(name);
        const char* value = name.empty() || narrowName.size() != WideToUtf8(name).size()
                                ? nullptr
                                : std::getenv(narrowName.c_str());
        if (value)
            result += Utf8ToWide(value);
        else
            result.append(text.substr(open, close - open + 1));
        // Scanning resumes after the closing percent sign in the input, so percent signs inside an
        // inserted value are never expanded again.
        pos = close + 1;
        if (Utf16Length(result) >= maxUtf16Units)
            return std::nullopt;
    }
    // The limit counts UTF-16 units plus one for a terminator: with a limit of 10, a result of 9
    // units is returned and one of 10 gives nothing; the check inside the loop stops a long
    // expansion early.
    if (Utf16Length(result) + 1 > maxUtf16Units)
        return std::nullopt;
    return result;
}

// ---------------------------------------------------------------------------------------------
// Construction and opening

VRegKey::VRegKey() = default;

VRegKey::VRegKey(HKEY parent, const std::wstring& subKey, int mode) : Parent(parent), SubKey(subKey)
{
    // Modes other than the three known ones leave the key closed.
    OpenByMode(mode);
}

VRegKey::VRegKey(const VRegKey& source, int mode) : Parent(source.Parent), SubKey(source.SubKey)
{
    // A known mode opens this copy its own way; otherwise the copy gets its own read-write handle
    // only when the source had one open, even if the source was opened read-only.
    if (mode >= ModeCreate && mode <= ModeOpenReadOnly)
        OpenByMode(mode);
    else if (source.Key != 0)
        Open();
}

VRegKey& VRegKey::operator=(const VRegKey& source)
{
    // Without this check Close would reset this key's handle to 0, the test below would then see a
    // closed source, and the key would stay closed.
    if (this == &source)
        return *this;
    Close();
    Parent = source.Parent;
    SubKey = source.SubKey;
    if (source.Key != 0)
        Open();
    return *this;
}

VRegKey::~VRegKey()
{
    Close();
}

void VRegKey::OpenByMode(int mode)
{
    switch (mode)
    {
    case ModeCreate:
        Create();
        break;
    case ModeOpen:
        Open();
        break;
    case ModeOpenReadOnly:
        OpenReadOnly();
        break;
    default:
        break;
    }
}

bool VRegKey::Close()
{
    if (Key == 0)
        return false;
    // Key is reset to 0 even when the close fails, so the same handle is never closed twice.
    const bool closed = RegCloseKey(Key) == ERROR_SUCCESS;
    Key = 0;
    return closed;
}

bool VRegKey::Create()
{
    // Each opening first closes any handle already held, so a key never holds two.
    Close();
    return RegCreateKey(Parent, SubKey, ReadWriteAccess, Key) == ERROR_SUCCESS;
}

bool VRegKey::OpenWith(uint32_t access)
{
    Close();
    return RegOpenKey(Parent, SubKey, access, Key) == ERROR_SUCCESS;
}

bool VRegKey::Open()
{
    return OpenWith(ReadWriteAccess);
}

bool VRegKey::OpenReadOnly()
{
    return OpenWith(ReadOnlyAccess);
}

bool VRegKey::Is64BitView() const
{
    return false;
}

bool VRegKey::Is32BitView() const
{
    return false;
}

void VRegKey::SetParent(HKEY parent)
{
    Parent = parent;
}

void VRegKey::SetSubKey(const std::wstring& subKey)
{
    SubKey = subKey;
}

bool VRegKey::operator==(const VRegKey& other) const
{
    return Parent == other.Parent && SubKey == other.SubKey;
}

VRegKey32::VRegKey32(HKEY parent, const std::wstring& subKey, int mode) : VRegKey(parent, subKey, 0)
{
    OpenByMode(mode);
}

bool VRegKey32::Open()
{
    // The same opening as the base, with KEY_WOW64_32KEY added to the access mask.
    return OpenWith(ReadWriteAccess | KEY_WOW64_32KEY);
}

bool VRegKey32::OpenReadOnly()
{
    return OpenWith(ReadOnlyAccess | KEY_WOW64_32KEY);
}

bool VRegKey32::Is64BitView() const
{
    return false;
}

bool VRegKey32::Is32BitView() const
{
    return true;
}

VRegKey64::VRegKey64(HKEY parent, const std::wstring& subKey, int mode) : VRegKey(parent, subKey, 0)
{
    OpenByMode(mode);
}

bool VRegKey64::Open()
{
    return OpenWith(ReadWriteAccess | KEY_WOW64_64KEY);
}

bool VRegKey64::OpenReadOnly()
{
    return OpenWith(ReadOnlyAccess | KEY_WOW64_64KEY);
}

bool VRegKey64::Is64BitView() const
{
    return true;
}

bool VRegKey64::Is32BitView() const
{
    return false;
}

// ---------------------------------------------------------------------------------------------
// Names and diagnostics

std::wstring VRegKey::GetRootKeyName() const
{
    // Only the predefined root handles have names; a key whose parent is another open key, as in
    // DeleteSubKeyTree, gives "non-root-key".
    switch (Parent)
    {
    case HKEY_CLASSES_ROOT:
        return L"HKEY_CLASSES_ROOT";
    case HKEY_CURRENT_USER:
        return L"HKEY_CURRENT_USER";
    case HKEY_LOCAL_MACHINE:
        return L"HKEY_LOCAL_MACHINE";
    case HKEY_USERS:
        return L"HKEY_USERS";
    case HKEY_CURRENT_CONFIG:
        return L"HKEY_CURRENT_CONFIG";
    case HKEY_DYN_DATA:
        return L"HKEY_DYN_DATA";
    default:
        return L"non-root-key";
    }
}

std::wstring VRegKey::GetFullName() const
{
    return GetRootKeyName() + L"\\" + SubKey;
}

std::wstring VRegKey::GetDebugText() const
{
    return Format(L"KeyHandle:0x%08x SubKeyHandle:%d SubKey:%s", Parent, static_cast<int32_t>(Key), SubKey);
}

// ---------------------------------------------------------------------------------------------
// Enumeration and tests

uint32_t VRegKey::GetSubKeyCount() const
{
    VRegKeyInfo info;
    // A failed query, such as on a closed key, also gives 0, so callers cannot tell an empty key
    // from an unreadable one.
    return RegQueryInfoKey(Key, info) == ERROR_SUCCESS ? info.SubKeyCount : 0;
}

uint32_t VRegKey::GetValueCount() const
{
    VRegKeyInfo info;
    return RegQueryInfoKey(Key, info) == ERROR_SUCCESS ? info.ValueCount : 0;
}

std::wstring VRegKey::GetSubKeyName(int index) const
{
    std::wstring name;
    // A negative index is refused before the cast, where it would become a very large unsigned
    // index.
    if (index < 0 || RegEnumKey(Key, static_cast<uint32_t>(index), name) != ERROR_SUCCESS)
        return std::wstring();
    return name;
}

std::wstring VRegKey::GetValueName(int index) const
{
    std::wstring name;
    if (index < 0 || RegEnumValue(Key, static_cast<uint32_t>(index), name) != ERROR_SUCCESS)
        return std::wstring();
    return name;
}

bool VRegKey::HasSubKey(const std::wstring& name) const
{
    const uint32_t count = GetSubKeyCount(); // counted once: the count looks at every sub-key
    for (uint32_t i = 0; i < count; ++i)
    {
        // The comparison is exact, so names that differ only in case do not match.
        if (GetSubKeyName(static_cast<int>(i)) == name)
            return true;
    }
    return false;
}

bool VRegKey::ValueHasData(const std::wstring& name) const
{
    return GetValueSize(name) != 0;
}

uint32_t VRegKey::GetValueSize(const std::wstring& name) const
{
    uint32_t size = 0;
    return RegQueryValue(Key, name, nullptr, nullptr, &size) == ERROR_SUCCESS ? size : 0;
}

uint32_t VRegKey::GetValueType(const std::wstring& name) const
{
    uint32_t type = REG_NONE;
    return RegQueryValue(Key, name, &type, nullptr, nullptr) == ERROR_SUCCESS ? type : REG_NONE;
}

// ---------------------------------------------------------------------------------------------
// Deletion

bool VRegKey::DeleteValue(const std::wstring& name)
{
    return RegDeleteValue(Key, name) == ERROR_SUCCESS;
}

bool VRegKey::DeleteAllValues()
{
    // Index 0 is deleted and the count taken again each time, since each deletion shifts the
    // remaining values down; the first failure ends the loop instead of repeating it forever.
    while (GetValueCount() != 0)
    {
        if (!DeleteValue(GetValueName(0)))
            return false;
    }
    return true;
}

bool VRegKey::DeleteSubKey(const std::wstring& name)
{
    return RegDeleteKey(Key, name) == ERROR_SUCCESS;
}

bool VRegKey::DeleteSubKeyTree(const std::wstring& name)
{
    // An empty name would open this key itself and empty it before failing to delete it.
    if (name.empty())
        return false;
    // A temporary key below this one, with this key's handle as its parent; its own handle is
    // closed by its destructor when the function returns.
    VRegKey tree;
    tree.Parent = Key;
    tree.SubKey = name;
    if (tree.Open())
    {
        // Children are removed depth first, always the first one since deletion renumbers the
        // rest; a failure stops the whole deletion.
        while (tree.GetSubKeyCount() != 0)
        {
            if (!tree.DeleteSubKeyTree(tree.GetSubKeyName(0)))
                return false;
        }
    }
    // Reached also when the sub-key could not be opened, in which case the delete's own result is
    // returned.
    return RegDeleteKey(Key, name) == ERROR_SUCCESS;
}

// ---------------------------------------------------------------------------------------------
// Raw reads and writes

std::optional<std::string> VRegKey::ReadRaw(const std::wstring& name, uint32_t maxSize, uint32_t* type) const
{
    if (Key == 0)
        return std::nullopt;
    // size goes in as the buffer's capacity and comes back as the bytes stored, and the string is
    // cut to that length.
    std::string data(maxSize, '\0');
    uint32_t size = maxSize;
    if (RegQueryValue(Key, name, type, data.data(), &size) != ERROR_SUCCESS)
        return std::nullopt;
    data.resize(size);
    return data;
}

bool VRegKey::WriteRaw(const std::wstring& name, uint32_t type, std::string_view data)
{
    return RegSetValue(Key, name, type, data.data(), static_cast<uint32_t>(data.size())) == ERROR_SUCCESS;
}

bool VRegKey::WriteText(const std::wstring& name, const std::wstring& text)
{
    std::string data;
    try
    {
        data = ToUtf16Le(text);
    }
    catch (const EncodingError&)
    {
        return false; // a character that UTF-16 cannot hold
    }
    // Two zero bytes add the terminating unit that TextOf stops at when the value is read back.
    data.append(2, '\0');
    return WriteRaw(name, REG_SZ, data);
}

bool VRegKey::RemoveDefaultValue(const std::wstring& name)
{
    uint32_t size = 0;
    // A missing or empty value counts as already removed, so writing the default over an absent
    // value succeeds.
    if (RegQueryValue(Key, name, nullptr, nullptr, &size) != ERROR_SUCCESS || size == 0)
        return true;
    return RegDeleteValue(Key, name) == ERROR_SUCCESS;
}

bool VRegKey::ReadBinary(const std::wstring& name, uint8_t*& data, uint32_t& size) const
{
    // With no open key the outputs are left as they were; otherwise they are cleared before any
    // query.
    if (Key == 0)
        return false;
    data = nullptr;
    size = 0;
    uint32_t needed = 0;
    // The first query asks only for the size and the second fills a buffer of that size; on
    // success the caller owns the buffer and must release it with delete[].
    if (RegQueryValue(Key, name, nullptr, nullptr, &needed) != ERROR_SUCCESS)
        return false;
    auto* buffer = new uint8_t[needed];
    uint32_t read = needed;
    if (RegQueryValue(Key, name, nullptr, buffer, &read) != ERROR_SUCCESS)
    {
        delete[] buffer;
        return false;
    }
    data = buffer;
    size = read;
    return true;
}

bool VRegKey::ReadData(const std::wstring& name, void*& data) const
{
    data = nullptr;
    uint32_t needed = 0;
    if (RegQueryValue(Key, name, nullptr, nullptr, &needed) != ERROR_SUCCESS)
        return false;
    // As in ReadBinary, the caller owns the returned buffer and releases it with delete[]; the
    // size read is not passed back.
    auto* buffer = new uint8_t[needed];
    if (RegQueryValue(Key, name, nullptr, buffer, &needed) != ERROR_SUCCESS)
    {
        delete[] buffer;
        return false;
    }
    data = buffer;
    return true;
}

bool VRegKey::WriteBinary(const std::wstring& name, const uint8_t* data, int size)
{
    // A negative size is refused, and a null pointer is accepted only with size 0, which writes an
    // empty value.
    if (size < 0 || (size > 0 && !data))
        return false;
    return WriteRaw(name, REG_BINARY,
                    std::string_view(reinterpret_cast<const char*>(data), static_cast<size_t>(size)));
}

// ---------------------------------------------------------------------------------------------
// Typed reads

bool VRegKey::Read(const std::wstring& name, std::wstring& value, const std::wstring& defaultValue) const
{
    uint32_t type = REG_NONE;
    std::optional<std::wstring> text;
    if (auto data = ReadRaw(name, TextBufferBytes, &type))
    {
        text = TextOf(*data);
        // An expansion that runs past ExpansionBufferUnits yields no text, so the read then fails
        // like a missing value.
        if (type == REG_EXPAND_SZ)
            text = ExpandEnvironmentStrings(*text, ExpansionBufferUnits);
    }
    if (!text)
    {
        // The caller may pass the same string as value and default, as in Read(name, s, s); the
        // guard skips assigning it to itself.
        if (&value != &defaultValue)
            value = defaultValue;
        return false;
    }
    value = std::move(*text);
    return true;
}

bool VRegKey::Read(const std::wstring& name, uint32_t& value, uint32_t defaultValue) const
{
    // At most 4 bytes are read whatever the stored type, and shorter data is zero-extended by
    // DwordOf.
    auto data = ReadRaw(name, 4, nullptr);
    value = data ? DwordOf(*data) : defaultValue;
    return data.has_value();
}

bool VRegKey::Read(const std::wstring& name, bool& value, bool defaultValue) const
{
    uint32_t number = 0;
    if (!Read(name, number, 0u))
    {
        value = defaultValue;
        return false;
    }
    // Only exactly 1 reads as true: a stored 2 reads as false.
    value = number == 1;
    return true;
}

bool VRegKey::Read(const std::wstring& name, uint16_t& value, uint16_t defaultValue) const
{
    uint32_t number = 0;
    if (!Read(name, number, 0u))
    {
        value = defaultValue;
        return false;
    }
    // Only the low 16 bits are kept: 0x12345 becomes 0x2345.
    value = static_cast<uint16_t>(number & 0xFFFF);
    return true;
}

bool VRegKey::Read(const std::wstring& name, int& value, int defaultValue) const
{
    // Digits up to the first other character; a text without any reads as 0.
    return ReadNumberText(*this, name, value, defaultValue,
                          [](const std::wstring& text, int& v) { ParseNumber(text, v); });
}

bool VRegKey::Read(const std::wstring& name, int64_t& value, int64_t defaultValue) const
{
    return ReadNumberText(*this, name, value, defaultValue,
                          [](const std::wstring& text, int64_t& v) { ParseNumber(text, v); });
}

bool VRegKey::Read(const std::wstring& name, double& value, double defaultValue) const
{
    return ReadNumberText(*this, name, value, defaultValue, ReadFloatingPoint<double>);
}

bool VRegKey::Read(const std::wstring& name, float& value, float defaultValue) const
{
    return ReadNumberText(*this, name, value, defaultValue, ReadFloatingPoint<float>);
}

// ---------------------------------------------------------------------------------------------
// Typed writes

bool VRegKey::Write(const std::wstring& name, bool value)
{
    return WriteRaw(name, REG_DWORD, DwordBytes(value ? 1 : 0));
}

bool VRegKey::Write(const std::wstring& name, uint32_t value)
{
    return WriteRaw(name, REG_DWORD, DwordBytes(value));
}

bool VRegKey::Write(const std::wstring& name, int value)
{
    return WriteText(name, Format(L"%d", value));
}

bool VRegKey::Write(const std::wstring& name, int64_t value)
{
    return WriteText(name, Format(L"%I64d", value));
}

bool VRegKey::Write(const std::wstring& name, double value)
{
    // Written as fixed-point text with 15 decimals: 0.5 becomes "0.500000000000000".
    return WriteText(name, Format(L"%.*lf", 15, value));
}

bool VRegKey::Write(const std::wstring& name, float value)
{
    return WriteText(name, Format(L"%.*f", 6, value));
}

bool VRegKey::Write(const std::wstring& name, const std::wstring& value)
{
    return WriteText(name, value);
}

bool VRegKey::Write(const std::wstring& name, const wchar_t* value)
{
    return WriteText(name, value ? std::wstring(value) : std::wstring());
}

bool VRegKey::Write(const std::wstring& name, bool value, bool defaultValue)
{
    // The writes that take a default delete the value instead of storing one equal to it, so a
    // later read falls back to the caller's default.
    return value == defaultValue ? RemoveDefaultValue(name) : Write(name, value);
}

bool VRegKey::Write(const std::wstring& name, uint32_t value, uint32_t defaultValue)
{
    return value == defaultValue ? RemoveDefaultValue(name) : Write(name, value);
}

bool VRegKey::Write(const std::wstring& name, uint16_t value, uint16_t defaultValue)
{
    return value == defaultValue ? RemoveDefaultValue(name) : Write(name, static_cast<uint32_t>(value));
}

bool VRegKey::Write(const std::wstring& name, int value, int defaultValue)
{
    return value == defaultValue ? RemoveDefaultValue(name) : Write(name, value);
}

bool VRegKey::Write(const std::wstring& name, int64_t value, int64_t defaultValue)
{
    return value == defaultValue ? RemoveDefaultValue(name) : Write(name, value);
}

bool VRegKey::Write(const std::wstring& name, double value, double defaultValue)
{
    // Values within DBL_EPSILON of the default, an absolute margin, count as equal: 1e-17 against
    // 0 removes the value.
    return std::fabs(value - defaultValue) <= DBL_EPSILON ? RemoveDefaultValue(name) : Write(name, value);
}

bool VRegKey::Write(const std::wstring& name, float value, float defaultValue)
{
    // The difference is taken in double, so the float subtraction is not rounded before it is
    // compared with FLT_EPSILON.
    const double difference = static_cast<double>(value) - static_cast<double>(defaultValue);
    return std::fabs(difference) <= FLT_EPSILON ? RemoveDefaultValue(name) : Write(name, value);
}

bool VRegKey::Write(const std::wstring& name, const std::wstring& value, const std::wstring& defaultValue)
{
    return value == defaultValue ? RemoveDefaultValue(name) : Write(name, value);
}

bool VRegKey::Write(const std::wstring& name, const wchar_t* value, const wchar_t* defaultValue)
{
    // A null pointer is treated as empty text, so a null value with a null default removes the
    // value.
    return Write(name, std::wstring(value ? value : L""), std::wstring(defaultValue ? defaultValue : L""));
}

// ---------------------------------------------------------------------------------------------
// Iterators

VRegKeyIterator::VRegKeyIterator(const VRegKey* key, int32_t count) : Count(count), Key(key) {}

// The count is taken once at construction; sub-keys added or removed afterwards shift the indexes
// but leave the count unchanged.
VRegSubKeyIterator::VRegSubKeyIterator(const VRegKey& key)
    : VRegKeyIterator(&key, static_cast<int32_t>(key.GetSubKeyCount()))
{
}

std::wstring VRegSubKeyIterator::GetNameAt(int index) const
{
    return Key->GetSubKeyName(index);
}

VRegValueIterator::VRegValueIterator(const VRegKey& key)
    : VRegKeyIterator(&key, static_cast<int32_t>(key.GetValueCount()))
{
}

std::wstring VRegValueIterator::GetNameAt(int index) const
{
    return Key->GetValueName(index);
}

} // namespace Ostrolux
