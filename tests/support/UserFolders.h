#pragma once

// A user of its own for a test: a temporary home folder with the XDG folders below it (data, config,
// cache and a runtime folder of mode 0700), set in the environment of the test process for the
// lifetime of the object, and the registry store pointed at the config folder, where the programs
// look for it. A child program started with EnvironmentChanges() sees the same user. Put back on the
// way out.
//
//     Ostrolux::Test::VTestUserFolders user;
//     VApplicationContext context;              // its catalogue and logs land below user.DataHome()

#include "tests/support/ScopedVariable.h"
#include "tests/support/TempFolder.h"

#include <memory>
#include <string>
#include <vector>

namespace Ostrolux::Test
{

class VTestUserFolders
{
public:
    VTestUserFolders();
    ~VTestUserFolders();
    VTestUserFolders(const VTestUserFolders&) = delete;
    VTestUserFolders& operator=(const VTestUserFolders&) = delete;

    const std::string& Home() const { return Temp.Path(); }
    // ${XDG_DATA_HOME}, ${XDG_CONFIG_HOME}, ${XDG_RUNTIME_DIR}.
    std::string DataHome() const { return Temp.PathOf("data"); }
    std::string ConfigHome() const { return Temp.PathOf("config"); }
    std::string RuntimeFolder() const { return Temp.PathOf("runtime"); }
    // The registry store's folder: ${XDG_CONFIG_HOME}/Quorvane Software/registry.
    std::string RegistryFolder() const { return ConfigHome() + "/Quorvane Software/registry"; }
    // The variables as they are set here, as "NAME=value" changes for a child program.
    std::vector<std::string> EnvironmentChanges() const;

private:
    struct VVariable
    {
        const char* Name;
        std::string Value;
    };
    std::vector<VVariable> Variables() const;

    VTempFolder Temp;
    std::vector<std::unique_ptr<VScopedVariable>> Set;
};

} // namespace Ostrolux::Test
