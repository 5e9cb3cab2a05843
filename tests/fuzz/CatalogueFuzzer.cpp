// Opening a catalogue file, keyed (OSTROLUX_FUZZ_KEYED) or not, followed by a count and a sorted
// query, as the program does at start-up.

#include "catalogue/OstroluxDb.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTargets.h"

#include <memory>

#ifndef OSTROLUX_FUZZ_KEYED
#define OSTROLUX_FUZZ_KEYED 0
#endif

namespace
{

volatile double Sink = 0;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Ostrolux;
    // A journal of the previous input must not be applied to this one.
    for (const char* companion : {"catalogue.db-wal", "catalogue.db-shm", "catalogue.db-journal"})
        Fuzz::RemoveInput(companion);
    const std::wstring path = Fuzz::WriteInput("catalogue.db", data, size);
    const std::wstring key = OSTROLUX_FUZZ_KEYED ? std::wstring(Fuzz::CatalogueKey) : std::wstring();
    const std::unique_ptr<IOstroluxDb> db(CreateSqliteDb(path, key));
    try
    {
        db->Open();
        double sum = static_cast<double>(db->CountDataFiles());
        VDataFileQuery query;
        query.SortColumn = 3;
        query.SortDescending = true;
        query.Limit = 100;
        const VDataFileQueryResult result = db->QueryDataFiles(query);
        sum += result.TotalCount + result.EmptyReason;
        for (const VDBDataFile& file : result.Rows)
            sum +=
                static_cast<double>(file.FileName.size() + file.GpsFixes.size() + file.Calibrations.size()) +
                file.MinLatitude.value_or(0) + static_cast<double>(file.PingCount);
        Sink = Sink + sum;
    }
    catch (const std::exception&)
    {
        // A file that is no catalogue, or a damaged one: the program reports it.
    }
    return 0;
}
