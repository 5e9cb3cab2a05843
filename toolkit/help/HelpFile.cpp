/*
 * Picks which help file in a folder to use, reads its version, and opens its topics through the
 * help loader, keeping process-wide state in one function-local static. FindHelpFile collects the
 * plain-named file and each prefixed one, then keeps the one whose GetHelpFileVersionFromName
 * parses highest; that name-based version prefers the header's version bytes over the file name.
 * ShowHelpTopic and OpenHelpLink each keep their own loaded flag, load through the installable
 * load function until a load succeeds, then ask the loader to show a topic and put the loader's
 * error text in a warning box on failure.
 */
#include "toolkit/help/HelpFile.h"

#include "foundation/files/File.h"
#include "foundation/files/FileSystem.h"
#include "foundation/system/VersionInfo.h"
#include "foundation/text/Format.h"
#include "toolkit/dialogs/PlainMessageBox.h"
#include "toolkit/help/HtmlHelp.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace Ostrolux
{

namespace
{

const wchar_t HelpFileName[] = L"Ostrolux.chm";
const wchar_t HelpTitle[] = L"Ostrolux Help";
const wchar_t HelpCaption[] = L"Online Help";
// The version bytes: a marker at this offset, then major, minor and release.
constexpr int64_t VersionBytesOffset = 16;
constexpr unsigned char VersionMarker = 0xFF;

struct VHelpFileState
{
    // Empty means GetHelpFolder falls back to the running program's folder.
    std::wstring Folder;
    // Each set to the result of its own load and tested before the next, so a failed load is
    // tried again on the next call.
    bool HelpLoadedForTopics = false;
    bool HelpLoadedForLinks = false;
    // An empty function means Load calls LoadHtmlHelp directly; tests install another through
    // Detail::SetHelpLoadFunction.
    Detail::VHelpLoadFunction Load;
};

VHelpFileState& State()
{
    // A function-local static is built on first use, so the state exists before any caller reaches
    // it, whatever the order of static initialisation.
    static VHelpFileState state;
    return state;
}

// Both callers load with no owner and the fixed title; the result becomes their loaded flag.
bool Load(const std::wstring& helpFile)
{
    const Detail::VHelpLoadFunction& load = State().Load;
    return load ? load(nullptr, helpFile.c_str(), HelpTitle)
                : LoadHtmlHelp(nullptr, helpFile.c_str(), HelpTitle);
}

void ShowHelpWarning(QWidget* owner, const std::wstring& text)
{
    PlainMessageBox(owner, text, HelpCaption, MB_ICONWARNING);
}

// The text between the end of the first prefix and the first ".chm" after it, when both are there.
bool VersionBetween(const std::wstring& path, const std::wstring& prefix, std::wstring& version)
{
    // The first match anywhere in the path counts, folders included. With prefix "X_" and path
    // "/a/X_2.3.chm" the text taken is "2.3".
    const size_t start = path.find(prefix);
    if (start == std::wstring::npos)
        return false;
    const size_t from = start + prefix.size();
    const size_t end = path.find(L".chm", from);
    if (end == std::wstring::npos)
        return false;
    version = path.substr(from, end - from);
    return true;
}

} // namespace

std::wstring GetHelpFolder()
{
    const std::wstring& folder = State().Folder;
    // A set folder gets a trailing separator so file names can be appended directly.
    return folder.empty() ? GetModuleFolder() : IncludeTrailingBackslash(folder);
}

void SetHelpFolder(const std::wstring& folder)
{
    State().Folder = folder;
}

std::wstring FindHelpFile()
{
    return FindHelpFile(GetHelpFolder());
}

std::wstring FindHelpFile(const std::wstring& folder)
{
    const std::wstring prefix = IncludeTrailingBackslash(folder);
    std::vector<std::wstring> candidates;
    // The plain-named file is added first, so of candidates with equal versions the prefixed ones
    // come after it.
    if (FileExists(prefix + HelpFileName))
        candidates.push_back(prefix + HelpFileName);
    for (const VFileInfo& entry : ListDirectory(prefix + L"Ostrolux_*.chm"))
        candidates.push_back(entry.Name);

    // With nothing found the caller still gets a path, which the loader later reports as missing.
    if (candidates.empty())
        return prefix + HelpFileName;
    std::vector<std::pair<uint64_t, std::wstring>> versions;
    for (std::wstring& candidate : candidates)
    {
        const uint64_t version = ParseVersionNumber(GetHelpFileVersionFromName(candidate));
        versions.emplace_back(version, std::move(candidate));
    }
    // Ascending and stable, so back() is the highest version and, among equal highest, the
    // candidate added last.
    std::stable_sort(versions.begin(), versions.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return versions.back().second;
}

std::wstring GetHelpFileVersion(const std::wstring& path)
{
    try
    {
        // Opening or reading may throw VFileError, which is caught below and gives an empty
        // version.
        VBlockFile file(path);
        unsigned char bytes[4] = {};
        // All four bytes must be read and the first must be the marker. Bytes 0xFF, 2, 5, 1 give
        // "2.5.1".
        if (!file.Seek(VersionBytesOffset, 0) ||
            file.Read(bytes, sizeof bytes) != static_cast<int32_t>(sizeof bytes) || bytes[0] != VersionMarker)
            return {};
        return Format(L"%d.%d.%d", int{bytes[1]}, int{bytes[2]}, int{bytes[3]});
    }
    catch (const VFileError&)
    {
        return {};
    }
}

std::wstring GetHelpFileVersionFromName(const std::wstring& path)
{
    std::wstring version = GetHelpFileVersion(path);
    if (!version.empty())
        return version;
    // The longer QA prefix is tried first, since the shorter prefix also matches it and would give
    // "QA_" plus the version.
    if (VersionBetween(path, L"Ostrolux_QA_", version) || VersionBetween(path, L"Ostrolux_", version))
        return version;
    return L"1.0.0.0";
}

void ShowHelpTopic(QWidget* owner, const std::wstring& topic)
{
    VHelpFileState& state = State();
    // A failed load leaves the flag false, so the next call loads again.
    if (!state.HelpLoadedForTopics)
        state.HelpLoadedForTopics = Load(FindHelpFile());
    // An empty topic shows the file's default topic instead. Either a failed load or a failed
    // display leaves an error code, whose text the warning shows.
    if (state.HelpLoadedForTopics &&
        (topic.empty() ? ShowHtmlHelpContents() : ShowHtmlHelpTopic(topic.c_str())))
        return;
    ShowHelpWarning(owner, GetHtmlHelpErrorText());
}

bool OpenHelpLink(const std::wstring& topic)
{
    VHelpFileState& state = State();
    // Unlike ShowHelpTopic this uses only the plain-named file, never a prefixed one.
    const std::wstring path = GetHelpFolder() + HelpFileName;
    // A missing file gets this message of its own, before any load.
    if (!FileExists(path))
    {
        ShowHelpWarning(nullptr,
                        Format(L"The Ostrolux help file: %s was not found. Please install this file and "
                               L"restart Ostrolux",
                               path));
        return false;
    }
    if (!state.HelpLoadedForLinks)
        state.HelpLoadedForLinks = Load(path);
    if (state.HelpLoadedForLinks && ShowHtmlHelpTopic(topic.c_str()))
        return true;
    ShowHelpWarning(nullptr, GetHtmlHelpErrorText());
    return false;
}

namespace Detail
{

void SetHelpLoadFunction(VHelpLoadFunction load)
{
    // Loads already made stay; only later loads use the new function.
    State().Load = std::move(load);
}

void ResetHelpFileState()
{
    VHelpFileState& state = State();
    state.HelpLoadedForTopics = false;
    state.HelpLoadedForLinks = false;
    // Clearing the function puts LoadHtmlHelp back for Load.
    state.Load = nullptr;
}

} // namespace Detail

} // namespace Ostrolux
