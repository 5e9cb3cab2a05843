/*
 * Builds the fake installation in a temporary folder: the updater and registry folders, plus a
 * shell script at the Varnolt path. The script checks its arguments, appends the asked folder to
 * varnolt-calls.txt and prints that folder's varnolt-output.txt. SetVersions writes that output
 * through MakeFile, and VarnoltCalls reads the log back line by line.
 */
#include "tests/support/UpdaterInstallation.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace Ostrolux::Test
{

VFakeUpdaterInstallation::VFakeUpdaterInstallation()
{
    std::filesystem::create_directories(UpdaterFolder());
    std::filesystem::create_directories(RegistryFolder());
    // The script exits with 3 unless called with exactly "/stdout" and one folder. With exec, its
    // exit status is cat's, which fails when that folder has no varnolt-output.txt. The log path
    // is embedded in single quotes.
    const std::string script = "#!/bin/sh\n"
                               "[ \"$1\" = /stdout ] && [ $# -eq 2 ] || exit 3\n"
                               "printf '%s\\n' \"$2\" >> '" +
                               Folder.PathOf("varnolt-calls.txt") +
                               "'\n"
                               "exec cat -- \"$2/varnolt-output.txt\"\n";
    MakeFile(VarnoltPath(), script);
    // owner_all replaces the file's mode with read, write and execute for the owner, which the
    // script needs to run.
    std::filesystem::permissions(VarnoltPath(), std::filesystem::perms::owner_all);
}

std::string VFakeUpdaterInstallation::UpdaterFolder() const
{
    return Folder.PathOf("updater");
}

std::string VFakeUpdaterInstallation::ConfigFolder() const
{
    return Folder.PathOf("config");
}

std::string VFakeUpdaterInstallation::RegistryFolder() const
{
    return ConfigFolder() + "/Quorvane Software/registry";
}

std::string VFakeUpdaterInstallation::VarnoltPath() const
{
    return UpdaterFolder() + "/Varnolt.exe";
}

void VFakeUpdaterInstallation::SetVersions(const std::string& folder, std::string_view output) const
{
    MakeFile(folder + "/varnolt-output.txt", output);
}

std::string VFakeUpdaterInstallation::MakeFile(const std::string& path, std::string_view bytes) const
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Checks the stream after the write and throws, so a test fails at the write rather than
    // later.
    if (!out)
        throw std::runtime_error("cannot write " + path);
    return path;
}

std::string VFakeUpdaterInstallation::CopyIntoUpdaterFolder(const std::string& program) const
{
    const std::string copy = UpdaterFolder() + "/" + std::filesystem::path(program).filename().string();
    // overwrite_existing lets the same program be copied in more than once.
    std::filesystem::copy_file(program, copy, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
    return copy;
}

void VFakeUpdaterInstallation::RemoveVarnolt() const
{
    std::filesystem::remove(VarnoltPath());
}

std::vector<std::string> VFakeUpdaterInstallation::VarnoltCalls() const
{
    std::vector<std::string> calls;
    std::ifstream log(Folder.PathOf("varnolt-calls.txt"));
    for (std::string line; std::getline(log, line);)
        calls.push_back(line);
    return calls;
}

} // namespace Ostrolux::Test
