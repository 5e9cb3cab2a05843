#include "platform/RegistryStore.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/HangGuard.h"
#include "tests/support/SettingsStoreFixture.h"
#include "tests/support/TempFolder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cwctype>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

using namespace Platform;
using Ostrolux::Test::ManyKeysName;
using Ostrolux::Test::ManyKeysParent;
using Ostrolux::Test::ManyKeysStoreText;
using Ostrolux::Test::VManyKeysLayout;

// Points the store at a fresh folder and collects its diagnostics.
class RegistryStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetRegistryFolder(Folder.Path());
        SetRegistryDiagnostics([this](const std::string& message) { Messages.push_back(message); });
    }

    void TearDown() override
    {
        for (HKEY key : Open)
            RegCloseKey(key);
        SetRegistryDiagnostics({});
        SetRegistryFolder("");
    }

    HKEY Create(HKEY parent, const std::wstring& path)
    {
        HKEY key = 0;
        EXPECT_EQ(RegCreateKey(parent, path, KEY_READ | KEY_WRITE, key), ERROR_SUCCESS) << "creating";
        Open.push_back(key);
        return key;
    }

    LSTATUS OpenKey(HKEY parent, const std::wstring& path, REGSAM access, HKEY& key)
    {
        const LSTATUS status = RegOpenKey(parent, path, access, key);
        if (status == ERROR_SUCCESS)
            Open.push_back(key);
        return status;
    }

    static std::string ValueOf(HKEY key, const std::wstring& name, uint32_t* type = nullptr)
    {
        uint32_t size = 0;
        if (RegQueryValue(key, name, type, nullptr, &size) != ERROR_SUCCESS)
            return "<missing>";
        std::string data(size, '\0');
        EXPECT_EQ(RegQueryValue(key, name, nullptr, data.data(), &size), ERROR_SUCCESS);
        return data;
    }

    static void Set(HKEY key, const std::wstring& name, uint32_t type, const std::string& data)
    {
        ASSERT_EQ(RegSetValue(key, name, type, data.data(), static_cast<uint32_t>(data.size())),
                  ERROR_SUCCESS);
    }

    // Writes a file of the store's folder as the store does: its owner's alone.
    void WriteStoreFile(std::string_view name, std::string_view content)
    {
        Folder.WriteFile(name, content);
        ASSERT_EQ(chmod(Folder.PathOf(name).c_str(), 0600), 0);
    }

    // Drops what the store has read, so the next call reads the files again.
    void Reload() { SetRegistryFolder(Folder.Path()); }

    // The names of a key's sub-keys or values in enumeration order.
    static std::vector<std::wstring> Names(HKEY key, LSTATUS (*enumerate)(HKEY, uint32_t, std::wstring&))
    {
        std::vector<std::wstring> names;
        std::wstring name;
        for (uint32_t i = 0; enumerate(key, i, name) == ERROR_SUCCESS; ++i)
            names.push_back(name);
        return names;
    }

    Ostrolux::Test::VTempFolder Folder;
    std::vector<std::string> Messages;
    std::vector<HKEY> Open;
};

const std::string Text42("4\0"
                         "2\0\0\0",
                         6); // "42" in UTF-16LE with its terminator

TEST_F(RegistryStoreTest, EveryValueRoundTripsByteForByteThroughTheFile)
{
    struct
    {
        const wchar_t* Name;
        uint32_t Type;
        std::string Data;
        const char* FileForm; // how the value line reads in the file
    } cases[] = {
        {L"Text", REG_SZ, Text42, R"("Text"="42")"},
        {L"Quoted", REG_SZ, std::string("\"\0\\\0\0\0", 6), R"("Quoted"="\"\\")"},
        {L"Umlaut", REG_SZ, std::string("\xFC\0\x3D\xD8\x00\xDE\0\0", 8), R"("Umlaut"="\u00fc\ud83d\ude00")"},
        {L"LoneSurrogate", REG_SZ, std::string("\x00\xD8\0\0", 4), R"("LoneSurrogate"="\ud800")"},
        {L"LineBreak", REG_SZ, std::string("a\0\n\0\0\0", 6), R"("LineBreak"="a\u000a")"},
        {L"NoTerminator", REG_SZ,
         std::string("4\0"
                     "2\0",
                     4),
         R"("NoTerminator"=hex(1):34,00,32,00)"},
        {L"InnerZero", REG_SZ, std::string("a\0\0\0b\0\0\0", 8),
         R"("InnerZero"=hex(1):61,00,00,00,62,00,00,00)"},
        {L"OddLength", REG_SZ, std::string("a\0\0", 3), R"("OddLength"=hex(1):61,00,00)"},
        {L"Empty", REG_SZ, std::string(), R"("Empty"=hex(1):)"},
        {L"Expand", REG_EXPAND_SZ, std::string("%\0H\0%\0\0\0", 8), R"("Expand"=expand:"%H%")"},
        {L"Number", REG_DWORD, std::string("\x2A\0\0\0", 4), R"("Number"=dword:0000002a)"},
        {L"ShortNumber", REG_DWORD, std::string("\x01\x02", 2), R"("ShortNumber"=hex(4):01,02)"},
        {L"Bytes", REG_BINARY, std::string("\x00\xFF\x10", 3), R"("Bytes"=hex:00,ff,10)"},
        {L"NoBytes", REG_BINARY, std::string(), R"("NoBytes"=hex:)"},
        {L"Lines", REG_MULTI_SZ, std::string("a\0\0\0\0\0", 6), R"("Lines"=hex(7):61,00,00,00,00,00)"},
        {L"Odd type", 0x12345678, std::string("x", 1), R"("Odd type"=hex(12345678):78)"},
        {L"", REG_SZ, Text42, R"(@="42")"},
    };
    HKEY key = Create(HKEY_CURRENT_USER, L"Software\\Round trip");
    for (const auto& c : cases)
        Set(key, c.Name, c.Type, c.Data);

    const std::string file = Folder.ReadFile("HKEY_CURRENT_USER.reg");
    EXPECT_NE(file.find("\n[HKEY_CURRENT_USER\\Software\\Round trip]\n"), std::string::npos) << file;
    Reload();
    for (const auto& c : cases)
    {
        EXPECT_NE(file.find(std::string("\n") + c.FileForm + "\n"), std::string::npos) << c.FileForm << "\n"
                                                                                       << file;
        uint32_t type = 0;
        EXPECT_EQ(ValueOf(key, c.Name, &type), c.Data) << c.FileForm;
        EXPECT_EQ(type, c.Type) << c.FileForm;
    }
    EXPECT_TRUE(Messages.empty());
}

