/*
 * Tests VRegKey and its sub-key and value iterators against a registry kept in files under a
 * temporary folder. The fixture points the store at that folder before each test and resets it
 * afterwards. Writes go through VRegKey, while the Raw and SetRaw helpers read or plant the stored
 * type and bytes directly on the key's handle. Each test can therefore check both how a kind of
 * value is stored and how reads reinterpret whatever bytes are there. Further cases cover defaults
 * for missing values or closed keys, removal on writing a default, environment-variable expansion,
 * a damaged store file, key names, sub-key deletion, iterators, opening modes, copies and the 32-
 * and 64-bit views.
 */
#include "foundation/system/RegKey.h"

#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

// Sub-key of HKEY_CURRENT_USER that most tests create or open. Each test starts from an empty
// store because SetUp points the registry at that fixture's own temporary folder.
const std::wstring TestKey = L"Software\\Quorvane Software\\RegKeyTest";

// Every test works in a fresh store folder, under HKEY_CURRENT_USER\Software\...\RegKeyTest.
class RegKeyTest : public ::testing::Test
{
protected:
    // Folder is a member, so it is constructed before SetUp runs and its path already exists when
    // the registry is pointed at it.
    void SetUp() override { Platform::SetRegistryFolder(Folder.Path()); }
    // Resets the registry folder to an empty path after each test, before the fixture's members,
    // Folder included, are destroyed.
    void TearDown() override { Platform::SetRegistryFolder(""); }

    // The value's raw type and bytes, read past VRegKey.
    static std::pair<uint32_t, std::string> Raw(const VRegKey& key, const std::wstring& name)
    {
        uint32_t type = 0, size = 0;
        // The first query passes a null buffer to learn only the type and byte size. A failure
        // there, such as a value that does not exist, yields type 0 and the marker text, which
        // tables of expected results can name.
        if (Platform::RegQueryValue(key.Key, name, &type, nullptr, &size) != Platform::ERROR_SUCCESS)
            return {0, "<missing>"};
        // Sized from the first query, so the second call fills exactly size bytes, any stored
        // terminator bytes included.
        std::string data(size, '\0');
        Platform::RegQueryValue(key.Key, name, nullptr, data.data(), &size);
        return {type, data};
    }

    static void SetRaw(VRegKey& key, const std::wstring& name, uint32_t type, const std::string& data)
    {
        // Writes the bytes with the given type straight through the Platform call, bypassing
        // VRegKey's conversions, so tests can store data VRegKey itself never writes. ASSERT_EQ in
        // a void helper ends only this helper on failure, not the calling test.
        ASSERT_EQ(Platform::RegSetValue(key.Key, name, type, data.data(), static_cast<uint32_t>(data.size())),
                  Platform::ERROR_SUCCESS);
    }

    // UTF-16LE bytes of an ASCII text with its terminator.
    static std::string Utf16(const std::string& text)
    {
        std::string bytes;
        // Each character becomes its byte followed by a zero byte, so "42" gives '4', 0, '2', 0
        // before the terminator.
        for (char c : text)
            bytes += std::string{c, '\0'};
        // Two zero bytes form the UTF-16 terminator, matching stored sizes that include it.
        return bytes + std::string(2, '\0');
    }

    Ostrolux::Test::VTempFolder Folder;
};

