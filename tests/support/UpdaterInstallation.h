#pragma once

// A fake installation of the maker's products for the updater's tests, in a temporary folder:
//
//     <root>/updater/          the updater's folder, with a fake "Varnolt.exe"
//     <root>/config/           a configuration folder: a child started with XDG_CONFIG_HOME set to it
//                              finds its registry store in RegistryFolder()
//
// The fake Varnolt is a shell script. Asked with "/stdout" and a folder, it prints the file
// "varnolt-output.txt" of that folder (SetVersions writes it) and ends with 0; without that file it
// fails. It logs every folder it was asked about (VarnoltCalls).

#include "tests/support/TempFolder.h"

#include <string>
#include <string_view>
#include <vector>

namespace Ostrolux::Test
{

class VFakeUpdaterInstallation
{
public:
    // Creates the folders and the fake Varnolt.
    VFakeUpdaterInstallation();

    const std::string& Root() const { return Folder.Path(); }
    std::string UpdaterFolder() const;
    std::string ConfigFolder() const;
    // "<config>/Quorvane Software/registry", where a child finds the store.
    std::string RegistryFolder() const;
    std::string VarnoltPath() const;

    // What Varnolt prints for the folder (created when missing).
    void SetVersions(const std::string& folder, std::string_view output) const;
    // Creates the file (and its folders) with the bytes; returns its path.
    std::string MakeFile(const std::string& path, std::string_view bytes = {}) const;
    // Copies a program into the updater's folder under its own file name; returns the copy's path.
    std::string CopyIntoUpdaterFolder(const std::string& program) const;
    void RemoveVarnolt() const;

    // The folders Varnolt was asked about, in order.
    std::vector<std::string> VarnoltCalls() const;

private:
    VTempFolder Folder;
};

} // namespace Ostrolux::Test