TEST_F(RegistryStoreTest, NamesIgnoreCaseKeepTheirSpellingAndEnumerateInOrder)
{
    HKEY key = Create(HKEY_CURRENT_USER, L"Software\\Quorvane Software\\Ostrolux");
    HKEY same = 0;
    ASSERT_EQ(OpenKey(HKEY_CURRENT_USER, L"SOFTWARE\\quorvane software\\OSTROLUX\\", KEY_READ, same),
              ERROR_SUCCESS);

    for (const wchar_t* name : {L"b", L"A", L"c"})
        Create(key, name);
    for (const wchar_t* name : {L"Width", L"alpha", L"Zulu"})
        Set(key, name, REG_DWORD, std::string("\1\0\0\0", 4));
    Set(key, L"WIDTH", REG_DWORD, std::string("\2\0\0\0", 4)); // the same value

    const std::wstring unusual = L"M\u00fc\u20ac\U0001D11E%\\x"; // a backslash ends the key name
    Create(key, unusual);
    Set(key, L"n\u00e4me \"q\"", REG_SZ, Text42);

    Reload();
    EXPECT_EQ(Names(same, RegEnumKey),
              (std::vector<std::wstring>{L"A", L"b", L"c", L"M\u00fc\u20ac\U0001D11E%"}));
    EXPECT_EQ(Names(same, RegEnumValue),
              (std::vector<std::wstring>{L"Width", L"alpha", L"Zulu", L"n\u00e4me \"q\""}));
    EXPECT_EQ(ValueOf(same, L"width"), std::string("\2\0\0\0", 4));
    HKEY child = 0;
    EXPECT_EQ(OpenKey(same, L"m\u00dc\u20ac\U0001D11E%\\X", KEY_READ, child), ERROR_SUCCESS);

    VRegKeyInfo info;
    ASSERT_EQ(RegQueryInfoKey(same, info), ERROR_SUCCESS);
    EXPECT_EQ(info.SubKeyCount, 4u);
    EXPECT_EQ(info.ValueCount, 4u);
    EXPECT_EQ(info.MaxSubKeyNameLength, 5u);
    EXPECT_EQ(info.MaxValueNameLength, 8u);
    EXPECT_EQ(info.MaxValueDataSize, 6u);
    EXPECT_TRUE(Messages.empty());
}

