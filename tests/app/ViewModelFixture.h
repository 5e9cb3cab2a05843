#pragma once

// The main view model over real parts: a catalogue in a temporary folder behind the spy, the real
// crawler with the test readers (a 'W' record holds the scan until the test releases or cancels
// it), a synchronisation context that the test drains itself, and recorded message boxes.

#include "app/MainFormViewModel.h"
#include "foundation/threads/SynchronizationContext.h"
#include "tests/crawler/CrawlerFixture.h"
#include "tests/support/qt/MessageBoxRecorder.h"

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace Ostrolux::Test
{

class VViewModelFixture : public VCrawlerFixture
{
public:
    void SetUp() override
    {
        VCrawlerFixture::SetUp();
        SetDbHook(nullptr);
        // A clock that stands still: each location task passes its first progress notification only.
        Crawler =
            std::make_shared<VDatafileCrawler>(Db, Registry, [] { return int64_t{16'000'000'000'000'000}; });
        Model = std::make_unique<TMainFormViewModel>(Db, Crawler);
        Model->BusyChangedEvent.Subscribe(
            [this] { Events.push_back(Model->IsQueryRunning ? "busy on" : "busy off"); });
        Model->DataFilesChangedEvent.Subscribe(
            [this](const VDataFilesChanged& change)
            { Events.push_back(change == VDataFilesChanged::Updated ? "updated" : "cleared"); });
        // A reader at a 'W' record waits until the test releases it or the scan is cancelled.
        VTestReader::OnWait() = [this](const VEchoDataFile& reader)
        {
            Held = true;
            Held.notify_all();
            while (!Release && !reader.IsCancelled())
                std::this_thread::yield();
        };
    }

    void TearDown() override
    {
        Release = true;
        Model.reset();
        Crawler.reset();
        VCrawlerFixture::TearDown();
    }

    // Installs the spy's hook; the fixture's own bookkeeping of scan ends stays in front of it.
    void SetDbHook(VSpyDb::VHook hook)
    {
        Db->SetHook(
            [this, hook = std::move(hook)](std::string_view call)
            {
                if (call == "UpdateStatistics") // the last step of every scan
                {
                    ++ScanEnds;
                    ScanEnds.notify_all();
                }
                if (hook)
                    hook(call);
            });
    }

    // Fails every call of that name with a DbError.
    void FailCall(std::string_view name)
    {
        SetDbHook(
            [name = std::string(name)](std::string_view call)
            {
                if (call == name)
                    throw DbError("disk I/O error");
            });
    }

    // Waits until a reader holds the scan at a 'W' record.
    void WaitUntilHeld() { Held.wait(false); }

    // Waits until the scan has sent its last notification, ends its thread and delivers everything.
    void FinishScan(int endsBefore)
    {
        for (int ends = ScanEnds; ends <= endsBefore; ends = ScanEnds)
            ScanEnds.wait(ends);
        Crawler->CancelScan(); // the scan has ended: joins its thread, interrupting the statistics step
        Settle();
    }

    // Waits for the view model's requests and delivers their outcomes, until none is outstanding.
    void Settle()
    {
        for (int round = 0; round < 100; ++round)
        {
            for (const VFormWorker* worker :
                 {&Model->QueryWorker, &Model->StatusWorker, &Model->CalValuesWorker})
                GetNormalThreadPool()->WaitForGroup(worker->GroupId);
            Ui.RunPendingTasks();
            if (!Model->IsQueryRunning && !Model->IsStatusRequestRunning && !Model->IsCalValuesRequestRunning)
                return;
        }
        ADD_FAILURE() << "the view model's requests never settled";
    }

    // A location of that name whose folder holds a file of the given bytes.
    VDBLocation LocationWithFile(const std::string& location, const std::string& file,
                                 const std::string& bytes)
    {
        const VDBLocation added = AddLocation(location);
        Write(location + "/" + file, bytes);
        return added;
    }

    // Stores a data file of the test type in the location directly, with these calibration values.
    void StoreFile(const VDBLocation& location, const std::wstring& name,
                   const std::vector<VCalValue>& values)
    {
        VDBDataFile file;
        file.LocationID = *location.LocationID;
        file.FileName = name;
        file.FileLocation = location.Path;
        file.DataTypeID = TestType;
        file.Calibrations = values;
        Db->AddOrUpdateDataFile(file);
    }

    TVclSynchronizationContext Ui{nullptr};
    VMessageBoxRecorder Boxes{IDOK};
    std::shared_ptr<VDatafileCrawler> Crawler;
    std::unique_ptr<TMainFormViewModel> Model;
    std::vector<std::string> Events;
    std::atomic<bool> Held{false};
    std::atomic<bool> Release{false};
    std::atomic<int> ScanEnds{0};
};

} // namespace Ostrolux::Test
