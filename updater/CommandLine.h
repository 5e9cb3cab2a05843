#pragma once

// The command line of Kestrune, which runs in one of three roles: the update list window (no mode
// word, or "check"), the silent check without any window ("check:silent") and the install process
// with its progress window ("install"). A mode word may start with one "/" and matches in any letter
// case; more than one mode word (the same one twice included) is refused. Other arguments are
// ignored, but for the version argument that the calling product passes ("OXVersion:" or
// "QvVersion:" followed by its version), which names the product and its installed version.

#include "updater/VersionArgument.h"

#include <functional>
#include <string>
#include <vector>

enum VUpdaterMode : int
{
    ModeUpdateList = 0,
    ModeCheck = 1,
    ModeSilentCheck = 2,
    ModeInstall = 3,
};

// The program's arguments after its name, in order; set once at start-up.
void SetProgramArguments(std::vector<std::wstring> arguments);
const std::vector<std::wstring>& GetProgramArguments();

// The mode the arguments choose; false for a command line with more than one mode word.
bool ParseMode(int& mode);

// Parses the arguments and starts the chosen role; false, with nothing started, for a command line
// with more than one mode word.
bool ParseCommandLine();

// The first argument that contains "QvVersion:" or "OXVersion:" (case-sensitive, anywhere in the
// argument), without its leading "/"; empty when none does.
std::wstring GetVersionArgument();
// The product named by GetVersionArgument() (updater/VersionArgument.h).
std::wstring ProductNameFromVersionArgument();

// What each role does. The update list window and the install window make themselves the
// application's main window (toolkit/application/ApplicationMainForm.h) and show; the silent check runs to
// its end. An empty role does nothing, and without a main window the program ends at once.
struct VUpdaterRoles
{
    // Modes 0 and 1, with the product named by the version argument (may be empty).
    std::function<void(const std::wstring& productName)> ShowUpdateList;
    // Mode 2, with the version argument (may be empty).
    std::function<void(const std::wstring& versionArgument)> RunSilentCheck;
    // Mode 3.
    std::function<void()> ShowInstallProgress;
};

// The roles of the program.
VUpdaterRoles DefaultUpdaterRoles();
// Installs the roles that ParseCommandLine starts and returns those before (tests record them).
VUpdaterRoles SetUpdaterRoles(VUpdaterRoles roles);
