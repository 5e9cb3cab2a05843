/*
 * Implements the help loader over one process-wide VHtmlHelpState. LoadHtmlHelp records the file
 * name and title without opening anything. Each display call first tests that the file exists,
 * then DisplayHtmlHelp opens it as a VChmFile, splits off the anchor, checks the topic's object
 * and only then shows it in the single help window. A step that fails sets ErrorCode, which
 * GetHtmlHelpErrorText turns into a message table text once and resets to 0.
 */
#include "toolkit/help/HtmlHelp.h"

#include "foundation/files/FileSystem.h"
#include "foundation/text/Encoding.h"
#include "toolkit/help/ChmFile.h"
#include "toolkit/help/HelpWindow.h"

#include <QCoreApplication>
#include <QPointer>
#include <array>
#include <memory>

namespace Ostrolux
{

namespace
{

// By error code; message 3 takes the missing file as its insert %1.
const std::array<const wchar_t*, 9> MessageTable = {
    L"No error has occurred.",
    L"The HHCTRL.OCX library couldn't be opened. Please check that it is installed on your computer.",
    L"The HtmlHelpW function couldn't be found in HHCTRL.OCX. Please check that your OCX is at least version "
    L"4.72.7323.",
    L"The Ostrolux help file: %1!s! was not found. Please install this file and restart Ostrolux.",
    L"The protocol on the CHM file is invalid; the protocols allowed are FILE and HTTP.",
    L"The topic in the compiled help file requested by the program doesn't exist. Are you using the correct "
    L"CHM file?",
    L"The context ID in the compiled help file requested by the program doesn't exist. Are you using the "
    L"correct CHM file?",
    L"The HTML Help file doesn't contain a table of contents page called 'Table of Contents.htm'. The file "
    L"is "
    L"probably corrupt.",
    L"The HHCTRL.OCX library couldn't be loaded because one or more of the DLL files which it uses was not "
    L"present. "
    L"Installing Internet Explorer 5 or later should fix this problem.",
};

// The placeholder in message 3 that GetHtmlHelpErrorText replaces with the missing file's name.
const wchar_t FileInsert[] = L"%1!s!";

struct VHtmlHelpState
{
    QWidget* Owner = nullptr; // kept for the callers; the help window is a window of its own
    // Index into MessageTable.
    int ErrorCode = HtmlHelpNoError;
    std::wstring MissingFile;
    std::wstring HelpFile;
    std::wstring Title;
    // QPointer becomes null by itself when the window is deleted.
    QPointer<THelpWindow> HelpWindow;
};

VHtmlHelpState& State()
{
    static VHtmlHelpState state;
    return state;
}

// The one help window, made on first use and deleted before the application object goes.
QPointer<THelpWindow>& HelpWindowPointer()
{
    // After a deletion this pointer reads null, so the next HelpWindowInstance makes a new window.
    static QPointer<THelpWindow> window;
    return window;
}

THelpWindow& HelpWindowInstance()
{
    QPointer<THelpWindow>& window = HelpWindowPointer();
    if (window == nullptr)
    {
        static bool cleanupAdded = false;
        if (!cleanupAdded)
        {
            // Registered once only; the routine runs when the application object is destroyed, and
            // deleting a null pointer there does nothing.
            qAddPostRoutine([] { delete HelpWindowPointer().data(); });
            cleanupAdded = true;
        }
        window = new THelpWindow();
    }
    return *window;
}

// The display calls' first step: the help file must exist, else code 3 with its name.
bool HelpFileFound()
{
    VHtmlHelpState& state = State();
    if (FileExists(state.HelpFile))
        return true;
    state.ErrorCode = HtmlHelpFileMissing;
    state.MissingFile = state.HelpFile;
    return false;
}

// The display calls' frame: the file test, the display, and on its failure the call's own code.
bool ShowHelp(const wchar_t* topic, int failureCode)
{
    // DisplayHtmlHelp resets the code to 0 first, so the caller's failure code is set only after
    // it returns false.
    if (!HelpFileFound())
        return false;
    if (DisplayHtmlHelp(topic))
        return true;
    State().ErrorCode = failureCode;
    return false;
}

} // namespace

bool LoadHtmlHelp(QWidget* owner, const wchar_t* helpFile, const wchar_t* title)
{
    VHtmlHelpState& state = State();
    state.Owner = owner;
    state.ErrorCode = HtmlHelpNoError;
    // A null title becomes empty.
    const std::wstring titleText = title != nullptr ? title : L"";

    if (helpFile != nullptr)
    {
        state.HelpFile = helpFile;
        // A non-empty name is accepted without checking that the file exists; the display calls
        // test that.
        if (!state.HelpFile.empty())
        {
            state.Title = titleText;
            return true;
        }
    }
    else
    {
        // The program's path with ".chm" for its extension (a '.' in a folder name is no extension).
        std::wstring path = GetModulePath();
        // "/opt/prog.exe" becomes "/opt/prog.chm"; in "/opt/tool.d/prog" the dot lies before the
        // last slash, so the result is "/opt/tool.d/prog.chm".
        const size_t dot = path.rfind(L'.');
        const size_t slash = path.rfind(L'/');
        if (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash))
            path.resize(dot);
        state.HelpFile = path + GetHelpFileExtension();
        state.Title = titleText;
        return true;
    }

