/*
 * Process-wide state lives in function-local statics created on first use: the server settings,
 * the starter that RunProgram calls, the path and folder overrides, and whether the help file is
 * loaded. The server settings are read from the registry at the first request and cached until
 * ForgetServerAddress clears them. Programs are started or run captured with UTF-8 arguments whose
 * first is the file itself. The program path comes from /proc/self/exe unless a test set an
 * override.
 */
#include "updater/Utilities.h"

#include "foundation/system/RegKey.h"
#include "foundation/text/Encoding.h"
#include "platform/ProgramRun.h"
#include "toolkit/dialogs/MessageBoxFlags.h"
#include "toolkit/help/HtmlHelp.h"
#include "updater/MessageBoxes.h"
#include "updater/Strings.h"

#include <filesystem>
#include <system_error>
#include <utility>

const wchar_t DefaultServerAddress[] = L"https://update.quorvane.example/";
const wchar_t UpdaterRegistryKey[] = L"Software\\Quorvane Software\\Kestrune\\";

namespace
{

struct VServerSettings
{
    // An empty Address marks settings not yet read; CustomServer means nothing until they are.
    std::wstring Address; // empty until read
    bool CustomServer = false;
};

VServerSettings& ServerSettings()
{
    static VServerSettings settings;
    return settings;
}

VProgramStarter& InstalledStarter()
{
    static VProgramStarter starter;
    return starter;
}

std::wstring& ProgramFolderOverride()
{
    static std::wstring folder;
    return folder;
}

std::wstring& ProgramPathOverride()
{
    static std::wstring path;
    return path;
}

bool& HelpLoaded()
{
    static bool loaded = false;
    return loaded;
}

// argv[0] is the file itself, followed by each argument, all converted to UTF-8.
std::vector<std::string> Utf8Arguments(const std::wstring& file, const std::vector<std::wstring>& arguments)
{
    std::vector<std::string> argv{Ostrolux::WideToUtf8(file)};
    for (const std::wstring& argument : arguments)
        argv.push_back(Ostrolux::WideToUtf8(argument));
    return argv;
}

} // namespace

std::wstring GetServerAddress()
{
    VServerSettings& settings = ServerSettings();
    if (!settings.Address.empty())
        return settings.Address;
    const Ostrolux::VRegKey key(Ostrolux::HKEY_CURRENT_USER, UpdaterRegistryKey,
                                Ostrolux::VRegKey::ModeOpenReadOnly);
    // A zero Key means the key could not be opened: the default address is used and CustomServer
    // stays false.
    if (key.Key != 0)
    {
        bool custom = false;
        settings.CustomServer = key.Read(L"UseCustomServer", custom, false) && custom;
        std::wstring server;
        // With a custom server but an unreadable or empty "Server" the default is used, yet
        // CustomServer stays true.
        if (settings.CustomServer && key.Read(L"Server", server, std::wstring()) && !server.empty())
            return settings.Address = server;
    }
    return settings.Address = DefaultServerAddress;
}

bool UsesCustomServer()
{
    if (ServerSettings().Address.empty())
        GetServerAddress();
    return ServerSettings().CustomServer;
}

void ForgetServerAddress()
{
    ServerSettings() = VServerSettings();
}

// Blanks are characters 1 through ' ', and a zero character counts as ordinary. Example: a "b c"d
// gives a and b cd. An unclosed quote runs to the end.
std::vector<std::wstring> SplitCommandLine(const std::wstring& commandLine)
{
    std::vector<std::wstring> arguments;
    size_t i = 0;
    const size_t n = commandLine.size();
    for (;;)
    {
        while (i < n && commandLine[i] >= 1 && commandLine[i] <= L' ')
            ++i;
        if (i >= n)
            return arguments;
        std::wstring argument;
        bool quoted = false;
        for (; i < n && (quoted || commandLine[i] < 1 || commandLine[i] > L' '); ++i)
        {
            if (commandLine[i] == L'"')
                quoted = !quoted;
            else
                argument += commandLine[i];
        }
        arguments.push_back(std::move(argument));
    }
}

VProgramStarter SetProgramStarter(VProgramStarter starter)
{
    return std::exchange(InstalledStarter(), std::move(starter));
}

bool StartProgramWithUserRights(const std::wstring& file, const std::vector<std::wstring>& arguments,
                                bool /*elevate*/)
{
    // elevate plays no part; a result of 0 from Platform::StartProgram counts as started.
    return Platform::StartProgram(Ostrolux::WideToUtf8(file), Utf8Arguments(file, arguments)) == 0;
}

bool RunProgram(const std::wstring& file, const std::wstring& parameters, bool elevate,
                bool /*waitForInputIdle*/)
{
    const std::vector<std::wstring> arguments = SplitCommandLine(parameters);
    // An empty std::function tests false, so then the built-in starter runs.
    if (const VProgramStarter& starter = InstalledStarter())
        return starter(file, arguments, elevate);
    return StartProgramWithUserRights(file, arguments, elevate);
}

bool RunAndCaptureOutput(const std::wstring& exePath, const std::wstring& arguments, std::wstring& output)
{
    return RunAndCaptureOutput(exePath, SplitCommandLine(arguments), output);
}

bool RunAndCaptureOutput(const std::wstring& exePath, const std::vector<std::wstring>& arguments,
                         std::wstring& output)
{
    output.clear();
    Platform::VCaptureOptions options;
    options.TimeLimitMs = CaptureTimeLimitMs;
    options.OutputLimit = CaptureOutputLimit;
    options.CaptureErrors = true;
    const Platform::VCapturedRun run = Platform::RunProgramCaptured(
        Ostrolux::WideToUtf8(exePath), Utf8Arguments(exePath, arguments), options);
    // A start failure or a timeout returns false, and output stays empty from the clear above.
    if (run.StartError != 0 || run.TimedOut)
        return false;
    const std::string& printed = run.ExitStatus == 0 ? run.Output : run.ErrorOutput;
    output = AnsiToWide(printed.substr(0, printed.find('\0')));
    return run.ExitStatus == 0;
}

std::wstring GetProgramPath()
{
    if (!ProgramPathOverride().empty())
        return ProgramPathOverride();
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::wstring() : Ostrolux::Utf8ToWide(program.string());
}

std::wstring GetProgramFolder()
{
    if (!ProgramFolderOverride().empty())
        return ProgramFolderOverride();
    const std::wstring path = GetProgramPath();
    // The folder is everything before the last '/'. Example: /opt/k/updater gives /opt/k; without
    // a slash the path itself comes back.
    const size_t slash = path.rfind(L'/');
    return slash == std::wstring::npos ? path : path.substr(0, slash);
}

void SetProgramFolder(const std::wstring& folder)
{
    ProgramFolderOverride() = folder;
}

void SetProgramPath(const std::wstring& path)
{
    ProgramPathOverride() = path;
}

bool ShowHelp(const std::wstring& topic, const std::wstring& helpFile)
{
    // The loader only remembers the file; showing a topic tests that the file exists and names it in
    // the error text when it does not.
    if (!HelpLoaded())
        HelpLoaded() = Ostrolux::LoadHtmlHelp(nullptr, helpFile.c_str(), L"Kestrune");
    if (HelpLoaded() && Ostrolux::ShowHtmlHelpTopic(topic.c_str()))
        return true;
    ShowTextBox(Ostrolux::GetHtmlHelpErrorText(), Ostrolux::MB_ICONWARNING,
                L"Quorvane Software Updater Help");
    return false;
}
