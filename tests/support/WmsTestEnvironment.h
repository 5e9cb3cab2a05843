#pragma once

// What the web map tests run in: a network probe that the test decides (offline until told), the
// per-user data folder (and with it "WmsConfig.xml") and the cache folder (and with it the tile cache)
// in a fresh temporary folder, and the Qt host of
// the synchronisation context through which capabilities downloads complete. Create it on the test's
// main thread after the QApplication, and let it go after the maps.

#include "foundation/files/FileSystem.h"
#include "platform/NetworkStatus.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempFolder.h"
#include "toolkit/application/MemoryStream.h"
#include "toolkit/application/SynchronizationContextHost.h"

#include <atomic>
#include <string>
#include <vector>

namespace Ostrolux::Test
{

// A body as a download hands it over.
inline VMemoryStream StreamOf(const std::string& bytes)
{
    return VMemoryStream(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

class VWmsTestEnvironment
{
public:
    VWmsTestEnvironment()
        : DataHome("XDG_DATA_HOME", Folder.PathOf("data").c_str()),
          CacheHome("XDG_CACHE_HOME", Folder.PathOf("cache").c_str()),
          PreviousProbe(Platform::SetNetworkProbe([this] { return Online.load(); }))
    {
    }
    ~VWmsTestEnvironment() { Platform::SetNetworkProbe(PreviousProbe); }
    VWmsTestEnvironment(const VWmsTestEnvironment&) = delete;
    VWmsTestEnvironment& operator=(const VWmsTestEnvironment&) = delete;

    void SetOnline(bool online) { Online = online; }

    // The configuration file's path and the folder it lies in.
    std::wstring ConfigPath() const { return GetAppDataFolder(true, true) + L"/WmsConfig.xml"; }
    std::wstring ConfigFolder() const { return GetAppDataFolder(true, true); }
    // The tile cache's root folder, with its trailing '/'.
    std::wstring TileCacheRoot() const
    {
        return Folder.WidePathOf("cache") + L"/Quorvane Software/Quorvane/WMSTileCache/";
    }

private:
    VTempFolder Folder;
    VScopedEnvironment DataHome;
    VScopedEnvironment CacheHome;
    std::atomic<bool> Online{false};
    Platform::VNetworkProbe PreviousProbe;
    VSynchronizationContextHost Host;
};

} // namespace Ostrolux::Test
