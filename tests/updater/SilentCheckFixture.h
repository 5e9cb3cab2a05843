#pragma once

// The silent check run end to end: a copy of the built Kestrune.exe in a fake installation
// (tests/support/UpdaterInstallation.h) beside a fake Varnolt that reports "Kestrune.exe:2.3.1.45"
// for the updater's folder and "Ostrolux.exe:3.1.0.5" for a fake Ostrolux folder, a registry store
// that registers that Ostrolux as version 3.1.0 and points the updater at the loopback server, and a
// listener on the message bus of a temporary runtime folder. The program runs without a display,
// with XDG_CONFIG_HOME set to the installation's configuration folder.

#include "foundation/system/RegKey.h"
#include "foundation/text/Encoding.h"
#include "platform/MessageBus.h"
#include "platform/RegistryStore.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScopedRuntimeFolder.h"
#include "tests/support/TestHttpServer.h"
#include "tests/support/UpdaterInstallation.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace Ostrolux::Test
{

// A message received on the bus.
struct VBusMessage
{
    std::string Name;
    uint64_t WParam = 0;
    int64_t LParam = 0;

    bool operator==(const VBusMessage&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const VBusMessage& message)
{
    return out << message.Name << "(" << message.WParam << ", " << message.LParam << ")";
}

class VSilentCheckSetup
{
public:
    // Copies the program into the updater's folder, unless it is empty (a check run in-process).
    // Without listen no bus listener runs (the test process then has no thread of its own and may fork
    // children that run code of the program).
    explicit VSilentCheckSetup(const std::string& program, bool listen = true)
    {
        if (listen)
            Listener = std::make_unique<Platform::VMessageBusListener>(
                [this](const std::string& name, uint64_t wParam, int64_t lParam)
                {
                    std::lock_guard<std::mutex> lock(Mutex);
                    Received.push_back({name, wParam, lParam});
                    Arrived.notify_all();
                });
        if (!program.empty())
            Program = Installation.CopyIntoUpdaterFolder(program);
        Installation.SetVersions(Installation.UpdaterFolder(), "Kestrune.exe:2.3.1.45\r\n");
        const std::string product = Installation.Root() + "/Products/Ostrolux";
        Installation.SetVersions(product, "Ostrolux.exe:3.1.0.5\r\n");
        const std::string executable = Installation.MakeFile(product + "/Ostrolux.exe");

        Platform::SetRegistryFolder(Installation.RegistryFolder());
        VRegKey products(HKEY_CURRENT_USER, L"Software\\Quorvane Software\\Ostrolux\\3\\Path",
                         VRegKey::ModeCreate);
        products.Write(L"3.1.0", Utf8ToWide(executable));
        VRegKey updater(HKEY_CURRENT_USER, L"Software\\Quorvane Software\\Kestrune", VRegKey::ModeCreate);
        updater.Write(L"UseCustomServer", uint32_t{1});
        updater.Write(L"Server", Server.WideUrl("/"));
        Platform::SetRegistryFolder("");
    }
    VSilentCheckSetup(const VSilentCheckSetup&) = delete;
    VSilentCheckSetup& operator=(const VSilentCheckSetup&) = delete;

    // Why the set-up cannot run the check, or empty.
    std::string Problem() const
    {
        if (!Server.IsRunning())
            return "the loopback server did not start: " + Server.Error();
        if (Listener && Listener->Error() != 0)
            return "the bus listener failed: " + std::to_string(Listener->Error());
        return std::string();
    }

    // Runs the copied program with the arguments and returns its result; Messages() then gives what
    // it broadcast.
    VProgramResult Run(const std::vector<std::string>& arguments, int timeLimitMs = 60000)
    {
        std::vector<std::string> line = arguments;
        line.insert(line.begin(), Program);
        VRunOptions options;
        options.Environment = {"XDG_CONFIG_HOME=" + Installation.ConfigFolder(), "DISPLAY", "WAYLAND_DISPLAY",
                               "QT_QPA_PLATFORM"};
        options.TimeLimitMs = timeLimitMs;
        ClearMessages();
        const VProgramResult result = RunProgram(line, options);
        return result;
    }

    void ClearMessages()
    {
        std::lock_guard<std::mutex> lock(Mutex);
        Received.clear();
    }

    // What arrived since ClearMessages, once everything broadcast so far has arrived.
    std::vector<VBusMessage> Messages()
    {
        if (!Listener)
        {
            ADD_FAILURE() << "the set-up was made without a bus listener";
            return {};
        }
        // The bus keeps the order of one listener's datagrams: once a marker sent now has arrived,
        // everything sent before has.
        Platform::BroadcastMessage(MarkerName, 0, 0);
        std::unique_lock<std::mutex> lock(Mutex);
        Arrived.wait_for(lock, std::chrono::seconds(10),
                         [&] { return !Received.empty() && Received.back().Name == MarkerName; });
        if (!Received.empty() && Received.back().Name == MarkerName)
            Received.pop_back();
        else
            ADD_FAILURE() << "the marker message did not arrive";
        return Received;
    }

    static constexpr char MarkerName[] = "Ostrolux_test_marker";

    VFakeUpdaterInstallation Installation;
    VTestHttpServer Server;
    std::string Program;

private:
    VScopedRuntimeFolder Runtime;
    std::mutex Mutex;
    std::condition_variable Arrived;
    std::vector<VBusMessage> Received;
    // Made last, removed first: its callback uses the members above.
    std::unique_ptr<Platform::VMessageBusListener> Listener;
};

} // namespace Ostrolux::Test