TEST_F(RegKeyTest, EachKindOfValueIsStoredInItsOwnForm)
{
    // ModeCreate makes the key if it is missing; a nonzero Key means a handle is open.
    VRegKey key(HKEY_CURRENT_USER, TestKey, VRegKey::ModeCreate);
    ASSERT_NE(key.Key, 0u);
    EXPECT_TRUE(key.Write(L"Bool", true));
    EXPECT_TRUE(key.Write(L"False", false));
    EXPECT_TRUE(key.Write(L"Dword", uint32_t{0xDEADBEEF}));
    // The third argument is a default; a value that differs from it is stored, as
    // AWriteOfTheDefaultRemovesTheValue shows.
    EXPECT_TRUE(key.Write(L"Word", uint16_t{7}, uint16_t{0}));
    EXPECT_TRUE(key.Write(L"Int", 42));
    EXPECT_TRUE(key.Write(L"Negative", -17));
    EXPECT_TRUE(key.Write(L"Int64", int64_t{-9000000000}));
    EXPECT_TRUE(key.Write(L"Double", 0.5));
    EXPECT_TRUE(key.Write(L"Float", 0.5f));
    EXPECT_TRUE(key.Write(L"Text", std::wstring(L"caf\u00e9")));
    EXPECT_TRUE(key.Write(L"Literal", L"lit")); // a text, not a bool
    // 0x110000 lies beyond the last Unicode code point, 0x10FFFF, so the text cannot be stored.
    // Write returns false and no value appears, which the last expected entry checks.
    EXPECT_FALSE(key.Write(L"Unstorable", std::wstring(1, static_cast<wchar_t>(0x110000))));

    // Booleans and 32- and 16-bit unsigned values are stored as little-endian REG_DWORD:
    // 0xDEADBEEF appears as EF BE AD DE, and the 16-bit 7 is widened to four bytes. Signed
    // integers and floating-point values become decimal REG_SZ text, doubles with 15 decimals and
    // floats with six. The é is the single UTF-16 unit E9 00.
    const std::pair<uint32_t, std::string> expected[] = {
        {Platform::REG_DWORD, std::string("\1\0\0\0", 4)},
        {Platform::REG_DWORD, std::string("\0\0\0\0", 4)},
        {Platform::REG_DWORD, std::string("\xEF\xBE\xAD\xDE", 4)},
        {Platform::REG_DWORD, std::string("\7\0\0\0", 4)},
        {Platform::REG_SZ, Utf16("42")},
        {Platform::REG_SZ, Utf16("-17")},
        {Platform::REG_SZ, Utf16("-9000000000")},
        {Platform::REG_SZ, Utf16("0.500000000000000")},
        {Platform::REG_SZ, Utf16("0.500000")},
        {Platform::REG_SZ, std::string("c\0a\0f\0\xE9\0\0\0", 10)},
        {Platform::REG_SZ, Utf16("lit")},
        {0, "<missing>"},
    };
    // Kept in the same order as expected; each name is streamed on failure to identify the
    // mismatched entry.
    const wchar_t* names[] = {L"Bool",  L"False",  L"Dword", L"Word", L"Int",     L"Negative",
                              L"Int64", L"Double", L"Float", L"Text", L"Literal", L"Unstorable"};
    for (size_t i = 0; i < std::size(names); ++i)
        EXPECT_EQ(Raw(key, names[i]), expected[i]) << names[i];

    // And each reads back in its own form.
    bool b = false;
    uint32_t dword = 0;
    uint16_t word = 0;
    int i = 0;
    int64_t i64 = 0;
    double d = 0;
    float f = 0;
    std::wstring text;
    // Each read passes a default of the variable's type. The && checks both that the value was
    // found and that it converted back to what was written.
    EXPECT_TRUE(key.Read(L"Bool", b, false) && b);
    EXPECT_TRUE(key.Read(L"Dword", dword, 0u) && dword == 0xDEADBEEF);
    EXPECT_TRUE(key.Read(L"Word", word, uint16_t{0}) && word == 7);
    EXPECT_TRUE(key.Read(L"Negative", i, 0) && i == -17);
    EXPECT_TRUE(key.Read(L"Int64", i64, int64_t{0}) && i64 == -9000000000);
    EXPECT_TRUE(key.Read(L"Double", d, 0.0) && d == 0.5);
    EXPECT_TRUE(key.Read(L"Float", f, 0.0f) && f == 0.5f);
    EXPECT_TRUE(key.Read(L"Text", text, L"") && text == L"caf\u00e9");
}

