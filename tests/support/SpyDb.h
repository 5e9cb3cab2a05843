#pragma once

// A catalogue spy: forwards every call to a real catalogue (one in a temporary folder, as a rule),
// counts the calls by name, records what a scan does, and lets a test fail or hold any call.
//
//     auto spy = std::make_shared<VSpyDb>(real);
//     std::latch entered(1), release(1);
//     spy->SetHook([&](std::string_view call)
//                  {
//                      if (call == "QueryDataFiles") { entered.count_down(); release.wait(); }
//                      if (call == "GetLocations") throw DbError("disk I/O error");
//                  });
//
// Every operation is safe on any thread, like the catalogue's own.

#include "catalogue/DbError.h"
#include "catalogue/OstroluxDb.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Ostrolux::Test
{

class VSpyDb : public IOstroluxDb
{
public:
    // Called with the operation's name ("QueryDataFiles") on the calling thread before the call is
    // forwarded: it may throw to fail the call, or wait to hold it.
    using VHook = std::function<void(std::string_view call)>;

    explicit VSpyDb(std::shared_ptr<IOstroluxDb> inner) : Inner(std::move(inner)) {}

    void SetHook(VHook hook)
    {
        std::lock_guard lock(Mutex);
        Hook = std::move(hook);
    }

    // How often the operation was called (counted before the hook runs).
    int CallCount(std::string_view call)
    {
        std::lock_guard lock(Mutex);
        const auto it = Calls.find(std::string(call));
        return it == Calls.end() ? 0 : it->second;
    }

    void Open() override
    {
        Before("Open");
        Inner->Open();
    }
    bool IsOpen() override
    {
        Before("IsOpen");
        return Inner->IsOpen();
    }
    uint32_t GetDatabaseVersion() override
    {
        Before("GetDatabaseVersion");
        return Inner->GetDatabaseVersion();
    }
    void SetLastUpdated(const VDateTime& time) override
    {
        Before("SetLastUpdated");
        Inner->SetLastUpdated(time);
    }
    std::vector<VDBDataType> GetDataTypes() override
    {
        Before("GetDataTypes");
        return Inner->GetDataTypes();
    }
    void AddDataTypes(const std::vector<VDBDataType>& types) override
    {
        Before("AddDataTypes");
        Inner->AddDataTypes(types);
    }
    void AddCalibrations(const std::vector<VDBCalibration>& c) override
    {
        Before("AddCalibrations");
        Inner->AddCalibrations(c);
    }
    std::vector<VDBCalibration> GetCalibrations() override
    {
        Before("GetCalibrations");
        return Inner->GetCalibrations();
    }
    std::vector<VDBCalibration> GetCalibrationsWithoutStartEndFrequency() override
    {
        Before("GetCalibrationsWithoutStartEndFrequency");
        return Inner->GetCalibrationsWithoutStartEndFrequency();
    }
    std::vector<VDBCalValue> GetCalValues() override
    {
        Before("GetCalValues");
        return Inner->GetCalValues();
    }
    VAddLocationResult AddLocation(const VDBLocation& location) override
    {
        Before("AddLocation");
        return Inner->AddLocation(location);
    }
    void DeleteLocations(const std::vector<int64_t>& ids) override
    {
        Before("DeleteLocations");
        Inner->DeleteLocations(ids);
    }
    std::vector<VDBLocation> GetLocations() override
    {
        Before("GetLocations");
        return Inner->GetLocations();
    }
    void SetLocationAvailable(int64_t locationId, bool isAvailable) override
    {
        Before("SetLocationAvailable");
        Record([&] { AvailabilityCalls.emplace_back(locationId, isAvailable); });
        Inner->SetLocationAvailable(locationId, isAvailable);
    }
    int64_t AddOrUpdateDataFile(const VDBDataFile& file) override
    {
        Before("AddOrUpdateDataFile");
        return Inner->AddOrUpdateDataFile(file);
    }
    std::vector<int64_t> AddOrUpdateDataFiles(const std::vector<VDBDataFile>& files) override
    {
        Before("AddOrUpdateDataFiles");
        Record([&] { StoreBatchSizes.push_back(files.size()); });
        return Inner->AddOrUpdateDataFiles(files);
    }
    std::optional<std::pair<int64_t, std::wstring>> FindDataFile(const std::wstring& fileName,
                                                                 const std::wstring& folder) override
    {
        Before("FindDataFile");
        return Inner->FindDataFile(fileName, folder);
    }
    std::optional<int64_t> FindUnchangedDataFile(const std::wstring& fileName, const std::wstring& folder,
                                                 const VDateTime& lastModified, int64_t fileSize) override
    {
        Before("FindUnchangedDataFile");
        if (!FailFindUnchangedFor.empty() && fileName == FailFindUnchangedFor)
            throw DbError("disk I/O error");
        return Inner->FindUnchangedDataFile(fileName, folder, lastModified, fileSize);
    }
    std::vector<VFileLookup> LookUpDataFiles(const std::vector<VFileIdentity>& files) override
    {
        Before("LookUpDataFiles");
        for (const VFileIdentity& file : files)
            if (!FailFindUnchangedFor.empty() && file.FileName == FailFindUnchangedFor)
                throw DbError("disk I/O error");
        return Inner->LookUpDataFiles(files);
    }
    void MarkDataFilesSeen(const std::vector<int64_t>& ids, int64_t locationId,
                           const std::wstring& scanId) override
    {
        Before("MarkDataFilesSeen");
        Record([&] { SeenBatchSizes.push_back(ids.size()); });
        Inner->MarkDataFilesSeen(ids, locationId, scanId);
    }
    bool RemoveDataFilesNotSeen(int64_t locationId, const std::wstring& scanId) override
    {
        Before("RemoveDataFilesNotSeen");
        Record([&] { ++RemoveCalls; });
        return Inner->RemoveDataFilesNotSeen(locationId, scanId);
    }
    VDataFileQueryResult QueryDataFiles(const VDataFileQuery& query) override
    {
        Before("QueryDataFiles");
        return Inner->QueryDataFiles(query);
    }
    int64_t CountDataFiles() override
    {
        Before("CountDataFiles");
        return Inner->CountDataFiles();
    }
    void UpdateStatistics(const VCancellationToken& cancel = VCancellationToken()) override
    {
        Record(
            [&]
            {
                ++StatisticsCalls;
                StatisticsCancel = cancel;
            });
        Before("UpdateStatistics");
        Inner->UpdateStatistics(cancel);
        ++StatisticsEnded;
        StatisticsEnded.notify_all();
    }
    bool DeleteUnusedCalValues(const VCancellationToken& cancel = VCancellationToken()) override
    {
        Record([&] { CalValuesCancel = cancel; });
        Before("DeleteUnusedCalValues");
        return Inner->DeleteUnusedCalValues(cancel);
    }
    IEvent<VDbStatusChangedNotification>& StatusChangedEvent() override
    {
        return Inner->StatusChangedEvent();
    }

    // Set before a scan; read after it. The lookups of the file with this name fail, and so do the
    // lookups of several files that include it.
    std::wstring FailFindUnchangedFor;
    std::vector<size_t> SeenBatchSizes;
    std::vector<size_t> StoreBatchSizes;
    std::vector<std::pair<int64_t, bool>> AvailabilityCalls;
    int RemoveCalls = 0;
    int StatisticsCalls = 0;
    // The cancellation of the last UpdateStatistics call (a hook may wait for it), and how many
    // calls have returned.
    VCancellationToken StatisticsCancellation()
    {
        std::lock_guard lock(Mutex);
        return StatisticsCancel;
    }
    std::atomic<int> StatisticsEnded{0};
    // The cancellation of the last DeleteUnusedCalValues call.
    VCancellationToken CalValuesCancellation()
    {
        std::lock_guard lock(Mutex);
        return CalValuesCancel;
    }

    void ClearRecords()
    {
        Record(
            [&]
            {
                SeenBatchSizes.clear();
                StoreBatchSizes.clear();
                AvailabilityCalls.clear();
                RemoveCalls = 0;
                StatisticsCalls = 0;
            });
    }

private:
    template <typename F> void Record(F f)
    {
        std::lock_guard lock(Mutex);
        f();
    }

    // Counts the call, then runs the hook outside the lock (it may block).
    void Before(const char* call)
    {
        VHook hook;
        {
            std::lock_guard lock(Mutex);
            ++Calls[call];
            hook = Hook;
        }
        if (hook)
            hook(call);
    }

    std::shared_ptr<IOstroluxDb> Inner;
    std::mutex Mutex;
    VHook Hook;
    std::map<std::string, int, std::less<>> Calls;
    VCancellationToken StatisticsCancel;
    VCancellationToken CalValuesCancel;
};

} // namespace Ostrolux::Test
