/*
 * Creates data, config, cache and runtime below a temporary home and sets HOME and the XDG
 * variables through scoped variables kept in Set. It then points the registry store at the config
 * folder. The destructor resets the registry folder first, then clears Set.
 */
#include "tests/support/UserFolders.h"

#include "platform/RegistryStore.h"

#include <filesystem>

namespace Ostrolux::Test
{

VTestUserFolders::VTestUserFolders()
{
    namespace fs = std::filesystem;
    for (const char* folder : {"data", "config", "cache", "runtime"})
        fs::create_directories(Temp.PathOf(folder));
    // replace sets the runtime folder's mode to exactly 0700.
    fs::permissions(RuntimeFolder(), fs::perms::owner_all, fs::perm_options::replace);
    for (const VVariable& variable : Variables())
        Set.push_back(std::make_unique<VScopedVariable>(variable.Name, variable.Value));
    Platform::SetRegistryFolder(RegistryFolder());
}

VTestUserFolders::~VTestUserFolders()
{
    Platform::SetRegistryFolder("");
    Set.clear();
}

std::vector<VTestUserFolders::VVariable> VTestUserFolders::Variables() const
{
    // The constructor and EnvironmentChanges both build from this one list, so a child program
    // gets the same values as this process.
    return {{"HOME", Home()},
            {"XDG_DATA_HOME", DataHome()},
            {"XDG_CONFIG_HOME", ConfigHome()},
            {"XDG_CACHE_HOME", Temp.PathOf("cache")},
            {"XDG_RUNTIME_DIR", RuntimeFolder()}};
}

std::vector<std::string> VTestUserFolders::EnvironmentChanges() const
{
    std::vector<std::string> changes;
    for (const VVariable& variable : Variables())
        changes.push_back(std::string(variable.Name) + "=" + variable.Value);
    return changes;
}

} // namespace Ostrolux::Test