TEST_F(RegKeyTest, ReadsReinterpretTheStoredData)
{
    VRegKey key(HKEY_CURRENT_USER, TestKey, VRegKey::ModeCreate);
    SetRaw(key, L"Two", Platform::REG_DWORD, std::string("\2\0\0\0", 4));
    // 0x12345678 in little-endian order; a 16-bit read keeps only the low two bytes, 0x5678.
    SetRaw(key, L"Big", Platform::REG_DWORD, std::string("\x78\x56\x34\x12", 4));
    // Two bytes of REG_BINARY read as the 32-bit 0x0201, with the missing high bytes taken as
    // zero.
    SetRaw(key, L"Short", Platform::REG_BINARY, std::string("\x01\x02", 2));
    SetRaw(key, L"Long", Platform::REG_BINARY, std::string(8, '\1'));
    SetRaw(key, L"TextOne", Platform::REG_SZ, Utf16("1"));
    SetRaw(key, L"Letters", Platform::REG_SZ, Utf16("12abc"));
    SetRaw(key, L"NoDigits", Platform::REG_SZ, Utf16("abc"));
    SetRaw(key, L"Spaces", Platform::REG_SZ, Utf16("  +7"));
    SetRaw(key, L"Huge", Platform::REG_SZ, Utf16("99999999999999999999"));
    // Digits '4' and '2' as UTF-16 followed by a lone 'x' byte and no terminator; the number still
    // reads as 42.
    SetRaw(key, L"NoTerminator", Platform::REG_BINARY,
           std::string("4\0"
                       "2\0"
                       "x",
                       5));

    // b starts true, so a false result proves that the stored 2 was read rather than left over.
    bool b = true;
    EXPECT_TRUE(key.Read(L"Two", b, true));
    EXPECT_FALSE(b); // only 1 is true
    EXPECT_TRUE(key.Read(L"TextOne", b, true));
    EXPECT_FALSE(b); // the bytes of "1" are not the number 1
    uint16_t word = 0;
    EXPECT_TRUE(key.Read(L"Big", word, uint16_t{0}));
    EXPECT_EQ(word, 0x5678);
    uint32_t dword = 0;
    EXPECT_TRUE(key.Read(L"Short", dword, 0u));
    EXPECT_EQ(dword, 0x0201u);
    EXPECT_FALSE(key.Read(L"Long", dword, 99u)); // more than 4 bytes
    // A failed read assigns the default 99 instead of keeping the earlier 0x0201.
    EXPECT_EQ(dword, 99u);

    // Text is read as a number from its leading digits, so "12abc" gives 12. Leading spaces and a
    // plus sign are accepted, and a text without digits gives 0. An overflowing text clamps to
    // INT32_MAX or INT64_MAX.
    struct
    {
        const wchar_t* Name;
        int Int;
        int64_t Int64;
    } numbers[] = {
        {L"Letters", 12, 12},      {L"NoDigits", 0, 0}, {L"Spaces", 7, 7}, {L"Huge", INT32_MAX, INT64_MAX},
        {L"NoTerminator", 42, 42},
    };
    for (const auto& c : numbers)
    {
        int i = -1;
        int64_t i64 = -1;
        // The default -5 never appears, since every value exists; even "abc" reads successfully,
        // as 0.
        EXPECT_TRUE(key.Read(c.Name, i, -5) && i == c.Int) << c.Name;
        EXPECT_TRUE(key.Read(c.Name, i64, int64_t{-5}) && i64 == c.Int64) << c.Name;
    }
    // Unlike the integer reads, floating-point reads of a text without digits return true but
    // leave the variable unchanged.
    double d = 3.25;
    EXPECT_TRUE(key.Read(L"NoDigits", d, 1.0));
    EXPECT_EQ(d, 3.25); // no number: the variable keeps its value
    EXPECT_TRUE(key.Read(L"Letters", d, 1.0));
    EXPECT_EQ(d, 12.0);
    float f = 2.5f;
    EXPECT_TRUE(key.Read(L"NoDigits", f, 1.0f));
    EXPECT_EQ(f, 2.5f);
    std::wstring text;
    EXPECT_TRUE(key.Read(L"Two", text, L"default")); // 2, 0: "\x0002"
    // The DWORD bytes 02 00 00 00 form the UTF-16 units 2 and 0, and the zero unit ends the text,
    // leaving one character.
    EXPECT_EQ(text, std::wstring(1, 2));
}

