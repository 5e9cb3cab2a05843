// Installed products: the registered installations read from a temporary registry store, fake
// product folders listed by a fake Varnolt, the order of the list and the lookups.
#include "updater/InstalledProducts.h"

#include "foundation/files/FileSystem.h"
#include "foundation/system/RegKey.h"
#include "foundation/text/Encoding.h"
#include "platform/RegistryStore.h"
#include "tests/support/ScopedVariable.h"
#include "tests/support/UpdaterInstallation.h"
#include "updater/Utilities.h"

#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{

using Ostrolux::HKEY_CURRENT_USER;
using Ostrolux::Utf8ToWide;
using Ostrolux::VRegKey;
using Ostrolux::WideToUtf8;
using Ostrolux::Test::VFakeUpdaterInstallation;
using Ostrolux::Test::VScopedVariable;

const std::wstring Products = L"Software\\Quorvane Software\\";

// Each test gets a fresh fake updater installation; SetUp points the platform registry store and
// the program folder into it, and TearDown resets both to empty so a later test does not inherit
// them.
class InstalledProducts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // This must run before any Register call, because Register writes through VRegKey into
        // whatever store is set here.
        Platform::SetRegistryFolder(Installation.RegistryFolder());
        SetProgramFolder(Utf8ToWide(Installation.UpdaterFolder()));
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp.
        SetProgramFolder(L"");
        Platform::SetRegistryFolder("");
    }

    // Registers the path as a value of "<product>\<subKey>\Path", as text or expandable text.
    static void Register(const std::wstring& productKey, const std::wstring& subKey, const std::wstring& name,
                         const std::wstring& path, bool expandable = false)
    {
        // ModeCreate creates the whole key path when it is missing; a zero Key means the key could
        // not be opened. Since this is a void helper, a failed ASSERT returns only from Register,
        // not from the calling test.
        VRegKey key(HKEY_CURRENT_USER, Products + productKey + L"\\" + subKey + L"\\Path",
                    VRegKey::ModeCreate);
        ASSERT_NE(key.Key, 0u);
        if (!expandable)
        {
            ASSERT_TRUE(key.Write(name, path));
            return;
        }
        // REG_EXPAND_SZ data is written as raw bytes: the UTF-16LE text plus two zero bytes as the
        // wide terminator. A 3-character path therefore gives 6 + 2 = 8 bytes.
        const std::string data = Ostrolux::ToUtf16Le(path) + std::string(2, '\0');
        // The size passed includes the terminator.
        ASSERT_EQ(Platform::RegSetValue(key.Key, name, Platform::REG_EXPAND_SZ, data.data(),
                                        static_cast<uint32_t>(data.size())),
                  Platform::ERROR_SUCCESS);
    }

    // A product folder below the root with the executable and Varnolt's listing; returns the
    // executable's path.
    std::wstring MakeProduct(const std::string& folder, const std::string& executable,
                             std::string_view listing) const
    {
        // The fake listing is keyed by this folder path, so the fake Varnolt reports it only when
        // called with exactly this folder.
        const std::string path = Installation.Root() + "/" + folder;
        Installation.SetVersions(path, listing);
        // The returned path of the created executable is what Register stores.
        return Utf8ToWide(Installation.MakeFile(path + "/" + executable));
    }

    // Builds the path only and creates nothing, so a registration can point at a folder that does
    // not exist.
    std::wstring Folder(const std::string& folder) const
    {
        return Utf8ToWide(Installation.Root() + "/" + folder);
    }

    VFakeUpdaterInstallation Installation;
};

// One line per entry: the version to five components, the path and the platform, in the order
// returned, so the expected text also checks the sort.
std::string Describe(const std::vector<VRegisteredInstallation>& entries)
{
    std::string text;
    for (const VRegisteredInstallation& entry : entries)
        text += WideToUtf8(entry.Version.ToString(5)) + " " + WideToUtf8(entry.Path) + " " +
                std::to_string(entry.Platform) + "\n";
    return text;
}

TEST_F(InstalledProducts, WithoutVarnoltNothingIsCollectedButTheLeftOverUpdaterIsDeleted)
{
    Register(L"Ostrolux", L"3", L"3.1.0", MakeProduct("Ostrolux", "Ostrolux.exe", "Ostrolux.exe:3.1.0.5"));
    // The leftover "Kestrune.exe_" in the updater folder must be deleted even though nothing else
    // is collected.
    const std::string leftOver =
        Installation.MakeFile(Installation.UpdaterFolder() + "/Kestrune.exe_", "old");
    // Varnolt is removed after the product is registered, so the product exists on disk yet is not
    // listed; the empty call log at the end shows no run was attempted.
    Installation.RemoveVarnolt();

    const VInstalledProducts products;
    EXPECT_TRUE(products.Installations.empty());
    EXPECT_TRUE(products.UpdaterVersion.Components.empty());
    EXPECT_EQ(products.UpdaterFolder, L"");
    EXPECT_FALSE(Ostrolux::FileExists(Utf8ToWide(leftOver)));
    EXPECT_TRUE(Installation.VarnoltCalls().empty());
}

