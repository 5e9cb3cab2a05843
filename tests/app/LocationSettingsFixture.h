#pragma once

// The Locations dialog's view model over the real parts of the view-model fixture (a catalogue
// behind the spy, the real crawler with test readers, a UI queue the test drains, recorded message
// boxes), with catalogue calls that a test holds on a latch.

#include "app/LocationSettingsViewModel.h"
#include "tests/app/ViewModelFixture.h"

#include <atomic>
#include <chrono>
#include <latch>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace Ostrolux::Test
{

// Holds the first catalogue call of one name until Release: Wait returns once it has arrived.
class VCallGate
{
public:
    void Wait() { Entered.wait(); }
    void Release() { Open.count_down(); }

    std::latch Entered{1};
    std::latch Open{1};
    std::atomic<bool> First{true};
};

class VLocationSettingsFixture : public VViewModelFixture
{
public:
    // Opens every gate and lets held scans go before the test's view model or dialog goes
    // (DestroyUnderTest), then tears the parts down.
    void TearDown() override
    {
        for (const std::shared_ptr<VCallGate>& gate : Gates)
            gate->Release();
        Release = true;
        DestroyUnderTest();
        VViewModelFixture::TearDown();
    }

    virtual void DestroyUnderTest() = 0;

    // Holds the first call of that name; the gate opens at the latest at the end of the test.
    std::shared_ptr<VCallGate> HoldFirst(std::string_view name)
    {
        auto gate = std::make_shared<VCallGate>();
        Gates.push_back(gate);
        SetDbHook(
            [gate, name = std::string(name)](std::string_view call)
            {
                if (call == name && gate->First.exchange(false))
                {
                    gate->Entered.count_down();
                    gate->Open.wait();
                }
            });
        return gate;
    }

    // A thread that opens the gate once the token is cancelled (or after half a minute, so that a
    // test of a cancel that never comes fails rather than hangs). Join it.
    static std::thread OpenWhenCancelled(std::shared_ptr<VCallGate> gate, VCancellationToken token)
    {
        return std::thread(
            [gate = std::move(gate), token]
            {
                const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                while (!token.IsCancellationRequested() && std::chrono::steady_clock::now() < limit)
                    std::this_thread::yield();
                gate->Release();
            });
    }

    // Waits for the view model's operations and delivers their outcomes, until none is outstanding
    // (an outcome may start another operation).
    void SettleLocations(VLocationSettingsViewModel& model)
    {
        VThreadPool* pool = GetNormalThreadPool();
        for (int round = 0; round < 100; ++round)
        {
            pool->WaitForGroup(model.Worker.GroupId);
            Ui.RunPendingTasks();
            if (!model.IsBusy() && pool->IsGroupIdle(model.Worker.GroupId))
                return;
        }
        ADD_FAILURE() << "the Locations view model's operations never settled";
    }

    // A location stored directly, with the time of a completed scan or none.
    VDBLocation StoreLocation(const std::string& name, std::optional<VDateTime> lastScannedOn)
    {
        VDBLocation location;
        location.Path = Folder(name) + L"/";
        location.IsAvailable = true;
        location.LastScannedOn = lastScannedOn;
        location.LocationID = Db->AddLocation(location).LocationID;
        EXPECT_TRUE(location.LocationID.has_value());
        return location;
    }

    std::vector<std::shared_ptr<VCallGate>> Gates;
};

} // namespace Ostrolux::Test
