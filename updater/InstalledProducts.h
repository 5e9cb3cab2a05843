#pragma once

// The maker's products installed for this user, collected once per update check: the updater
// itself, every installation of Quorvane (32-bit and 64-bit) and of Ostrolux that is registered
// under the user's registry key, and a Quorvane executable beside the updater, each with the
// versions of its files (VInstallationFolder). The registry only says where the products are:
//
//     HKEY_CURRENT_USER\Software\Quorvane Software\Quorvane64\<major>\Path   64-bit
//     HKEY_CURRENT_USER\Software\Quorvane Software\Quorvane\<major>\Path     32-bit
//     HKEY_CURRENT_USER\Software\Quorvane Software\Ostrolux\<major>\Path     64-bit
//
// with one text value per installed version, named by the version and holding the executable's full
// path (expandable text has its %VARIABLES% expanded). The versions of the files come from Varnolt
// beside the updater; without it nothing is collected and the registry is not read.

#include "updater/InstallationFolder.h"
#include "updater/Version.h"

#include <cstdint>
#include <string>
#include <vector>

// One registered version, while the list is built.
struct VRegisteredInstallation
{
    VVersion Version;
    // The executable's full path.
    std::wstring Path;
    int32_t Platform = 0;
};

class VInstalledProducts
{
public:
    // Builds the list: deletes a left-over "Kestrune.exe_" beside the updater, then, when Varnolt is
    // there, adds the updater's own entry (when Varnolt reports "Kestrune.exe") and AddInstallations.
    VInstalledProducts();
    virtual ~VInstalledProducts() = default;
    VInstalledProducts(const VInstalledProducts&) = delete;
    VInstalledProducts& operator=(const VInstalledProducts&) = delete;

    // The first installation, in list order, whose executable Varnolt reported, named name (any
    // case), of the platform (2 accepts either); null when there is none.
    const VInstallationFolder* FindInstallation(const std::wstring& name, int platform) const;
    // The same, whose main version agrees with the wanted one at every component both have.
    const VInstallationFolder* FindInstallationWithVersion(const std::wstring& name, int platform,
                                                           const VVersion& version) const;

    // Appends the registered installations (highest version first) whose executable exists and is
    // named after a known product, then a "Quorvane.exe" beside the updater (platform 0).
    void AddInstallations(const std::wstring& versionsHelper);

    // The updater's version and folder as Varnolt reports them; empty when it did not.
    VVersion UpdaterVersion;
    std::wstring UpdaterFolder;
    // The updater's entry, the registered installations, then the Quorvane beside the updater. The
    // same folder may stand more than once.
    std::vector<VInstallationFolder> Installations;
};

// "Quorvane", "Kestrune" or "Ostrolux", in any case.
bool IsKnownProductName(const std::wstring& name);

// The registered versions of the three keys (sub-keys and value names made of digits and points
// only; values whose name holds no number are skipped), highest version first.
std::vector<VRegisteredInstallation> ReadRegisteredInstallations();

// The maker's registry root for a major version: "Software\Brasque" below 7, else
// "Software\Quorvane Software".
std::wstring GetMakerRegistryRoot(int majorVersion);