TEST_F(InstalledProducts, ReadsVersionNamedValuesBelowVersionNamedSubKeysHighestFirst)
{
    // The variable is set for this test's scope only; the expandable value below resolves through
    // it to /srv/products.
    const VScopedVariable home("FAKE_PRODUCTS", "/srv/products");
    Register(L"Quorvane64", L"13", L"13.1.2", L"/q64/13/Quorvane.exe");
    Register(L"Quorvane64", L"13.1", L"13.1.9", L"/q64/13.1/Quorvane.exe");
    // A sub key named "." is still read and, as version 1.0, sorts last.
    Register(L"Quorvane64", L".", L"1.0", L"/q64/point/Quorvane.exe");
    // A trailing blank or a letter in the sub key name drops that sub key.
    Register(L"Quorvane64", L"13 ", L"13.5", L"/q64/blank/Quorvane.exe");
    Register(L"Quorvane64", L"13a", L"13.6", L"/q64/letter/Quorvane.exe");
    // An empty value name, ".", and "13x" give no entries; only 13.0.1 below survives under this
    // key.
    Register(L"Quorvane", L"13", L"", L"/q32/default/Quorvane.exe");
    Register(L"Quorvane", L"13", L".", L"/q32/point/Quorvane.exe");
    Register(L"Quorvane", L"13", L"13x", L"/q32/letter/Quorvane.exe");
    Register(L"Quorvane", L"13", L"13.0.1", L"%FAKE_PRODUCTS%/Quorvane.exe", true);
    Register(L"Ostrolux", L"3", L"3.1.0", L"/ox/Ostrolux.exe");
    // Not read: another maker's root and the machine-wide keys.
    VRegKey(HKEY_CURRENT_USER, L"Software\\Brasque\\Quorvane\\6\\Path", VRegKey::ModeCreate)
        .Write(L"6.0", std::wstring(L"/old/Quorvane.exe"));
    // The value is written under HKEY_LOCAL_MACHINE, and the expectation below shows it is not
    // returned.
    VRegKey(Ostrolux::HKEY_LOCAL_MACHINE, Products + L"Quorvane\\13\\Path", VRegKey::ModeCreate)
        .Write(L"13.9", std::wstring(L"/machine/Quorvane.exe"));

    // The entries are sorted by version, highest first, across all products. The platform is 1 for
    // Quorvane64 and Ostrolux and 0 for Quorvane.
    EXPECT_EQ(Describe(ReadRegisteredInstallations()), "13.1.9 /q64/13.1/Quorvane.exe 1\n"
                                                       "13.1.2 /q64/13/Quorvane.exe 1\n"
                                                       "13.0.1 /srv/products/Quorvane.exe 0\n"
                                                       "3.1.0 /ox/Ostrolux.exe 1\n"
                                                       "1.0 /q64/point/Quorvane.exe 1\n");
}

