#pragma once

// A product list for the updater's tests, made without Varnolt: the updater at 2.3.1.45, a 64-bit
// Quorvane 13.1, a 32-bit Quorvane 13.0 and a 64-bit Ostrolux 3.1, with the files below. The
// program folder is pointed at an empty folder while the list is made (so nothing is found there)
// and the registry store at an empty one (so the default server address is used).

#include "platform/NetworkStatus.h"
#include "platform/RegistryStore.h"
#include "tests/support/TempFolder.h"
#include "updater/InstalledProducts.h"
#include "updater/UpdateCollection.h"
#include "updater/Utilities.h"

#include <memory>
#include <string>

namespace Ostrolux::Test
{

// The folder's listing read as Varnolt's output.
inline VInstallationFolder ListedInstallation(const std::wstring& name, const std::wstring& folder,
                                              int platform, const std::wstring& listing)
{
    VInstallationFolder installation(name, folder, L"", platform);
    installation.ReadFileList(listing);
    return installation;
}

class VProductsFixture
{
public:
    VProductsFixture()
    {
        Platform::SetRegistryFolder(Folder.PathOf("registry"));
        ForgetServerAddress();
        SetProgramFolder(Folder.WidePathOf("updater"));
    }
    ~VProductsFixture()
    {
        SetProgramFolder(L"");
        ForgetServerAddress();
        Platform::SetRegistryFolder("");
    }
    VProductsFixture(const VProductsFixture&) = delete;
    VProductsFixture& operator=(const VProductsFixture&) = delete;

    // An empty list (no Varnolt in the program folder).
    static std::unique_ptr<VInstalledProducts> NoProducts() { return std::make_unique<VInstalledProducts>(); }

    static std::unique_ptr<VInstalledProducts> MakeProducts()
    {
        auto products = NoProducts();
        products->Installations.push_back(
            ListedInstallation(L"Kestrune", L"/opt/updater", 0,
                               L"Kestrune.exe:2.3.1.45\r\nKestrune.chm:2.3.0.1\r\nVarnolt.exe:1.0"));
        products->UpdaterVersion = products->Installations.back().GetMainVersion();
        products->UpdaterFolder = L"/opt/updater";
        products->Installations.push_back(
            ListedInstallation(L"Quorvane", L"/opt/q64", 1,
                               L"Quorvane.exe:13.1.53.0\r\nQuorvane.chm:13.1.0.100\r\nQvLib.dll:13.1.53.0"));
        products->Installations.push_back(
            ListedInstallation(L"Quorvane", L"/opt/q32-13.0", 0, L"Quorvane.exe:13.0.40.0"));
        products->Installations.push_back(
            ListedInstallation(L"Ostrolux", L"/opt/ox", 1, L"Ostrolux.exe:3.1.0.5\r\nOstrolux.chm:3.1.0.1"));
        return products;
    }

    // A collection that holds the products without having sent anything (the network is down while
    // it is asked), for reading replies and manifests.
    static void HandOver(VUpdateCollection& updates, std::unique_ptr<VInstalledProducts> products)
    {
        const Platform::VNetworkProbe before = Platform::SetNetworkProbe([] { return false; });
        updates.RequestUpdates(nullptr, std::move(products));
        Platform::SetNetworkProbe(before);
    }

private:
    VTempFolder Folder;
};

} // namespace Ostrolux::Test
