#pragma once

// What the bench programs share. Header-only: every .cpp in bench/ is a program of its own.

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>

namespace Ostrolux::Bench
{

// A fresh folder under ${TMPDIR:-/tmp} for a bench's files ("<prefix>-XXXXXX"), removed with
// everything in it when the object goes.
class VBenchFolder
{
public:
    explicit VBenchFolder(std::string_view prefix)
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern =
            std::string(base && *base ? base : "/tmp") + "/" + std::string(prefix) + "-XXXXXX";
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot create a temporary folder");
        Folder = pattern;
    }
    ~VBenchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(Folder, ignored);
    }
    VBenchFolder(const VBenchFolder&) = delete;
    VBenchFolder& operator=(const VBenchFolder&) = delete;

    const std::string& Path() const { return Folder; }
    std::string PathOf(std::string_view name) const { return Folder + "/" + std::string(name); }

private:
    std::string Folder;
};

} // namespace Ostrolux::Bench
