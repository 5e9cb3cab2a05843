#pragma once

// ZIP archives for the updater's tests, written with libzip (which the updater links): entries with
// any name (hostile ones included), their data, and optionally a Unix mode in the external
// attributes (a link is S_IFLNK with its target as data).
//
//     const std::string zip = MakeZip({{"sub/deep/b.txt", "bee"}, {"tool", "#!/bin/sh", 0100755}});

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>
#include <zip.h>

namespace Ostrolux::Test
{

struct VZipFixtureEntry
{
    std::string Name;
    std::string Data;
    // The Unix mode (type and permission bits) stored for the entry; 0 stores none.
    uint32_t UnixMode = 0;
};

// The bytes of an archive of the entries, in order; a name ending with '/' is a folder entry.
// Empty when libzip refuses to write it.
inline std::string MakeZip(const std::vector<VZipFixtureEntry>& entries)
{
    const char* folder = std::getenv("TMPDIR");
    std::string path =
        std::string(folder != nullptr && folder[0] == '/' ? folder : "/tmp") + "/zipfixtureXXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0)
        return std::string();
    close(fd);
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    bool ok = archive != nullptr;
    for (const VZipFixtureEntry& entry : entries)
    {
        if (!ok)
            break;
        zip_int64_t index = -1;
        if (!entry.Name.empty() && entry.Name.back() == '/')
            index = zip_dir_add(archive, entry.Name.c_str(), ZIP_FL_ENC_UTF_8);
        else
        {
            // libzip reads the data when the archive is closed: it keeps (and frees) its own copy.
            zip_source_t* source = nullptr;
            if (entry.Data.empty())
                source = zip_source_buffer(archive, nullptr, 0, 0);
            else
            {
                void* copy = std::malloc(entry.Data.size());
                std::copy(entry.Data.begin(), entry.Data.end(), static_cast<char*>(copy));
                source = zip_source_buffer(archive, copy, entry.Data.size(), 1);
            }
            index =
                source == nullptr ? -1 : zip_file_add(archive, entry.Name.c_str(), source, ZIP_FL_ENC_UTF_8);
            if (index < 0 && source != nullptr)
                zip_source_free(source);
        }
        ok = index >= 0;
        if (ok && entry.UnixMode != 0)
            ok = zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0,
                                                  ZIP_OPSYS_UNIX, entry.UnixMode << 16) == 0;
    }
    if (archive != nullptr)
    {
        if (ok)
            ok = zip_close(archive) == 0;
        else
            zip_discard(archive);
    }
    std::string bytes;
    if (ok)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        bytes = content.str();
    }
    std::remove(path.c_str());
    return bytes;
}

} // namespace Ostrolux::Test
