/*
 * Builds the test log: a VLog writing into a temporary folder, whose clock returns the atomic tick
 * count the test sets and counts every read. Finish destroys the log before reading its day file.
 */
#include "tests/support/LogCapture.h"

#include "foundation/text/Encoding.h"
#include "foundation/text/UserLocale.h"

#include <sys/stat.h>

namespace Ostrolux::Test
{

VDateTime LogCaptureTime()
{
    return VDateTime(2024, 1, 31, 14, 5, 9, 0);
}

VLogCapture::VLogCapture(uint64_t keepCount) : Ticks(LogCaptureTime().Ticks())
{
    // The short date picture is fixed so that stamps do not depend on the machine's locale.
    VUserLocale locale = MakeCUserLocale();
    locale.ShortDatePicture = L"dd/MM/yyyy";
    SetUserLocale(locale);
    LogObject = std::make_unique<VLog>(Utf8ToWide(Temp.Path()), keepCount,
                                       [this]
                                       {
                                           ++Reads;
                                           return VDateTime(Ticks.load());
                                       });
}

VLogCapture::~VLogCapture() = default;

std::string VLogCapture::Finish()
{
    LogObject.reset();
    struct stat info
    {
    };
    // A missing file, or a name that is not a regular file, gives "" instead of a read failure.
    if (stat(Temp.PathOf("20240131.log").c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    return Temp.ReadFile("20240131.log");
}

size_t CountOccurrences(std::string_view text, std::string_view part)
{
    size_t count = 0;
    // The search resumes after the whole match, so overlaps are not counted: "aa" occurs once in
    // "aaa".
    for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

} // namespace Ostrolux::Test
