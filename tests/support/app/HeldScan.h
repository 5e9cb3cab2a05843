#pragma once

// A scan held in progress through the program's entry function (app/OstroluxMain.h), for the tests of
// its shutdown and the probe program: the application context's crawler reads with the test readers
// (tests/support/TestReaders.h), a folder registered as a location holds one test file with a 'W'
// record, and the reader at that record holds the scan until the scan is cancelled.
//
//     Ostrolux::Test::WriteHeldFile(folder);
//     VOstroluxMainHooks hooks;
//     Ostrolux::Test::ScanWithTestReaders(hooks, folder);
//     const Ostrolux::Test::VHeldReaders held;   // Held and Cancelled say what the reader did
//     OstroluxMain(hooks);                         // Scan All in the window holds until cancelled

#include "app/ApplicationContext.h"
#include "app/MainForm.h"
#include "app/OstroluxMain.h"
#include "foundation/text/Encoding.h"
#include "tests/support/TestReaders.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>

namespace Ostrolux::Test
{

// Writes "held.tst" into the folder: a test file whose reader holds at its 'W' record.
inline void WriteHeldFile(const std::string& folder)
{
    std::ofstream(folder + "/held.tst", std::ios::binary) << VTestFileBuilder().Wait().Bytes();
}

// The hooks of a start whose crawler reads with the test readers (made before the catalogue opens,
// which then stores their data type) and whose catalogue holds the folder as a location when the main
// window is made.
inline void ScanWithTestReaders(VOstroluxMainHooks& hooks, const std::string& folder)
{
    hooks.CreateContext = []
    {
        auto context = std::make_unique<VApplicationContext>();
        context->Crawler = std::make_shared<VDatafileCrawler>(context->Db, MakeTestRegistry());
        return context;
    };
    hooks.CreateMainForm = [folder]() -> std::unique_ptr<QWidget>
    {
        VDBLocation location;
        location.Path = Utf8ToWide(folder);
        location.IsAvailable = true;
        GetApplicationContext().Db->AddLocation(location);
        return std::make_unique<TMainForm>();
    };
}

// While it exists, a test reader at a 'W' record sets Held, calls onHeld, and waits until its scan is
// cancelled; then it sets Cancelled and calls onCancelled (both on the reading thread).
class VHeldReaders
{
public:
    explicit VHeldReaders(std::function<void()> onHeld = {}, std::function<void()> onCancelled = {})
    {
        VTestReader::OnWait() = [this, onHeld = std::move(onHeld),
                                 onCancelled = std::move(onCancelled)](const VEchoDataFile& reader)
        {
            Held = true;
            if (onHeld)
                onHeld();
            // The reader has nothing to wait on but its cancellation, which it can only look at.
            while (!reader.IsCancelled())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            Cancelled = true;
            if (onCancelled)
                onCancelled();
        };
    }
    ~VHeldReaders() { VTestReader::OnWait() = nullptr; }
    VHeldReaders(const VHeldReaders&) = delete;
    VHeldReaders& operator=(const VHeldReaders&) = delete;

    std::atomic<bool> Held{false};
    std::atomic<bool> Cancelled{false};
};

} // namespace Ostrolux::Test