TEST_F(InstalledProducts, ListsTheUpdaterTheRegisteredProductsAndTheQuorvaneBesideTheUpdater)
{
    Installation.SetVersions(Installation.UpdaterFolder(), "Kestrune.exe:2.3.1.45\r\nVarnolt.exe:1.0\r\n");
    // This executable is absent from the updater folder's listing; it is still listed, last, but
    // the lookups skip it.
    Installation.MakeFile(Installation.UpdaterFolder() + "/Quorvane.exe");
    Register(L"Quorvane64", L"13", L"13.1.2",
             MakeProduct("q64-13.1", "Quorvane.exe", "Quorvane.exe:13.1.55.1234"));
    Register(L"Quorvane64", L"13", L"13.0.1",
             MakeProduct("q64-13.0", "Quorvane.exe", "Quorvane.exe:13.0.40.0"));
    // The upper-case executable name carries into the listed Name as "QUORVANE".
    Register(L"Quorvane", L"13", L"13.1.0", MakeProduct("q32", "QUORVANE.EXE", "QUORVANE.EXE:13.1.50.0"));
    Register(L"Ostrolux", L"3", L"3.1.0", MakeProduct("ox", "Ostrolux.exe", "Ostrolux.exe:3.1.0.5"));
    // Skipped: an installer, a missing executable, a path without a folder.
    Register(L"Quorvane", L"13", L"13.2", MakeProduct("setup", "setup.exe", "setup.exe:13.2"));
    // The folder is never created.
    Register(L"Quorvane", L"13", L"13.3", Folder("gone") + L"/Quorvane.exe");
    // A bare file name has no folder and is skipped without calling Varnolt.
    Register(L"Quorvane", L"13", L"13.4", L"Quorvane.exe");

    const VInstalledProducts products;
    EXPECT_EQ(products.UpdaterVersion.ToString(5), L"2.3.1.45");
    EXPECT_EQ(products.UpdaterFolder, Utf8ToWide(Installation.UpdaterFolder()));
    std::vector<std::string> listed;
    for (const VInstallationFolder& installation : products.Installations)
        listed.push_back(WideToUtf8(installation.Name) + " " + WideToUtf8(installation.Folder) + " " +
                         std::to_string(installation.Platform));
    const std::string root = Installation.Root();
    // The updater comes first, then the registered products by registered version (13.1.2, 13.1.0,
    // 13.0.1, 3.1.0), then the Quorvane beside the updater.
    EXPECT_EQ(listed, (std::vector<std::string>{
                          "Kestrune " + Installation.UpdaterFolder() + " 0",
                          "Quorvane " + root + "/q64-13.1 1",
                          "QUORVANE " + root + "/q32 0",
                          "Quorvane " + root + "/q64-13.0 1",
                          "Ostrolux " + root + "/ox 1",
                          "Quorvane " + Installation.UpdaterFolder() + " 0",
                      }));
    // Varnolt runs once per listed folder, in list order, and twice on the updater folder; the
    // skipped registrations cause no call.
    EXPECT_EQ(Installation.VarnoltCalls(),
              (std::vector<std::string>{Installation.UpdaterFolder(), root + "/q64-13.1", root + "/q32",
                                        root + "/q64-13.0", root + "/ox", Installation.UpdaterFolder()}));

    // The lookups skip entries whose executable Varnolt did not report (the Quorvane beside the
    // updater here).
    struct VCase
    {
        const wchar_t* Name;
        int Platform;
        const wchar_t* Version; // null: FindInstallation
        int Expected;           // index into Installations, -1 for none
    };
    const VCase cases[] = {
        {L"Quorvane", 2, nullptr, 1},
        {L"quorvane", 1, nullptr, 1},
        {L"Quorvane", 0, nullptr, 2},
        {L"Ostrolux", 0, nullptr, -1},
        {L"Ostrolux", 1, nullptr, 4},
        {L"Kestrune", 2, nullptr, 0},
        {L"Quorvane", 2, L"13.1", 1},
        {L"Quorvane", 2, L"13.1.50", 2},
        {L"Quorvane", 1, L"13.0", 3},
        {L"Quorvane", 2, L"13.2", -1},
        {L"Quorvane", 2, L"13.1.55.1234.7", 1},
        {L"Ostrolux", 1, L"3.1", 4},
        {L"Kestrune", 2, L"", 0},
        {L"Setup", 2, nullptr, -1},
    };
    for (const VCase& c : cases)
    {
        // A null Version selects FindInstallation; otherwise the version lookup runs.
        const VInstallationFolder* found =
            c.Version == nullptr
                ? products.FindInstallation(c.Name, c.Platform)
                : products.FindInstallationWithVersion(c.Name, c.Platform, VVersion(c.Version));
        // Pointers are compared, so each lookup must return an address inside Installations, not a
        // copy.
        const VInstallationFolder* expected = c.Expected < 0 ? nullptr : &products.Installations[c.Expected];
        EXPECT_EQ(found, expected) << WideToUtf8(c.Name) << " " << c.Platform << " "
                                   << (c.Version ? WideToUtf8(c.Version) : "any");
    }
}

TEST_F(InstalledProducts, WithoutTheUpdatersOwnVersionTheProductsAreStillListed)
{
    // Without Kestrune.exe in the updater listing, both the updater version and the folder stay
    // empty.
    Installation.SetVersions(Installation.UpdaterFolder(), "Varnolt.exe:1.0\r\n");
    Register(L"Ostrolux", L"3", L"3.1.0", MakeProduct("ox", "Ostrolux.exe", "Ostrolux.exe:3.1.0.5"));

    const VInstalledProducts products;
    EXPECT_TRUE(products.UpdaterVersion.Components.empty());
    EXPECT_EQ(products.UpdaterFolder, L"");
    // ASSERT stops the test here, so the index 0 below is always in range.
    ASSERT_EQ(products.Installations.size(), 1u);
    EXPECT_EQ(products.Installations[0].Name, L"Ostrolux");
    // No Kestrune entry is listed, so the lookup finds nothing.
    EXPECT_EQ(products.FindInstallation(L"Kestrune", 2), nullptr);
}

TEST(InstalledProductNames, KnownNamesAndTheMakersRegistryRoot)
{
    // Known names match in any case.
    for (const wchar_t* name : {L"Quorvane", L"KESTRUNE", L"ostrolux"})
        EXPECT_TRUE(IsKnownProductName(name)) << WideToUtf8(name);
    // Quorvane64 is a registry key name but not a known product name, and a trailing blank is not
    // trimmed.
    for (const wchar_t* name : {L"", L"setup", L"Quorvane64", L"Ostrolux "})
        EXPECT_FALSE(IsKnownProductName(name)) << WideToUtf8(name);

    // Majors of 6 and below, down to INT_MIN, give the Brasque root.
    for (int major : {INT_MIN, -1, 0, 6})
        EXPECT_EQ(GetMakerRegistryRoot(major), L"Software\\Brasque") << major;
    // Majors of 7 and above, up to INT_MAX, give the same root as Products without its trailing
    // backslash.
    for (int major : {7, 13, INT_MAX})
        EXPECT_EQ(GetMakerRegistryRoot(major), L"Software\\Quorvane Software") << major;
}

} // namespace