TEST_F(RegKeyTest, AMissingValueOrAClosedKeyGivesTheDefault)
{
    VRegKey key(HKEY_CURRENT_USER, TestKey, VRegKey::ModeCreate);
    // ModeOpen does not create, and TestKey\Missing was never made, so this key stays closed with
    // handle 0.
    VRegKey closed(HKEY_CURRENT_USER, TestKey + L"\\Missing", VRegKey::ModeOpen);
    EXPECT_EQ(closed.Key, 0u);
    // Every check runs both on an open key lacking the value and on the closed key; both must
    // behave the same.
    for (VRegKey* k : {&key, &closed})
    {
        int i = 0;
        double d = 0;
        bool b = false;
        std::wstring text;
        EXPECT_FALSE(k->Read(L"Missing", i, 5));
        EXPECT_EQ(i, 5);
        EXPECT_FALSE(k->Read(L"Missing", d, 1.5));
        EXPECT_EQ(d, 1.5);
        EXPECT_FALSE(k->Read(L"Missing", b, true));
        EXPECT_TRUE(b);
        EXPECT_FALSE(k->Read(L"Missing", text, L"dflt"));
        EXPECT_EQ(text, L"dflt");
        EXPECT_FALSE(k->Read(L"Missing", text, text)); // the same object as default
        EXPECT_EQ(text, L"dflt");
        EXPECT_FALSE(k->ValueHasData(L"Missing"));
        EXPECT_EQ(k->GetValueSize(L"Missing"), 0u);
        EXPECT_EQ(k->GetValueType(L"Missing"), 0u);
        // The value equals its default, so Write only tries a removal, and an absent value gives
        // success even on the closed key.
        EXPECT_TRUE(k->Write(L"Missing", 42, 42)); // nothing to delete
    }
    // A write of a non-default value, by contrast, needs an open key.
    EXPECT_FALSE(closed.Write(L"x", 1));
    EXPECT_FALSE(closed.DeleteValue(L"x"));
    EXPECT_EQ(closed.GetSubKeyCount(), 0u);
    EXPECT_EQ(closed.GetValueName(0), L"");
    // data and raw start as non-null pointers so the checks can tell which outputs the closed key
    // resets: raw becomes nullptr while size keeps 77.
    uint8_t* data = reinterpret_cast<uint8_t*>(&closed);
    uint32_t size = 77;
    EXPECT_FALSE(closed.ReadBinary(L"x", data, size));
    EXPECT_EQ(size, 77u); // untouched on a closed key
    void* raw = &closed;
    EXPECT_FALSE(closed.ReadData(L"x", raw));
    EXPECT_EQ(raw, nullptr);
}

TEST_F(RegKeyTest, AWriteOfTheDefaultRemovesTheValue)
{
    VRegKey key(HKEY_CURRENT_USER, TestKey, VRegKey::ModeCreate);
    // Each lambda writes either a value that differs from the default or one counted as equal to
    // it. The double and float cases differ from their defaults by 1e-17 and 1e-8, which Write
    // still treats as equal. The text case differs only in letter case, so "Same" is stored.
    struct
    {
        const wchar_t* Name;
        std::function<bool(bool atDefault)> Write;
    } cases[] = {
        {L"Int", [&](bool at) { return key.Write(L"Int", at ? 42 : 43, 42); }},
        {L"Int64", [&](bool at) { return key.Write(L"Int64", int64_t{at ? 1 : 2}, int64_t{1}); }},
        {L"Bool", [&](bool at) { return key.Write(L"Bool", !at, false); }},
        {L"Dword", [&](bool at) { return key.Write(L"Dword", at ? 7u : 8u, 7u); }},
        {L"Word",
         [&](bool at) { return key.Write(L"Word", static_cast<uint16_t>(at ? 7 : 8), uint16_t{7}); }},
        {L"Double", [&](bool at) { return key.Write(L"Double", at ? 0.1 + 1e-17 : 0.2, 0.1); }},
        {L"Float", [&](bool at) { return key.Write(L"Float", at ? 0.5f + 1e-8f : 0.6f, 0.5f); }},
        {L"Text", [&](bool at) { return key.Write(L"Text", at ? L"same" : L"Same", L"same"); }},
    };
    for (const auto& c : cases)
    {
        // ASSERT stops here if the non-default write fails, since the removal checks that follow
        // would then mean nothing.
        ASSERT_TRUE(c.Write(false)) << c.Name;
        EXPECT_TRUE(key.ValueHasData(c.Name)) << c.Name;
        EXPECT_TRUE(c.Write(true)) << c.Name;
        EXPECT_EQ(key.GetValueType(c.Name), 0u) << c.Name; // removed
        EXPECT_TRUE(c.Write(true)) << c.Name;              // and true when already missing
    }
    // An empty value stays: it has nothing to remove.
    SetRaw(key, L"Empty", Platform::REG_SZ, "");
    EXPECT_TRUE(key.Write(L"Empty", 1, 1));
    EXPECT_EQ(key.GetValueType(L"Empty"), Platform::REG_SZ);
    // A read-only key cannot remove a stored value.
    ASSERT_TRUE(key.Write(L"Kept", 5));
    // Opens the same key without write access, so removing the stored Kept at its default fails,
    // unlike removing an absent value.
    VRegKey readOnly(HKEY_CURRENT_USER, TestKey, VRegKey::ModeOpenReadOnly);
    EXPECT_FALSE(readOnly.Write(L"Kept", 5, 5));
}

