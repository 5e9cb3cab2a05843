#pragma once

// The program's help file: which ".chm" in the program's folder to use (a plain "Ostrolux.chm" or
// the newest "Ostrolux_*.chm"), its version, and showing its topics with a warning box ("Online
// Help", PlainMessageBox) on failure. Topic paths look like
// "/Ostrolux_Window/Dialog_Boxes/Map_Settings_dialog_box.htm" and may end in "#anchor".
// UI thread only.

#include <functional>
#include <string>

class QWidget;

namespace Ostrolux
{

// The folder searched for help files, with a trailing '/': the running program's folder unless
// SetHelpFolder named another.
std::wstring GetHelpFolder();
// Names the folder to search (tests, or a program whose help lies elsewhere); empty puts the
// program's folder back.
void SetHelpFolder(const std::wstring& folder);

// The help file to use in the help folder, or in the given one: "Ostrolux.chm" and every
// "Ostrolux_*.chm"; of several the one with the highest GetHelpFileVersionFromName (the first of
// equals in that order); none: the folder + "Ostrolux.chm", which does not exist.
std::wstring FindHelpFile();
std::wstring FindHelpFile(const std::wstring& folder);

// "major.minor.release" from the version bytes of the file's header (0xFF at offset 16, then the
// three numbers); empty when the file has none or cannot be read.
std::wstring GetHelpFileVersion(const std::wstring& path);
// The version that orders help files: GetHelpFileVersion; else the text between "Ostrolux_QA_" or
// "Ostrolux_" and ".chm" in the path; else "1.0.0.0".
std::wstring GetHelpFileVersionFromName(const std::wstring& path);

// Shows the topic of FindHelpFile's file (loaded on the first call that succeeds), or its default
// topic for an empty topic; a failure shows the loader's error text in a warning box.
void ShowHelpTopic(QWidget* owner, const std::wstring& topic);
// Shows the topic of a "help://" link from "Ostrolux.chm" in the help folder; a missing file or a
// failure shows a warning box and gives false.
bool OpenHelpLink(const std::wstring& topic);

namespace Detail
{
// The load that ShowHelpTopic and OpenHelpLink make: LoadHtmlHelp unless tests install another.
using VHelpLoadFunction = std::function<bool(QWidget* owner, const wchar_t* helpFile, const wchar_t* title)>;
void SetHelpLoadFunction(VHelpLoadFunction load);
// Forgets what ShowHelpTopic and OpenHelpLink loaded and puts LoadHtmlHelp back (tests).
void ResetHelpFileState();
} // namespace Detail

} // namespace Ostrolux