TEST_F(RegistryStoreTest, AccessRulesAndFailures)
{
    HKEY key = Create(HKEY_CURRENT_USER, L"Software\\Rules");
    Create(key, L"Child\\Grandchild");
    HKEY readOnly = 0;
    ASSERT_EQ(OpenKey(HKEY_CURRENT_USER, L"Software\\Rules", KEY_READ, readOnly), ERROR_SUCCESS);
    HKEY created = 0;

    EXPECT_EQ(RegSetValue(readOnly, L"x", REG_DWORD, "1234", 4), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValue(readOnly, L"x"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCreateKey(readOnly, L"New", KEY_READ | KEY_WRITE, created), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegOpenKey(key, L"Missing", KEY_READ, created), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValue(key, L"Missing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKey(key, L"Child"), ERROR_ACCESS_DENIED); // it has a sub-key
    EXPECT_EQ(RegDeleteKey(key, L""), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegDeleteKey(key, L"Missing"), ERROR_FILE_NOT_FOUND);
    for (const std::wstring& bad :
         {std::wstring(L"a\\\\b"), std::wstring(L"\\a"), std::wstring(256, L'k'), std::wstring(L"a\0b", 3)})
        EXPECT_EQ(RegCreateKey(key, bad, KEY_READ | KEY_WRITE, created), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegSetValue(key, std::wstring(16384, L'v'), REG_DWORD, "1234", 4), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegCreateKey(HKEY_USERS, L"x", KEY_READ | KEY_WRITE, created), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegOpenKey(12345, L"", KEY_READ, created), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(12345), ERROR_INVALID_HANDLE);

    // A handle to a key that another handle deleted.
    HKEY grandchild = 0;
    ASSERT_EQ(OpenKey(key, L"Child\\Grandchild", KEY_READ | KEY_WRITE, grandchild), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKey(key, L"child\\grandchild"), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValue(grandchild, L"x", REG_DWORD, "1234", 4), ERROR_KEY_DELETED);
    std::wstring name;
    EXPECT_EQ(RegEnumValue(grandchild, 0, name), ERROR_KEY_DELETED);
    EXPECT_EQ(RegEnumKey(key, 1, name), ERROR_NO_MORE_ITEMS);

    uint32_t size = 2;
    char small[2];
    Set(key, L"Long", REG_BINARY, "12345");
    EXPECT_EQ(RegQueryValue(key, L"Long", nullptr, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 5u);

    // A store that cannot be written reports the failure.
    Folder.WriteFile("plain", "x");
    SetRegistryFolder(Folder.PathOf("plain") + "/registry");
    Messages.clear();
    EXPECT_EQ(RegCreateKey(HKEY_CURRENT_USER, L"Software", KEY_READ | KEY_WRITE, created), ERROR_WRITE_FAULT);
    ASSERT_FALSE(Messages.empty());
    EXPECT_NE(Messages.back().find("cannot create the folder"), std::string::npos) << Messages.back();
}

TEST_F(RegistryStoreTest, The32BitViewRedirectsTheMachineSoftwareKey)
{
    HKEY redirected = Create(HKEY_LOCAL_MACHINE, L"SOFTWARE\\WOW6432Node\\Quorvane Software");
    Set(redirected, L"View", REG_SZ, Text42);
    HKEY key = 0;
    EXPECT_EQ(OpenKey(HKEY_LOCAL_MACHINE, L"Software\\Quorvane Software", KEY_READ | KEY_WOW64_64KEY, key),
              ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(OpenKey(HKEY_LOCAL_MACHINE, L"Software\\Quorvane Software", KEY_READ | KEY_WOW64_32KEY, key),
              ERROR_SUCCESS);
    EXPECT_EQ(ValueOf(key, L"View"), Text42);
    // Other roots and the SOFTWARE key itself are the same in both views.
    Create(HKEY_CURRENT_USER, L"Software\\Own");
    EXPECT_EQ(OpenKey(HKEY_CURRENT_USER, L"Software\\Own", KEY_READ | KEY_WOW64_32KEY, key), ERROR_SUCCESS);
    EXPECT_EQ(OpenKey(HKEY_LOCAL_MACHINE, L"SOFTWARE", KEY_READ | KEY_WOW64_32KEY, key), ERROR_SUCCESS);
}

TEST_F(RegistryStoreTest, ChangesOfAnotherWriterAreSeenAtOnce)
{
    HKEY key = Create(HKEY_CURRENT_USER, L"Software\\Shared");
    Set(key, L"Mine", REG_DWORD, std::string("\1\0\0\0", 4));
    // Another program rewrites the file (as the store does: a new file renamed over the old one).
    std::string file = Folder.ReadFile("HKEY_CURRENT_USER.reg");
    file += "[HKEY_CURRENT_USER\\Software\\Shared\\Theirs]\n\"Name\"=\"42\"\n";
    WriteStoreFile("other.reg", file);
    ASSERT_EQ(std::rename(Folder.PathOf("other.reg").c_str(), Folder.PathOf("HKEY_CURRENT_USER.reg").c_str()),
              0);

    HKEY theirs = 0;
    ASSERT_EQ(OpenKey(key, L"Theirs", KEY_READ, theirs), ERROR_SUCCESS);
    EXPECT_EQ(ValueOf(theirs, L"Name"), Text42);
    // A change of ours keeps theirs.
    Set(key, L"Mine", REG_DWORD, std::string("\2\0\0\0", 4));
    EXPECT_NE(Folder.ReadFile("HKEY_CURRENT_USER.reg").find("[HKEY_CURRENT_USER\\Software\\Shared\\Theirs]"),
              std::string::npos);
    EXPECT_TRUE(Messages.empty());
}

TEST_F(RegistryStoreTest, ADamagedFileReadsAsEmptyAndIsKeptAsideBeforeItIsReplaced)
{
    const std::string header = "; Quorvane Software settings store, format 1\n";
    const std::string key = "[HKEY_CURRENT_USER\\Software]\n";
    const std::string cases[] = {
        "",
        "garbage\n",
        header + key + "\"A\"=\"1\"",                 // the last line has no line break
        header + "\"A\"=\"1\"\n",                     // a value outside a key
        header + "[HKEY_LOCAL_MACHINE\\Software]\n",  // another root
        header + "[HKEY_CURRENT_USER\\Software\n",    // no closing bracket
        header + "[HKEY_CURRENT_USER\\\\Software]\n", // an empty key name
        header + "[HKEY_CURRENT_USER\\Soft%zware]\n", // a bad escape
        header + key + "\"A\"=\"\\q\"\n",
        header + key + "\"A\"=\"\\u12\"\n",
        header + key + "\"A\"=\"\\u0000\"\n",
        header + key + "\"A\"=\"1\" trailing\n",
        header + key + "\"A\"=dword:123\n",
        header + key + "\"A\"=hex:1,2\n",
        header + key + "\"A\"=hex:01,\n",
        header + key + "\"A\"=hex(zz):01\n",
        header + key + "\"A\"=\"1\"\n\"a\"=\"2\"\n", // the same value twice
        header + key + "\"\"=\"1\"\n",               // the default value is written @
        header + key + "\"\xC3\xA4\"=\"1\"\n",       // bytes outside ASCII
        header + "[HKEY_CURRENT_USER\\" + std::string(256, 'k') + "]\n",
    };
    for (const auto& damaged : cases)
    {
        WriteStoreFile("HKEY_CURRENT_USER.reg", damaged);
        Reload();
        Messages.clear();
        HKEY software = 0;
        EXPECT_EQ(RegOpenKey(HKEY_CURRENT_USER, L"Software", KEY_READ, software), ERROR_FILE_NOT_FOUND)
            << damaged;
        ASSERT_EQ(Messages.size(), 1u) << damaged;
        EXPECT_NE(Messages[0].find("is damaged"), std::string::npos) << Messages[0];
    }

    // The next change keeps the damaged file aside, then writes a good one.
    HKEY created = Create(HKEY_CURRENT_USER, L"Software");
    Set(created, L"A", REG_SZ, Text42);
    EXPECT_EQ(Folder.ReadFile("HKEY_CURRENT_USER.reg.damaged-1"), cases[std::size(cases) - 1]);
    Reload();
    EXPECT_EQ(ValueOf(created, L"A"), Text42);
    // A second damaged file does not replace the first one kept.
    WriteStoreFile("HKEY_CURRENT_USER.reg", "garbage\n");
    EXPECT_EQ(RegSetValue(created, L"B", REG_SZ, Text42.data(), 6), ERROR_KEY_DELETED); // read as empty
    HKEY again = Create(HKEY_CURRENT_USER, L"Software");
    EXPECT_EQ(Folder.ReadFile("HKEY_CURRENT_USER.reg.damaged-1"), cases[std::size(cases) - 1]);
    EXPECT_EQ(Folder.ReadFile("HKEY_CURRENT_USER.reg.damaged-2"), "garbage\n");
    EXPECT_EQ(ValueOf(again, L"A"), "<missing>");
}

// Something other than a file where the store's file belongs is never opened (a FIFO would block the
// read for ever): it reads as a damaged file, is set aside by the next change and replaced. What is
// set aside is its owner's alone (a link is left as it is).
TEST_F(RegistryStoreTest, ASpecialFileInPlaceOfTheFileIsTakenAsDamaged)
{
    const Ostrolux::Test::VHangGuard guard;
    const std::string path = Folder.PathOf("HKEY_CURRENT_USER.reg");
    const std::string aside = path + ".damaged-1";
    struct
    {
        const char* Name;
        std::function<void()> Plant;
        mode_t AsideType;
    } cases[] = {
        {"a FIFO", [&] { ASSERT_TRUE(mkfifo(path.c_str(), 0600) == 0 && chmod(path.c_str(), 0646) == 0); },
         S_IFIFO},
        {"a folder", [&] { ASSERT_TRUE(mkdir(path.c_str(), 0700) == 0 && chmod(path.c_str(), 0755) == 0); },
         S_IFDIR},
        {"a link to a FIFO",
         [&]
         {
             ASSERT_EQ(mkfifo(Folder.PathOf("pipe").c_str(), 0600), 0);
             ASSERT_EQ(symlink("pipe", path.c_str()), 0);
         },
         S_IFLNK},
    };
    for (const auto& c : cases)
    {
        std::filesystem::remove_all(path);
        std::filesystem::remove_all(aside);
        std::filesystem::remove_all(Folder.PathOf("pipe"));
        c.Plant();
        Reload();
        Messages.clear();
        HKEY software = 0;
        EXPECT_EQ(RegOpenKey(HKEY_CURRENT_USER, L"Software", KEY_READ, software), ERROR_FILE_NOT_FOUND)
            << c.Name;
        ASSERT_EQ(Messages.size(), 1u) << c.Name;
        EXPECT_NE(Messages[0].find("is damaged (it is not a regular file)"), std::string::npos)
            << Messages[0];

        HKEY created = 0;
        ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, L"Software", KEY_READ | KEY_WRITE, created), ERROR_SUCCESS)
            << c.Name;
        Set(created, L"A", REG_SZ, Text42);
        RegCloseKey(created);
        struct stat info = {};
        ASSERT_EQ(lstat(aside.c_str(), &info), 0) << c.Name;
        EXPECT_EQ(info.st_mode & S_IFMT, c.AsideType) << c.Name;
        if (c.AsideType != S_IFLNK)
        {
            EXPECT_EQ(info.st_mode & 0777, c.AsideType == S_IFDIR ? 0700u : 0600u) << c.Name;
        }
        ASSERT_EQ(lstat(path.c_str(), &info), 0) << c.Name;
        EXPECT_TRUE(S_ISREG(info.st_mode)) << c.Name;
        Reload();
        HKEY reopened = 0;
        ASSERT_EQ(OpenKey(HKEY_CURRENT_USER, L"Software", KEY_READ, reopened), ERROR_SUCCESS) << c.Name;
        EXPECT_EQ(ValueOf(reopened, L"A"), Text42) << c.Name;
    }
}

// A store file that group or others may read or write is narrowed to its owner when it is read, and
// the store says so; a damaged one kept aside stays narrowed, and so does the new one.
TEST_F(RegistryStoreTest, AFileOpenToOthersIsNarrowedToItsOwnerWhenItIsRead)
{
    const std::string path = Folder.PathOf("HKEY_CURRENT_USER.reg");
    const std::string good =
        "; Quorvane Software settings store, format 1\n[HKEY_CURRENT_USER\\S]\n\"A\"=\"42\"\n";
    const struct
    {
        std::string Content;
        mode_t Mode;
    } cases[] = {{good, 0644}, {good, 0606}, {"damaged\n", 0664}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Mode);
        std::filesystem::remove(path + ".damaged-1");
        Folder.WriteFile("HKEY_CURRENT_USER.reg", c.Content);
        ASSERT_EQ(chmod(path.c_str(), c.Mode), 0);
        Reload();
        Messages.clear();
        HKEY key = 0;
        EXPECT_EQ(OpenKey(HKEY_CURRENT_USER, L"S", KEY_READ, key),
                  c.Content == good ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
        struct stat info = {};
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        ASSERT_FALSE(Messages.empty());
        char modes[16];
        std::snprintf(modes, sizeof modes, "%04o to 0600", static_cast<unsigned>(c.Mode));
        EXPECT_EQ(Messages[0], "the settings file " + path +
                                   " was open to other users: its mode was narrowed from " + modes);
        if (c.Content == good)
        {
            EXPECT_EQ(ValueOf(key, L"A"), Text42);
            EXPECT_EQ(Messages.size(), 1u);
            continue;
        }
        Create(HKEY_CURRENT_USER, L"S");
        ASSERT_EQ(stat((path + ".damaged-1").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
}

// A lock file that group or others may use is narrowed to its owner when a change takes it, and the
// store says so; another user's lock file is used as it stands, its mode untouched.
TEST_F(RegistryStoreTest, ALockFileOpenToOthersIsNarrowedWhenAChangeTakesIt)
{
    const std::string lock = Folder.PathOf("HKEY_CURRENT_USER.lock");
    const struct
    {
        uid_t Owner;
        mode_t Before;
        mode_t After;
    } cases[] = {{geteuid(), 0666, 0600}, {geteuid(), 0640, 0600}, {geteuid(), 0600, 0600}, {65534, 0644, 0644}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.Owner) + " " + std::to_string(c.Before));
        Folder.WriteFile("HKEY_CURRENT_USER.lock", "");
        ASSERT_EQ(chown(lock.c_str(), c.Owner, c.Owner), 0);
        ASSERT_EQ(chmod(lock.c_str(), c.Before), 0);
        Messages.clear();
        Create(HKEY_CURRENT_USER, L"Software\\" + std::to_wstring(c.Before) + L"-" + std::to_wstring(c.Owner));
        struct stat info = {};
        ASSERT_EQ(lstat(lock.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.After);
        EXPECT_EQ(info.st_uid, c.Owner);
        char modes[16];
        std::snprintf(modes, sizeof modes, "%04o to 0600", static_cast<unsigned>(c.Before));
        EXPECT_EQ(Messages, c.Before == c.After ? std::vector<std::string>()
                                                : std::vector<std::string>{"the settings lock " + lock +
                                                                           " was open to other users: its mode "
                                                                           "was narrowed from " +
                                                                           modes});
    }
}

// The lock file is never reached through a link planted in its place.
TEST_F(RegistryStoreTest, ALinkAtTheLockFileIsNotFollowed)
{
    ASSERT_EQ(symlink(Folder.PathOf("elsewhere").c_str(), Folder.PathOf("HKEY_CURRENT_USER.lock").c_str()),
              0);
    HKEY key = 0;
    EXPECT_EQ(RegCreateKey(HKEY_CURRENT_USER, L"Software", KEY_READ | KEY_WRITE, key), ERROR_WRITE_FAULT);
    EXPECT_FALSE(std::filesystem::exists(Folder.PathOf("elsewhere")));
    EXPECT_FALSE(std::filesystem::exists(Folder.PathOf("HKEY_CURRENT_USER.reg")));
}

// A change that cannot be written fails with ERROR_WRITE_FAULT, and the thread learns which file and
// why, the first failure once: a FIFO at the lock file, a folder its user may not write (in a child
// process as an unprivileged user: root may write anywhere), a full disk (a limit on the size of the
// files this process writes). A FIFO at the store's file is no failure: it is set aside and replaced.
// The store's file stays as it was.
TEST_F(RegistryStoreTest, AChangeThatCannotBeWrittenSaysWhichFileAndWhy)
{
    const std::string store = Folder.PathOf("HKEY_CURRENT_USER.reg");
    const std::string lock = Folder.PathOf("HKEY_CURRENT_USER.lock");
    const std::string big(3000, 'b'); // written as 9,000 bytes of text
    // Sets the value "New" below "S"; the failure taken afterwards as "path errno", "" for none.
    const auto setNew = []
    {
        TakeRegistryWriteFailure(); // this change's failure alone
        HKEY key = 0;
        const LSTATUS status = RegCreateKey(HKEY_CURRENT_USER, L"S", KEY_READ | KEY_WRITE, key);
        const LSTATUS set =
            status == ERROR_SUCCESS ? RegSetValue(key, L"New", REG_SZ, Text42.data(), 6) : status;
        RegCloseKey(key);
        const VRegistryWriteFailure failure = TakeRegistryWriteFailure();
        const bool takenOnce = TakeRegistryWriteFailure().Path.empty();
        return std::to_string(set) +
               (failure.Path.empty() ? "" : " " + failure.Path + " " + std::to_string(failure.Error)) +
               (takenOnce ? "" : " again");
    };
    const std::string written = std::to_string(ERROR_SUCCESS);
    const std::string fault = std::to_string(ERROR_WRITE_FAULT) + " ";
    struct
    {
        const char* Name;
        std::function<std::string()> Run;
        std::string Expected;
    } cases[] = {
        {"a FIFO at the lock file",
         [&]
         {
             std::filesystem::remove(lock);
             EXPECT_EQ(mkfifo(lock.c_str(), 0600), 0);
             return setNew();
         },
         fault + lock + " " + std::to_string(EINVAL)},
        {"a FIFO at the store's file",
         [&]
         {
             std::filesystem::remove(store);
             EXPECT_EQ(mkfifo(store.c_str(), 0600), 0);
             return setNew();
         },
         written},
        {"a folder its user may not write",
         [&]
         {
             for (const std::string& path : {Folder.Path(), store, lock})
                 EXPECT_TRUE(geteuid() != 0 || chown(path.c_str(), 65534, 65534) == 0) << path;
             EXPECT_EQ(chmod(Folder.Path().c_str(), 0500), 0);
             const Ostrolux::Test::VProgramResult run = Ostrolux::Test::RunAsUnprivilegedUser(setNew);
             EXPECT_EQ(chmod(Folder.Path().c_str(), 0700), 0);
             return run.Output;
         },
         fault + store + " " + std::to_string(EACCES)},
        {"a full disk",
         [&]
         {
             const Ostrolux::Test::VFileSizeLimit limit(4096);
             EXPECT_TRUE(limit.Set);
             return setNew();
         },
         fault + store + " " + std::to_string(EFBIG)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        for (const std::string& path : {store, lock, store + ".damaged-1"})
            std::filesystem::remove(path);
        HKEY key = Create(HKEY_CURRENT_USER, L"S");
        Set(key, L"Big", REG_BINARY, big);
        const std::string before = Folder.ReadFile("HKEY_CURRENT_USER.reg");
        Reload();
        EXPECT_EQ(c.Run(), c.Expected);
        if (c.Expected == written)
            continue;
        EXPECT_TRUE(Folder.ReadFile("HKEY_CURRENT_USER.reg") == before) << "the store's file changed";
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(Folder.Path()))
            left.push_back(entry.path().filename().string());
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"HKEY_CURRENT_USER.lock", "HKEY_CURRENT_USER.reg"}));
    }
}

// Writers in two processes: no value is lost, and a reader never sees a half-written file.
TEST_F(RegistryStoreTest, TwoProcessesShareTheStoreWithoutLosingValues)
{
    constexpr int Writes = 60;
    const std::wstring keyPath = L"Software\\Two processes";
    Create(HKEY_CURRENT_USER, keyPath);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0)
    {
        // The child writes its own values and rewrites a large value that must always be whole.
        HKEY key = 0;
        bool ok = RegOpenKey(HKEY_CURRENT_USER, keyPath, KEY_READ | KEY_WRITE, key) == ERROR_SUCCESS;
        for (int i = 0; ok && i < Writes; ++i)
        {
            const std::string data = std::string(4, static_cast<char>(i));
            ok =
                RegSetValue(key, L"Child " + std::to_wstring(i), REG_BINARY, data.data(), 4) == ERROR_SUCCESS;
            const std::string big(20000, static_cast<char>('a' + i % 26));
            ok = ok && RegSetValue(key, L"Big", REG_BINARY, big.data(), static_cast<uint32_t>(big.size())) ==
                           ERROR_SUCCESS;
        }
        _exit(ok ? 0 : 1);
    }

    HKEY key = 0;
    ASSERT_EQ(OpenKey(HKEY_CURRENT_USER, keyPath, KEY_READ | KEY_WRITE, key), ERROR_SUCCESS);
    int wholeReads = 0;
    for (int i = 0; i < Writes; ++i)
    {
        Set(key, L"Parent " + std::to_wstring(i), REG_DWORD, std::string(4, static_cast<char>(i)));
        const std::string big = ValueOf(key, L"Big");
        if (big != "<missing>")
        {
            ASSERT_EQ(big.size(), 20000u);
            ASSERT_EQ(big.find_first_not_of(big[0]), std::string::npos);
            ++wholeReads;
        }
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    Reload();
    for (int i = 0; i < Writes; ++i)
    {
        EXPECT_EQ(ValueOf(key, L"Child " + std::to_wstring(i)), std::string(4, static_cast<char>(i))) << i;
        EXPECT_EQ(ValueOf(key, L"Parent " + std::to_wstring(i)), std::string(4, static_cast<char>(i))) << i;
    }
    EXPECT_EQ(ValueOf(key, L"Big"), std::string(20000, static_cast<char>('a' + (Writes - 1) % 26)));
    EXPECT_TRUE(Messages.empty());
    RecordProperty("WholeReadsWhileTheChildWrote", wholeReads);
}

// A file whose lines come in any order (written by hand or by another program) reads as the store
// writes it: a key line may come again, in another spelling, and after its sub-keys; values keep the
// order of the file however many there are, and a name found twice under one key is damage on the
// line of the second one. Changes to a key with many values keep finding them.
TEST_F(RegistryStoreTest, AFileInAnyOrderReadsAsTheStoreWritesIt)
{
    const std::string header = "; Quorvane Software settings store, format 1\n";
    std::string file = header + "[HKEY_CURRENT_USER\\Software\\b]\n\"z\"=dword:00000001\n"
                                "[HKEY_CURRENT_USER\\Software\\a\\x]\n"
                                "[HKEY_CURRENT_USER\\Software\\A]\n";
    for (int n = 11; n >= 0; --n) // more values than a key searches one by one, in falling order
        file += "\"v" + std::to_string(n) + "\"=dword:0000000" + "0123456789ab"[n] + "\n";
    file += "[HKEY_CURRENT_USER\\Software\\B]\n\"y\"=dword:00000002\n";
    WriteStoreFile("HKEY_CURRENT_USER.reg", file);
    Reload();

    HKEY software = Create(HKEY_CURRENT_USER, L"Software");
    EXPECT_EQ(Names(software, RegEnumKey), (std::vector<std::wstring>{L"a", L"b"}));
    HKEY a = Create(software, L"A");
    std::vector<std::wstring> expected;
    for (int n = 11; n >= 0; --n)
        expected.push_back(L"v" + std::to_wstring(n));
    EXPECT_EQ(Names(a, RegEnumValue), expected);
    for (int n = 0; n < 12; ++n)
        EXPECT_EQ(ValueOf(a, L"V" + std::to_wstring(n)), std::string({static_cast<char>(n), 0, 0, 0})) << n;
    EXPECT_EQ(Names(Create(software, L"B"), RegEnumValue), (std::vector<std::wstring>{L"z", L"y"}));
    EXPECT_EQ(Names(Create(a, L"X"), RegEnumKey), std::vector<std::wstring>());

    // Deleting and adding values of the key with many keeps each one found, in the order written.
    for (int n : {11, 0, 5})
        EXPECT_EQ(RegDeleteValue(a, L"V" + std::to_wstring(n)), ERROR_SUCCESS) << n;
    Set(a, L"v5", REG_DWORD, std::string("\5\0\0\0", 4));
    Set(a, L"new", REG_DWORD, std::string("\7\0\0\0", 4));
    expected = {L"v10", L"v9", L"v8", L"v7", L"v6", L"v4", L"v3", L"v2", L"v1", L"v5", L"new"};
    Reload();
    EXPECT_EQ(Names(a, RegEnumValue), expected);
    for (const std::wstring& name : expected)
        EXPECT_NE(ValueOf(a, name), "<missing>") << name;
    EXPECT_EQ(ValueOf(a, L"v0"), "<missing>");
    EXPECT_EQ(ValueOf(a, L"v11"), "<missing>");
    EXPECT_TRUE(Messages.empty());

    // The same name twice, far apart: damaged on the line of the second.
    const std::string twice[] = {
        header + "[HKEY_CURRENT_USER\\S]\n\"b\"=\"1\"\n\"a\"=\"1\"\n\"c\"=\"1\"\n\"B\"=\"2\"\n",
        header + "[HKEY_CURRENT_USER\\S]\n\"b\"=\"1\"\n[HKEY_CURRENT_USER\\T]\n[HKEY_CURRENT_USER\\s]\n\"B\"="
                 "\"2\"\n",
    };
    for (const std::string& damaged : twice)
    {
        WriteStoreFile("HKEY_CURRENT_USER.reg", damaged);
        Reload();
        Messages.clear();
        HKEY key = 0;
        EXPECT_EQ(RegOpenKey(HKEY_CURRENT_USER, L"S", KEY_READ, key), ERROR_FILE_NOT_FOUND);
        ASSERT_EQ(Messages.size(), 1u);
        EXPECT_NE(Messages[0].find("(line 6 cannot be read)"), std::string::npos) << Messages[0];
    }
}

// Reading a store grows with the number of its entries, not with its square: ten times as many
// sibling keys (in the writer's order or reversed) or values of one key take about ten times as long
// to read (a read that grows with the square takes a hundred times as long). Every 100th entry is then
// found under another spelling of its name, and the enumeration keeps its order.
TEST_F(RegistryStoreTest, ReadingGrowsLinearlyWithTheNumberOfEntries)
{
    // The CPU time of the first call after the store with count entries was written: the whole read.
    const auto read = [&](VManyKeysLayout layout, size_t count)
    {
        WriteStoreFile("HKEY_CURRENT_USER.reg", ManyKeysStoreText(layout, count));
        Reload();
        timespec start{}, stop{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
        HKEY parent = 0;
        EXPECT_EQ(RegOpenKey(HKEY_CURRENT_USER, ManyKeysParent, KEY_READ, parent), ERROR_SUCCESS);
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &stop);
        RegCloseKey(parent);
        return (stop.tv_sec - start.tv_sec) + (stop.tv_nsec - start.tv_nsec) * 1e-9;
    };
    for (const VManyKeysLayout layout :
         {VManyKeysLayout::SubKeys, VManyKeysLayout::SubKeysReversed, VManyKeysLayout::Values})
    {
        SCOPED_TRACE(static_cast<int>(layout));
        // The better of two reads each, so that a busy machine disturbs the ratio less and both sizes
        // are measured in memory the process has used before.
        const double small = std::min(read(layout, 20000), read(layout, 20000));
        const double large = std::min(read(layout, 200000), read(layout, 200000));
        // About 10 to 12 under the sanitizers; up to about 27 in an optimised build on a busy machine,
        // where 20,000 entries stay in the processor's caches and 200,000 do not. A read that grows with
        // the square gives about 100.
        EXPECT_LT(large / small, 40.0) << "20,000 entries: " << small << " s, 200,000: " << large << " s";
        RecordProperty("Layout" + std::to_string(static_cast<int>(layout)) + "Seconds20000And200000",
                       std::to_string(small) + " " + std::to_string(large));

        HKEY parent = Create(HKEY_CURRENT_USER, ManyKeysParent);
        std::wstring name;
        for (uint32_t n = 0; n < 200000; n += 100)
        {
            SCOPED_TRACE(n);
            const std::wstring expected = ManyKeysName(layout, n);
            std::wstring upper = expected;
            upper[0] = static_cast<wchar_t>(std::towupper(upper[0]));
            if (layout == VManyKeysLayout::Values)
            {
                ASSERT_EQ(ValueOf(parent, upper),
                          std::string({static_cast<char>(n), static_cast<char>(n >> 8),
                                       static_cast<char>(n >> 16), 0}));
                ASSERT_EQ(RegEnumValue(parent, n, name), ERROR_SUCCESS);
                ASSERT_EQ(name, expected);
                continue;
            }
            HKEY child = 0;
            ASSERT_EQ(OpenKey(parent, upper, KEY_READ, child), ERROR_SUCCESS);
            ASSERT_EQ(ValueOf(child, L"V").size(), 4u);
            ASSERT_EQ(RegEnumKey(parent, n, name), ERROR_SUCCESS);
            ASSERT_EQ(name, expected);
        }
    }
    EXPECT_TRUE(Messages.empty());
}

TEST_F(RegistryStoreTest, TheDefaultFolderFollowsXdgConfigHome)
{
    SetRegistryFolder("");
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    const std::string previous = saved ? saved : "";
    setenv("XDG_CONFIG_HOME", "/config/here", 1);
    EXPECT_EQ(GetRegistryFolder(), "/config/here/Quorvane Software/registry");
    setenv("XDG_CONFIG_HOME", "relative", 1); // not absolute: ignored
    const char* home = std::getenv("HOME");
    if (home && home[0])
    {
        EXPECT_EQ(GetRegistryFolder(), std::string(home) + "/.config/Quorvane Software/registry");
    }
    if (saved)
        setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    SetRegistryFolder(Folder.Path() + "/");
    EXPECT_EQ(GetRegistryFolder(), Folder.Path());
}

} // namespace
} // namespace Ostrolux
