/*
 * Makes a uniquely named folder under TMPDIR (or /tmp when it is unset or empty) with mkdtemp,
 * deletes it and all its contents on destruction, and writes or reads whole files in it by name.
 */
#include "tests/support/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace Ostrolux::Test
{

VTempFolder::VTempFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/ostrolux-test-XXXXXX";
    // mkdtemp replaces the trailing XXXXXX in place, so it needs a writable, null-terminated copy
    // of the pattern.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    Folder = buffer.data();
}

VTempFolder::~VTempFolder()
{
    // The error_code overload keeps remove_all from throwing out of the destructor; a folder that
    // cannot be removed stays behind.
    std::error_code ignored;
    std::filesystem::remove_all(Folder, ignored);
}

std::string VTempFolder::PathOf(std::string_view name) const
{
    return Folder + "/" + std::string(name);
}

std::wstring VTempFolder::WidePathOf(std::string_view name) const
{
    // Test names are ASCII.
    const std::string path = PathOf(name);
    // Each byte becomes one wide character, so only ASCII paths come out right.
    return std::wstring(path.begin(), path.end());
}

std::wstring VTempFolder::WriteFile(std::string_view name, std::string_view bytes) const
{
    std::ofstream out(PathOf(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Checked after the write, so a failed open and a failed write both throw.
    if (!out)
        throw std::runtime_error("cannot write test file");
    return WidePathOf(name);
}

std::string VTempFolder::ReadFile(std::string_view name) const
{
    std::ifstream in(PathOf(name), std::ios::binary);
    // A missing file gives an empty string, because a stream that failed to open yields no
    // characters.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace Ostrolux::Test
