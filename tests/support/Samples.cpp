/*
 * Finds the folder of real recordings and resolves one file in it. The OSTROLUX_SAMPLES variable
 * is used when it names a directory, else shared/samples beside the source folder. At each step an
 * empty string means absent.
 */
#include "tests/support/Samples.h"

#include "tests/support/ChildProcess.h"

#include <cstdlib>
#include <sys/stat.h>

namespace Ostrolux::Test
{

static bool IsDirectory(const std::string& path)
{
    struct stat st
    {
    };
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string SamplesFolder()
{
    if (const char* env = std::getenv("OSTROLUX_SAMPLES"); env && IsDirectory(env))
        return env;
    std::string candidate = SourceFolder() + "/../shared/samples";
    return IsDirectory(candidate) ? candidate : std::string();
}

std::string SamplePath(const std::string& fileName)
{
    std::string folder = SamplesFolder();
    if (folder.empty())
        return {};
    std::string path = folder + "/" + fileName;
    struct stat st
    {
    };
    // Any existing entry passes, not only a regular file.
    return stat(path.c_str(), &st) == 0 ? path : std::string();
}

} // namespace Ostrolux::Test