TEST_F(RegKeyTest, ExpandableTextsReadExpandedWithinTheBuffers)
{
    // These variables change the process environment for later tests too, which is why both are
    // unset at the end.
    setenv("OSTROLUX_REGKEY_DATA", "/data/run", 1);
    setenv("OSTROLUX_REGKEY_LONG", std::string(100, 'y').c_str(), 1);
    // Makes sure this name is undefined, so its reference stays unexpanded.
    unsetenv("OSTROLUX_REGKEY_UNSET");
    VRegKey key(HKEY_CURRENT_USER, TestKey, VRegKey::ModeCreate);
    // Read holds the expected text, or nullopt when the read must fail and leave the default.
    // Undefined variables and stray or doubled percent signs stay as written. An expansion longer
    // than 4095 UTF-16 units fails: 4000 plus 100 is 4100, while 3995 plus 100 is exactly 4095.
    struct
    {
        std::string Stored;
        std::optional<std::wstring> Read;
    } cases[] = {
        {"%OSTROLUX_REGKEY_DATA%/x.raw", L"/data/run/x.raw"},
        {"a%OSTROLUX_REGKEY_UNSET%b%", L"a%OSTROLUX_REGKEY_UNSET%b%"},
        {"%%100%", L"%%100%"},
        {std::string(4095, 'x'), std::wstring(4095, L'x')},                // 8192 bytes with the terminator
        {std::string(4096, 'x'), std::nullopt},                            // more than the 8192-byte buffer
        {std::string(4000, 'x') + "%OSTROLUX_REGKEY_LONG%", std::nullopt}, // 4100 units: beyond 4095
        {std::string(3995, 'x') + "%OSTROLUX_REGKEY_LONG%",
         std::wstring(3995, L'x') + std::wstring(100, L'y')},
    };
    for (const auto& c : cases)
    {
        SetRaw(key, L"Path", Platform::REG_EXPAND_SZ, Utf16(c.Stored));
        std::wstring value;
        // The read's success must match whether a text is expected; the stored size is streamed to
        // tell the cases apart.
        EXPECT_EQ(key.Read(L"Path", value, L"default"), c.Read.has_value()) << c.Stored.size();
        EXPECT_EQ(value, c.Read.value_or(L"default")) << c.Stored.size();
    }
    // A plain text is not expanded.
    SetRaw(key, L"Plain", Platform::REG_SZ, Utf16("%OSTROLUX_REGKEY_DATA%"));
    std::wstring value;
    EXPECT_TRUE(key.Read(L"Plain", value, L""));
    EXPECT_EQ(value, L"%OSTROLUX_REGKEY_DATA%");
    unsetenv("OSTROLUX_REGKEY_DATA");
    unsetenv("OSTROLUX_REGKEY_LONG");
}

TEST_F(RegKeyTest, ADamagedStoreFileIsReportedInTheLogAndReadsAsEmpty)
{
    // Collects log output from here until Finish, so it must exist before the key is opened.
    Ostrolux::Test::VLogCapture capture;
    // Writes content the store cannot parse under the file name it uses for HKEY_CURRENT_USER.
    Folder.WriteFile("HKEY_CURRENT_USER.reg", "not a settings file\n");
    VRegKey key(HKEY_CURRENT_USER, TestKey, VRegKey::ModeOpenReadOnly);
    // Even a read-only open fails: the file is read as empty, so TestKey does not exist.
    EXPECT_EQ(key.Key, 0u);
    const std::string log = capture.Finish();
    // Matched from the closing bracket onward, since whatever precedes it in the log line is not
    // checked.
    EXPECT_NE(log.find("] Registry: the settings file " + Folder.PathOf("HKEY_CURRENT_USER.reg") +
                       " is damaged (line 1 cannot be read); it is read as empty\n"),
              std::string::npos)
        << log;
}

