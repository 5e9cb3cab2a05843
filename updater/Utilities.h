#pragma once

// Small services that several parts of the updater share: the base address of the update server,
// starting another program, running a console program and capturing what it prints, the folder of
// the running program and a topic of the updater's help file. Process-wide state, UI thread only.

#include <functional>
#include <string>
#include <vector>

// The built-in base address of the update server; the request path is appended to it directly, so
// it ends with "/". Encrypted transport: an update answer names code to run.
extern const wchar_t DefaultServerAddress[];
// The per-user key of the updater's settings (below HKEY_CURRENT_USER).
extern const wchar_t UpdaterRegistryKey[];

// The base address of the update server: the text of "Server" when "UseCustomServer" holds 1 and
// "Server" is not empty (used exactly as stored, so it must end with "/"), else the default. Read once
// per process; later calls return the same address.
std::wstring GetServerAddress();
// Whether "UseCustomServer" held 1 (whatever "Server" held); reads the settings when
// GetServerAddress has not yet.
bool UsesCustomServer();

// Starts the program with the parameters (split into arguments as a command line is: blanks separate,
// double quotes group and are dropped) and returns at once; true when it started. elevate asks for
// the rights to install, which this system grants by the user's own rights (installs go only to
// folders the user can write); waitForInputIdle has nothing to wait for here.
bool RunProgram(const std::wstring& file, const std::wstring& parameters, bool elevate,
                bool waitForInputIdle);

// Runs a console program hidden with the arguments (split as by RunProgram) and waits at most
// CaptureTimeLimitMs for it, reading its standard output and error meanwhile (at most
// CaptureOutputLimit bytes of each). True exactly when it ended by itself with exit code 0; output is
// then its standard output, after a nonzero exit code its standard error, each up to its first zero
// byte; empty when it could not start or was still running at the limit, when it is killed together
// with what it started.
bool RunAndCaptureOutput(const std::wstring& exePath, const std::wstring& arguments, std::wstring& output);
// The same with the arguments as a vector, each passed as it stands.
bool RunAndCaptureOutput(const std::wstring& exePath, const std::vector<std::wstring>& arguments,
                         std::wstring& output);
inline constexpr int CaptureTimeLimitMs = 5000;
inline constexpr size_t CaptureOutputLimit = 1 << 20;

// The running program's file (/proc/self/exe).
std::wstring GetProgramPath();
// The folder of the running program, without a trailing "/".
std::wstring GetProgramFolder();

// Shows the topic (such as "/about_update_quorvane.htm") of the help file; on failure shows the help
// loader's error text in a warning box captioned "Quorvane Software Updater Help" and returns false.
bool ShowHelp(const std::wstring& topic, const std::wstring& helpFile);

// The arguments of a command line: characters up to the blank separate them; a double quote opens a
// stretch, up to the next one, that may hold blanks; the quotes are dropped; a backslash is a plain
// character.
std::vector<std::wstring> SplitCommandLine(const std::wstring& commandLine);

// ---- Seams for tests

// Starts a program (file, its arguments without argv[0], whether elevated); false when it did not
// start, as when the user declines the elevation prompt.
using VProgramStarter =
    std::function<bool(const std::wstring& file, const std::vector<std::wstring>& arguments, bool elevate)>;
// Installs the starter of RunProgram and returns the one before; null puts StartProgramWithUserRights
// back.
VProgramStarter SetProgramStarter(VProgramStarter starter);
// The real starter: posix_spawn with the user's own rights, elevated or not.
bool StartProgramWithUserRights(const std::wstring& file, const std::vector<std::wstring>& arguments,
                                bool elevate);

// Makes GetServerAddress read the settings again at its next call.
void ForgetServerAddress();
// Makes GetProgramFolder answer folder; an empty folder puts the running program's back.
void SetProgramFolder(const std::wstring& folder);
// Makes GetProgramPath answer path, and GetProgramFolder its folder unless SetProgramFolder named
// one; an empty path puts the running program's back.
void SetProgramPath(const std::wstring& path);