    // Reached only for an empty name, so the text of code 3 names an empty file.
    state.MissingFile = helpFile;
    if (state.ErrorCode == HtmlHelpNoError)
        state.ErrorCode = HtmlHelpFileMissing;
    state.HelpFile.clear();
    state.Title.clear();
    return false;
}

bool ShowHtmlHelpTopic(const wchar_t* topic)
{
    return ShowHelp(topic, HtmlHelpTopicMissing);
}

bool ShowHtmlHelpContents()
{
    return ShowHelp(nullptr, HtmlHelpContentsMissing);
}

bool ShowHtmlHelpContext(int)
{
    // The context number is ignored; an existing file still ends in code 6.
    if (!HelpFileFound())
        return false;
    State().ErrorCode = HtmlHelpContextMissing;
    return false;
}

bool DisplayHtmlHelp(const wchar_t* topic)
{
    VHtmlHelpState& state = State();
    state.ErrorCode = HtmlHelpNoError;
    // The window of this display; a failed one shows none (an earlier window stays as it is).
    state.HelpWindow = nullptr;

    std::shared_ptr<const VChmFile> file = VChmFile::Open(state.HelpFile);
    if (file == nullptr)
        return false;
    // With no topic the default topic is used; an empty one fails the test below.
    std::string target = topic != nullptr ? WideToUtf8(topic) : file->GetDefaultTopic();
    std::string anchor;
    // "/a/b.htm#sec" splits into target "/a/b.htm" and anchor "sec".
    if (const size_t hash = target.find('#'); hash != std::string::npos)
    {
        anchor = target.substr(hash + 1);
        target.resize(hash);
    }
    if (target.empty())
        return false;
    // "a/b.htm" becomes "/a/b.htm", since objects are stored under paths from the root.
    if (target.front() != '/')
        target.insert(target.begin(), '/');
    // Reads the whole object only to test it, so a missing, oversized or unreadable topic fails
    // before any window is made or shown.
    if (!file->ReadObject(target))
        return false;

    THelpWindow& window = HelpWindowInstance();
    // The title is set on each display, because the window outlives loads with other titles.
    window.setWindowTitle(QString::fromStdWString(state.Title));
    window.ShowTopic(std::move(file), target, anchor);
    state.HelpWindow = &window;
    return true;
}

bool UnloadHtmlHelp()
{
    VHtmlHelpState& state = State();
    state.ErrorCode = HtmlHelpNoError;
    state.MissingFile.clear();
    state.HelpFile.clear();
    // Closes every help window.
    delete HelpWindowPointer().data();
    state.HelpWindow = nullptr;
    return true;
}

std::wstring GetHtmlHelpErrorText()
{
    VHtmlHelpState& state = State();
    // A code outside the table is treated as 0.
    const int code = state.ErrorCode >= 0 && state.ErrorCode < static_cast<int>(MessageTable.size())
                         ? state.ErrorCode
                         : HtmlHelpNoError;
    std::wstring text = MessageTable[static_cast<size_t>(code)];
    if (code == HtmlHelpFileMissing)
    {
        const size_t insert = text.find(FileInsert);
        // The placeholder is five characters long and is replaced by the remembered name.
        text.replace(insert, std::char_traits<wchar_t>::length(FileInsert), state.MissingFile);
    }
    state.ErrorCode = HtmlHelpNoError;
    return text;
}

std::wstring GetHelpFileExtension()
{
    return L".chm";
}

std::wstring GetHelpPageExtension()
{
    return L".htm";
}

std::wstring GetHtmlHelpFile()
{
    return State().HelpFile;
}

THelpWindow* GetHtmlHelpWindow()
{
    return State().HelpWindow.data();
}

} // namespace Ostrolux