TEST_F(RegKeyTest, NamesOfKeys)
{
    struct
    {
        HKEY Parent;
        const wchar_t* Name;
    } cases[] = {
        {HKEY_CLASSES_ROOT, L"HKEY_CLASSES_ROOT"},   {HKEY_CURRENT_USER, L"HKEY_CURRENT_USER"},
        {HKEY_LOCAL_MACHINE, L"HKEY_LOCAL_MACHINE"}, {HKEY_USERS, L"HKEY_USERS"},
        {HKEY_PERFORMANCE_DATA, L"non-root-key"},    {HKEY_CURRENT_CONFIG, L"HKEY_CURRENT_CONFIG"},
        {HKEY_DYN_DATA, L"HKEY_DYN_DATA"},           {17, L"non-root-key"},
    };
    // HKEY_PERFORMANCE_DATA and the unknown handle 17 both get the non-root name.
    for (const auto& c : cases)
    {
        // Mode 0 neither opens nor creates, so only the stored parent and sub-key name are
        // examined.
        VRegKey key(c.Parent, L"x", 0);
        EXPECT_EQ(key.GetRootKeyName(), c.Name);
    }
    VRegKey key(HKEY_CURRENT_USER, L"Software\\A", 0);
    EXPECT_EQ(key.GetFullName(), L"HKEY_CURRENT_USER\\Software\\A");
    // Prints the parent handle in hex, 0x80000001 for HKEY_CURRENT_USER here, and 0 for the
    // unopened sub-key handle.
    EXPECT_EQ(key.GetDebugText(), L"KeyHandle:0x80000001 SubKeyHandle:0 SubKey:Software\\A");
    EXPECT_TRUE(key == VRegKey(HKEY_CURRENT_USER, L"Software\\A", 0));
    // Equality compares sub-key names with case and also compares the parent.
    EXPECT_FALSE(key == VRegKey(HKEY_CURRENT_USER, L"software\\A", 0));
    EXPECT_FALSE(key == VRegKey(HKEY_LOCAL_MACHINE, L"Software\\A", 0));
}

