// The command line: the mode words, the refusal of a second one, the version argument and the
// product it names, and the role each command line starts.
#include "updater/CommandLine.h"

#include "foundation/text/Encoding.h"
#include "updater/Version.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{

// Records one role start: which of the three installed callbacks ran and the string it was given.
// The defaulted equality lets a whole vector be compared by EXPECT_EQ.
struct VStarted
{
    std::wstring Role;
    std::wstring Argument;
    bool operator==(const VStarted&) const = default;
};

// Builds the failure message by appending each argument plus a space, then converting to UTF-8, so
// {L"/check", L"/install"} gives "/check /install ".
std::string Joined(const std::vector<std::wstring>& arguments)
{
    std::wstring line;
    for (const std::wstring& argument : arguments)
        line += argument + L" ";
    return Ostrolux::WideToUtf8(line);
}

TEST(UpdaterCommandLine, EachCommandLineStartsItsRoleOrNothing)
{
    std::vector<VStarted> started;
    // Installs three callbacks (list gets a product, silent gets a version, install gets nothing)
    // and keeps the roles it replaced, which are put back after the loop.
    const VUpdaterRoles previous = SetUpdaterRoles({[&](const std::wstring& product) {
                                                        started.push_back({L"list", product});
                                                    },
                                                    [&](const std::wstring& version) {
                                                        started.push_back({L"silent", version});
                                                    },
                                                    [&] {
                                                        started.push_back({L"install", L""});
                                                    }});
    struct VCase
    {
        std::vector<std::wstring> Arguments;
        bool Parsed;
        int Mode;
        std::vector<VStarted> Started;
    };
    // A mode word parses with or without one leading "/" and in any letter case, and
    // "/check:silent" is a mode of its own. "//check", "-check", "check " and no argument all give
    // ModeUpdateList. A second mode word makes both calls fail and start nothing, while mode still
    // holds the first word's mode. Among the version arguments, only the exact-case prefixes name
    // a product.
    const VCase cases[] = {
        {{}, true, ModeUpdateList, {{L"list", L""}}},
        {{L"/check"}, true, ModeCheck, {{L"list", L""}}},
        {{L"check"}, true, ModeCheck, {{L"list", L""}}},
        {{L"/CHECK"}, true, ModeCheck, {{L"list", L""}}},
        {{L"/check:silent"}, true, ModeSilentCheck, {{L"silent", L""}}},
        {{L"/Check:SILENT"}, true, ModeSilentCheck, {{L"silent", L""}}},
        {{L"/install"}, true, ModeInstall, {{L"install", L""}}},
        {{L"//check"}, true, ModeUpdateList, {{L"list", L""}}},
        {{L"-check"}, true, ModeUpdateList, {{L"list", L""}}},
        {{L"check "}, true, ModeUpdateList, {{L"list", L""}}},
        {{L"/check", L"/install"}, false, ModeCheck, {}},
        {{L"/check", L"/check"}, false, ModeCheck, {}},
        {{L"install", L"/check:silent"}, false, ModeInstall, {}},
        {{L"/check:silent", L"/OXVersion:9.1.2.3", L"/Beta:false"},
         true,
         ModeSilentCheck,
         {{L"silent", L"OXVersion:9.1.2.3"}}},
        {{L"/check", L"/OXVersion:9.1.2.3", L"/Beta:false"}, true, ModeCheck, {{L"list", L"Ostrolux"}}},
        {{L"/QvVersion:13.1.53.0"}, true, ModeUpdateList, {{L"list", L"Quorvane"}}},
        {{L"/check", L"xOXVersion:1QvVersion:2"}, true, ModeCheck, {{L"list", L"Quorvane"}}},
        {{L"/check", L"/oxversion:1.0"}, true, ModeCheck, {{L"list", L""}}},
    };
    for (const VCase& c : cases)
    {
        // Both ParseMode and ParseCommandLine read the list set here, so each case runs both calls
        // against the same arguments.
        SetProgramArguments(c.Arguments);
        // Reset for each case, so no value carries over from the previous case.
        int mode = -1;
        EXPECT_EQ(ParseMode(mode), c.Parsed) << Joined(c.Arguments);
        EXPECT_EQ(mode, c.Mode) << Joined(c.Arguments);
        // Cleared after ParseMode and before ParseCommandLine, so the comparison covers only what
        // ParseCommandLine starts. An empty Started means a refused command line starts no role.
        started.clear();
        EXPECT_EQ(ParseCommandLine(), c.Parsed) << Joined(c.Arguments);
        EXPECT_EQ(started, c.Started) << Joined(c.Arguments);
    }
    SetUpdaterRoles(previous);
    // Clears the arguments, so later tests do not inherit the last case's list.
    SetProgramArguments({});
}

TEST(UpdaterCommandLine, TheFirstVersionArgumentNamesTheProductAndItsVersion)
{
    struct VCase
    {
        std::vector<std::wstring> Arguments;
        std::wstring VersionArgument;
        std::wstring Product;
    };
    // The first matching argument wins, whatever follows it. Only one leading "/" is dropped, so
    // "//OXVersion:4" keeps its second one. An empty version still names Ostrolux, and with no
    // version argument both results are empty.
    const VCase cases[] = {
        {{L"/check:silent", L"/OXVersion:9.1.2.3", L"/Beta:false"}, L"OXVersion:9.1.2.3", L"Ostrolux"},
        {{L"/OXVersion:1.0", L"/QvVersion:2.0"}, L"OXVersion:1.0", L"Ostrolux"},
        {{L"/QvVersion:2.0", L"/OXVersion:1.0"}, L"QvVersion:2.0", L"Quorvane"},
        {{L"//OXVersion:4"}, L"/OXVersion:4", L"Ostrolux"},
        {{L"/OXVersion:"}, L"OXVersion:", L"Ostrolux"},
        {{L"/check", L"/Beta:false"}, L"", L""},
    };
    for (const VCase& c : cases)
    {
        SetProgramArguments(c.Arguments);
        EXPECT_EQ(GetVersionArgument(), c.VersionArgument) << Joined(c.Arguments);
        EXPECT_EQ(ProductNameFromVersionArgument(), c.Product) << Joined(c.Arguments);
    }
    // The version is the text after the first ":".
    SetProgramArguments({L"/check:silent", L"/OXVersion:9.1.2.3", L"/Beta:false"});
    const std::wstring argument = GetVersionArgument();
    const VVersion version(argument.substr(argument.find(L':') + 1));
    EXPECT_EQ(version.Components, (std::vector<int>{9, 1, 2, 3}));
    EXPECT_EQ(version.ReleaseType, ReleaseFinal);
    SetProgramArguments({});
}

} // namespace
