/*
 * Keeps the program's arguments and an optional set of installed roles in function-local statics,
 * reads the mode word from those arguments and starts the matching role. ParseCommandLine calls
 * ParseMode, then takes the installed roles (or DefaultUpdaterRoles when none were set) and runs
 * one of them. The silent check and the update list also get the version argument, which is found
 * by scanning the arguments again. SetProgramArguments has to come before parsing, because every
 * reader works on the stored list.
 */
#include "updater/CommandLine.h"

#include "toolkit/application/ApplicationMainForm.h"
#include "updater/SilentChecker.h"
#include "updater/Strings.h"
#include "updater/UpdateForm.h"
#include "updater/UpdateProgressForm.h"

#include <memory>
#include <optional>
#include <utility>

namespace
{

// Made on first use, so the list exists whatever order static initialisation runs in.
std::vector<std::wstring>& Arguments()
{
    static std::vector<std::wstring> arguments;
    return arguments;
}

// Empty until SetUpdaterRoles installs roles; while it is empty, readers fall back to
// DefaultUpdaterRoles.
std::optional<VUpdaterRoles>& InstalledRoles()
{
    static std::optional<VUpdaterRoles> roles;
    return roles;
}

// The argument without one leading "/".
std::wstring WithoutSwitchCharacter(const std::wstring& argument)
{
    return !argument.empty() && argument[0] == L'/' ? argument.substr(1) : argument;
}

} // namespace

void SetProgramArguments(std::vector<std::wstring> arguments)
{
    Arguments() = std::move(arguments);
}

const std::vector<std::wstring>& GetProgramArguments()
{
    return Arguments();
}

bool ParseMode(int& mode)
{
    static const std::pair<const wchar_t*, int> words[] = {
        {L"check", ModeCheck}, {L"check:silent", ModeSilentCheck}, {L"install", ModeInstall}};
    // With no mode word the list window is chosen. "check" counts only as a mode word here, since
    // ParseCommandLine's default branch treats it as the list too.
    mode = ModeUpdateList;
    for (const std::wstring& argument : Arguments())
    {
        const std::wstring text = WithoutSwitchCharacter(argument);
        for (const auto& [word, wordMode] : words)
        {
            if (!IsEqualNoCase(text, word))
                continue;
            // A second match refuses the line, whether it is the same word or another: "/check
            // install" gives false, with mode left at 1.
            if (mode != ModeUpdateList)
                return false;
            mode = wordMode;
        }
    }
    return true;
}

bool ParseCommandLine()
{
    int mode = ModeUpdateList;
    if (!ParseMode(mode))
        return false;
    // The roles are copied, so a role that calls SetUpdaterRoles while it runs does not change the
    // one being run.
    const VUpdaterRoles roles = InstalledRoles() ? *InstalledRoles() : DefaultUpdaterRoles();
    switch (mode)
    {
    case ModeInstall:
        if (roles.ShowInstallProgress)
            roles.ShowInstallProgress();
        break;
    case ModeSilentCheck:
        if (roles.RunSilentCheck)
            roles.RunSilentCheck(GetVersionArgument());
        break;
    default:
        if (roles.ShowUpdateList)
            roles.ShowUpdateList(ProductNameFromVersionArgument());
        break;
    }
    return true;
}

std::wstring GetVersionArgument()
{
    // Each argument is tested with its "/" removed. The first one that yields a product name wins,
    // and later ones are ignored.
    for (const std::wstring& argument : Arguments())
        if (const std::wstring text = WithoutSwitchCharacter(argument);
            !ProductNameFromVersionArgument(text).empty())
            return text;
    return std::wstring();
}

std::wstring ProductNameFromVersionArgument()
{
    return ProductNameFromVersionArgument(GetVersionArgument());
}

VUpdaterRoles DefaultUpdaterRoles()
{
    VUpdaterRoles roles;
    // Each window is the application's main window and goes when it closes, which ends the program.
    roles.ShowUpdateList = [](const std::wstring& productName)
    {
        auto* form = new TUpdateForm(nullptr);
        form->setAttribute(Qt::WA_DeleteOnClose);
        form->SetProductName(productName);
        Ostrolux::SetApplicationMainForm(form);
        form->show();
    };
    roles.ShowInstallProgress = []
    {
        auto* form = new TUpdateProgressForm(nullptr);
        form->setAttribute(Qt::WA_DeleteOnClose);
        Ostrolux::SetApplicationMainForm(form);
        form->show();
    };
    roles.RunSilentCheck = [](const std::wstring& versionArgument)
    {
        // The checker lives only for this call and is destroyed when RunSilentCheck returns.
        const auto checker = std::make_unique<VSilentChecker>(versionArgument);
        RunSilentCheck(*checker);
    };
    return roles;
}

VUpdaterRoles SetUpdaterRoles(VUpdaterRoles roles)
{
    // Before anything is installed this returns the defaults, so passing the result back restores
    // the same behaviour.
    VUpdaterRoles previous = InstalledRoles() ? *InstalledRoles() : DefaultUpdaterRoles();
    InstalledRoles() = std::move(roles);
    return previous;
}