TEST_F(RegKeyTest, SubKeysValuesAndTreeDeletion)
{
    VRegKey key(HKEY_CURRENT_USER, TestKey, VRegKey::ModeCreate);
    // Each temporary creates the whole path, intermediate keys included, and writes one value.
    VRegKey(key.Key, L"Tree\\Level1\\Level2", VRegKey::ModeCreate).Write(L"Deep", 1);
    VRegKey(key.Key, L"Tree\\Other", VRegKey::ModeCreate).Write(L"Value", 2);
    // ModeOpen succeeds because the lines before already created Tree.
    VRegKey(key.Key, L"Tree", VRegKey::ModeOpen).Write(L"Top", 3);

    EXPECT_TRUE(key.HasSubKey(L"Tree"));
    EXPECT_FALSE(key.HasSubKey(L"tree")); // exact, while opening ignores case
    EXPECT_NE(VRegKey(key.Key, L"tree", VRegKey::ModeOpenReadOnly).Key, 0u);

    // Through a key whose parent is an opened key.
    VRegKey tree(key.Key, L"Tree", VRegKey::ModeOpen);
    EXPECT_EQ(tree.GetRootKeyName(), L"non-root-key");
    // Deletion also ignores case: "level1" removes Level1 together with its child Level2.
    EXPECT_TRUE(tree.DeleteSubKeyTree(L"level1"));
    EXPECT_FALSE(tree.HasSubKey(L"Level1"));
    EXPECT_TRUE(tree.HasSubKey(L"Other"));
    // Recreates the deep branch, so Tree again holds a sub-key that has a sub-key of its own.
    VRegKey(key.Key, L"Tree\\Level1\\Level2", VRegKey::ModeCreate).Write(L"Deep", 1);

    EXPECT_FALSE(key.DeleteSubKey(L"Tree")); // it has sub-keys
    // An empty name returns false, and Tree is still there afterwards.
    EXPECT_FALSE(key.DeleteSubKeyTree(L""));
    EXPECT_TRUE(key.HasSubKey(L"Tree"));
    EXPECT_TRUE(key.DeleteSubKeyTree(L"Tree"));
    EXPECT_FALSE(key.HasSubKey(L"Tree"));
    EXPECT_EQ(key.GetSubKeyCount(), 0u);
    // A second deletion of the removed tree returns false.
    EXPECT_FALSE(key.DeleteSubKeyTree(L"Tree"));

    // Values enumerate in the order they were written; DeleteAllValues removes them all.
    for (const wchar_t* name : {L"b", L"a", L"c"})
        key.Write(name, 1);
    EXPECT_EQ(key.GetValueCount(), 3u);
    EXPECT_EQ(key.GetValueName(0), L"b");
    // Indexes past the end and negative ones both give an empty name.
    EXPECT_EQ(key.GetValueName(3), L"");
    EXPECT_EQ(key.GetValueName(-1), L"");
    EXPECT_TRUE(key.DeleteAllValues());
    EXPECT_EQ(key.GetValueCount(), 0u);

    // Raw data: a new[] buffer handed to the caller.
    const uint8_t bytes[] = {1, 2, 3};
    EXPECT_TRUE(key.WriteBinary(L"Raw", bytes, 3));
    // A count of -1 is refused.
    EXPECT_FALSE(key.WriteBinary(L"Raw", bytes, -1));
    uint8_t* data = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(key.ReadBinary(L"Raw", data, size));
    // The buffer came from new[], so unique_ptr<uint8_t[]> releases it with the matching delete[].
    std::unique_ptr<uint8_t[]> owned(data);
    EXPECT_EQ(std::string(data, data + size), "\1\2\3");
    void* raw = nullptr;
    ASSERT_TRUE(key.ReadData(L"Raw", raw));
    // Cast back to uint8_t before being owned, so that delete[] runs on the type that was
    // allocated.
    std::unique_ptr<uint8_t[]> ownedRaw(static_cast<uint8_t*>(raw));
    EXPECT_EQ(ownedRaw[2], 3);
    // A failed read sets data to nullptr; owned keeps its own copy of the pointer, so the earlier
    // buffer is still freed exactly once.
    EXPECT_FALSE(key.ReadBinary(L"Missing", data, size));
    EXPECT_EQ(data, nullptr);
}

TEST_F(RegKeyTest, IteratorsKeepTheCountOfTheirConstruction)
{
    VRegKey key(HKEY_CURRENT_USER, TestKey, VRegKey::ModeCreate);
    // Built while the key has no sub-keys, so it stays invalid after B and a are added: the count
    // it saw when built is kept.
    VRegSubKeyIterator empty(key);
    EXPECT_FALSE(empty.IsValid());
    VRegKey(key.Key, L"B", VRegKey::ModeCreate);
    VRegKey(key.Key, L"a", VRegKey::ModeCreate);
    EXPECT_FALSE(empty.IsValid());

    // Built after B and a exist, so its count is 2, and Next never reaches the later C.
    VRegSubKeyIterator it(key);
    EXPECT_EQ(it.GetCount(), 2);
    VRegKey(key.Key, L"C", VRegKey::ModeCreate);
    std::vector<std::wstring> names;
    for (; it.IsValid(); it.Next())
        names.push_back(it.GetName());
    // a comes before B, so the order does not follow raw character codes.
    EXPECT_EQ(names, (std::vector<std::wstring>{L"a", L"B"}));
    // GetNameAt looks past the stored count: index 2 reaches C.
    EXPECT_EQ(it.GetNameAt(2), L"C");
    it.Reset();
    // The operators behave like built-in ones: it++ returns 0 and moves to 1, and ++it moves to 2
    // and returns it. Previous steps back to 1 and returns it, and it-- returns 1 and leaves index
    // 0.
    EXPECT_EQ(it++, 0);
    EXPECT_EQ(++it, 2);
    EXPECT_EQ(it.Previous(), 1);
    EXPECT_EQ(it--, 1);
    EXPECT_EQ(it.GetIndex(), 0);
    EXPECT_EQ(it.GetKey(), &key);

    key.Write(L"Value", 1);
    VRegValueIterator values(key);
    EXPECT_EQ(values.GetCount(), 1);
    EXPECT_EQ(values.GetName(), L"Value");
}

