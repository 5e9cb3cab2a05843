#pragma once

// The help loader: remembers one help file (".chm") and a window title, shows the file's topics in
// the help window (HelpWindow.h) and reports its failures as texts of its own message table. Its
// state is process-wide; UI thread only. Failures are never thrown: each sets the error code, and
// GetHtmlHelpErrorText gives its text once.
//
// There is no help viewer library to load in this build, so codes 1, 2 and 8 never occur; they keep
// their numbers and texts.

#include <string>

class QWidget;

namespace Ostrolux
{

class THelpWindow;

enum HtmlHelpErrorCode : int
{
    HtmlHelpNoError = 0,
    HtmlHelpLibraryNotOpened = 1,
    HtmlHelpEntryPointMissing = 2,
    HtmlHelpFileMissing = 3,      // the help file does not exist; its name goes into the text
    HtmlHelpInvalidProtocol = 4,  // never set
    HtmlHelpTopicMissing = 5,     // ShowHtmlHelpTopic could not show the topic
    HtmlHelpContextMissing = 6,   // ShowHtmlHelpContext could not show the context
    HtmlHelpContentsMissing = 7,  // ShowHtmlHelpContents found no default topic to show
    HtmlHelpLibraryDependency = 8 // the viewer library's own libraries were missing
};

// Remembers the owner and the help file and title that the display calls use; the error code is 0
// first. A null helpFile stands for the running program's path with ".chm" in place of its
// extension. An empty helpFile is an error: code 3 (an empty file name in its text), the help file
// and title become empty, false. The file is not opened here; the display calls test it.
bool LoadHtmlHelp(QWidget* owner, const wchar_t* helpFile, const wchar_t* title);

// Each tests first that the help file exists (else code 3 with its name, false), then shows:
// the topic, a path inside the file such as "/Ostrolux_Window/Introduction.htm", optionally followed
// by "#anchor" (failure: code 5); the file's default topic (failure: code 7); a context number
// (this build maps no context numbers: always code 6 for an existing file).
bool ShowHtmlHelpTopic(const wchar_t* topic);
bool ShowHtmlHelpContents();
bool ShowHtmlHelpContext(int value);

// Their common step: error code 0, then the topic (null: the default topic) of the help file in the
// help window, true when it shows. Topics are looked up only inside the help file. A file that does
// not open as a help file, a missing topic or one that cannot be read give false.
bool DisplayHtmlHelp(const wchar_t* topic);

// Error code 0; forgets the help file and the missing file's name and closes the help window.
bool UnloadHtmlHelp();

// The text of the current error code (code 3 names the missing file); the code becomes 0, so a
// second call gives "No error has occurred.".
std::wstring GetHtmlHelpErrorText();

std::wstring GetHelpFileExtension(); // ".chm"
std::wstring GetHelpPageExtension(); // ".htm"
// The help file that the display calls use.
std::wstring GetHtmlHelpFile();
// The help window of the last display; null when it failed, before one and after UnloadHtmlHelp.
THelpWindow* GetHtmlHelpWindow();

} // namespace Ostrolux