TEST_F(RegKeyTest, OpeningModesCopiesAndViews)
{
    {
        // Scoped so the creating key is destroyed before the view below opens the same path.
        VRegKey created(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Quorvane Software\\Quorvane", VRegKey::ModeCreate);
        created.Write(L"ExeInstalledTo", L"/opt/quorvane");
    }
    // The 64-bit view opens the path without redirection and finds the value written through a
    // plain VRegKey.
    VRegKey64 key64(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Quorvane Software\\Quorvane", VRegKey::ModeOpenReadOnly);
    std::wstring folder;
    EXPECT_TRUE(key64.Read(L"ExeInstalledTo", folder, L""));
    EXPECT_EQ(folder, L"/opt/quorvane");
    EXPECT_TRUE(key64.Is64BitView());
    EXPECT_FALSE(key64.Is32BitView());
    EXPECT_FALSE(key64.Write(L"x", 1)); // read-only

    // The 32-bit view reads below WOW6432Node; creating is not redirected.
    VRegKey32 key32(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Quorvane Software\\Quorvane", VRegKey::ModeOpenReadOnly);
    // Nothing exists under WOW6432Node yet, so this read-only open fails.
    EXPECT_EQ(key32.Key, 0u);
    // Creating through the 32-bit view reaches the unredirected path, which already holds the
    // value, so the read succeeds.
    VRegKey32 created32(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Quorvane Software\\Quorvane", VRegKey::ModeCreate);
    EXPECT_TRUE(created32.Read(L"ExeInstalledTo", folder, L""));
    VRegKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\WOW6432Node\\Quorvane Software\\Quorvane", VRegKey::ModeCreate)
        .Write(L"ExeInstalledTo", L"/opt/quorvane32");
    // The value is now planted under WOW6432Node, so reopening read-only succeeds and reads the
    // 32-bit copy.
    EXPECT_TRUE(key32.OpenReadOnly());
    EXPECT_TRUE(key32.Read(L"ExeInstalledTo", folder, L""));
    EXPECT_EQ(folder, L"/opt/quorvane32");
    EXPECT_TRUE(key32.Is32BitView());
    VRegKey plain;
    // A default-constructed key claims neither view.
    EXPECT_FALSE(plain.Is32BitView() || plain.Is64BitView());

    // Copies: by mode, or opened exactly when the source is open.
    VRegKey source(HKEY_CURRENT_USER, TestKey, VRegKey::ModeCreate);
    VRegKey closedSource(HKEY_CURRENT_USER, TestKey, 0);
    // Copy construction with mode 0 opens only when the source is open. An explicit mode opens
    // even from a closed source, and the sub-key name is copied either way.
    EXPECT_NE(VRegKey(source, 0).Key, 0u);
    EXPECT_EQ(VRegKey(closedSource, 0).Key, 0u);
    EXPECT_NE(VRegKey(closedSource, VRegKey::ModeOpenReadOnly).Key, 0u);
    EXPECT_EQ(VRegKey(closedSource, VRegKey::ModeOpen).SubKey, TestKey);
    VRegKey assigned;
    assigned = source;
    EXPECT_NE(assigned.Key, 0u);
    // Assignment opens a handle of its own instead of sharing the source's.
    EXPECT_NE(assigned.Key, source.Key);
    EXPECT_TRUE(assigned.Write(L"Through the copy", 1));
    const VRegKey& itself = assigned;
    // Self-assignment leaves the key open.
    assigned = itself;
    EXPECT_NE(assigned.Key, 0u);
    VRegKey notOpened;
    notOpened = closedSource;
    EXPECT_EQ(notOpened.Key, 0u);

    // Close reports whether a handle was open, so a second call returns false.
    EXPECT_TRUE(source.Close());
    EXPECT_FALSE(source.Close());
    // Repoints the closed key at a sub-key that does not exist: Open fails and Create makes it.
    source.SetParent(HKEY_CURRENT_USER);
    source.SetSubKey(TestKey + L"\\New");
    EXPECT_FALSE(source.Open());
    EXPECT_TRUE(source.Create());
    // New is the only sub-key this test created under TestKey.
    EXPECT_EQ(VRegKey(HKEY_CURRENT_USER, TestKey, VRegKey::ModeOpen).GetSubKeyCount(), 1u);
}

} // namespace
} // namespace Ostrolux
