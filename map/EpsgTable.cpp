/*
 * Builds, on first use, a table of coordinate reference systems from an embedded resource: the
 * ANSI bytes are widened and parsed into definitions and names keyed "EPSG:<code>", plus a fixed
 * CRS:84 entry. Every lookup calls LoadEpsgTable first, so the load happens exactly once unless it
 * throws. Projection objects are built lazily, one per identifier, and stay cached in the shared
 * state until ClearCrsProjectionCache destroys them.
 */
#include "map/EpsgTable.h"

#include "foundation/system/VersionInfo.h"
#include "foundation/text/Cp1252.h"

#include <memory>
#include <mutex>
#include <vector>

namespace Ostrolux
{

namespace
{

const wchar_t* const Crs84 = L"CRS:84";

bool IsBlankOrControl(wchar_t c)
{
    // Anything up to the space (NUL and ASCII controls included), DEL and the C1 controls
    // 0x7F..0x9F.
    return c <= L' ' || (c >= 0x7F && c <= 0x9F);
}

std::wstring TrimBlanksAndControls(std::wstring_view text)
{
    size_t first = 0;
    size_t last = text.size();
    while (first < last && IsBlankOrControl(text[first]))
        ++first;
    while (last > first && IsBlankOrControl(text[last - 1]))
        --last;
    return std::wstring(text.substr(first, last - first));
}

// The lines of a text split at CR, LF or CR LF.
std::vector<std::wstring_view> SplitLines(std::wstring_view text)
{
    // Empty lines are kept ("a\n\nb" gives "a", "", "b"), and a final terminator adds no empty
    // line.
    std::vector<std::wstring_view> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != L'\r' && text[i] != L'\n')
            continue;
        lines.push_back(text.substr(start, i - start));
        if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

struct VEpsgState
{
    std::once_flag Loaded;
    VEpsgTable Table;
    std::map<std::wstring, std::unique_ptr<VProj4Wrapper>> Projections;
};

VEpsgState& State()
{
    // A function-local static, built on first call, holds the table and the projection cache for
    // the whole process.
    static VEpsgState state;
    return state;
}

} // namespace

VEpsgTable VEpsgTable::Parse(std::wstring_view text)
{
    VEpsgTable table;
    const std::vector<std::wstring_view> lines = SplitLines(text);
    for (size_t i = 0; i < lines.size(); ++i)
    {
        const std::wstring_view line = lines[i];
        if (!line.empty() && line[0] == L'#')
            continue;
        const size_t open = line.find(L'<');
        // A line without '<', or without a '>' after it, is skipped.
        const size_t close = open == std::wstring_view::npos ? open : line.find(L'>', open + 1);
        if (close == std::wstring_view::npos)
            continue;
        // For "<4326> +proj=longlat <>" the code is "4326", the key "EPSG:4326" and the definition
        // the text between '>' and the next '<'.
        const std::wstring code = TrimBlanksAndControls(line.substr(open + 1, close - open - 1));
        if (code.empty())
            continue;
        const size_t end = line.find(L'<', close + 1);
        // With no second '<' the code is still entered, with an empty definition.
        const std::wstring definition = end == std::wstring_view::npos
                                            ? std::wstring()
                                            : TrimBlanksAndControls(line.substr(close + 1, end - close - 1));
        // The line before names the definition: normally its last comment line.
        const std::wstring_view previous = i > 0 ? lines[i - 1] : std::wstring_view();
        const std::wstring key = L"EPSG:" + code;
        // A repeated code overwrites the earlier entry.
        table.Definitions[key] = definition;
        // The first character of the previous line, normally '#', is dropped before trimming.
        table.Names[key] = previous.empty() ? std::wstring() : TrimBlanksAndControls(previous.substr(1));
    }
    table.Definitions[Crs84] = L"+proj=longlat +ellps=WGS84 +datum=WGS84 +no_defs";
    table.Names[Crs84] = L"WGS-84";
    return table;
}

void LoadEpsgTable()
{
    VEpsgState& state = State();
    // A load that throws leaves the flag unset, so the next lookup tries again.
    std::call_once(state.Loaded,
                   [&state]
                   {
                       uint32_t size = 0;
                       // size receives the byte length of the resource, so the text needs no
                       // terminating NUL.
                       const void* data =
                           LoadRcDataResource(nullptr, Platform::MakeIntResource(EpsgTableResourceId), size);
                       state.Table = VEpsgTable::Parse(
                           AnsiToWide(std::string_view(static_cast<const char*>(data), size)));
                   });
}

bool IsKnownCrs(const std::wstring& identifier)
{
    LoadEpsgTable();
    // Exact, case-sensitive match on the key: "epsg:4326" is not found.
    return State().Table.Definitions.contains(identifier);
}

std::wstring GetCrsName(const std::wstring& identifier)
{
    LoadEpsgTable();
    const auto& names = State().Table.Names;
    const auto found = names.find(identifier);
    // A known code with no name line gives an empty string, not "Unknown".
    return found != names.end() ? found->second : L"Unknown";
}

VProj4Wrapper* GetCrsProjection(const std::wstring& identifier)
{
    LoadEpsgTable();
    VEpsgState& state = State();
    const auto definition = state.Table.Definitions.find(identifier);
    if (definition == state.Table.Definitions.end())
        return nullptr;
    // operator[] inserts an empty slot on first use, filled just below; later calls return the
    // same object.
    std::unique_ptr<VProj4Wrapper>& projection = state.Projections[identifier];
    if (!projection)
        projection = std::make_unique<VProj4Wrapper>(definition->second);
    return projection.get();
}

void ClearCrsProjectionCache()
{
    // Pointers returned earlier by GetCrsProjection no longer refer to live objects after this.
    State().Projections.clear();
}

} // namespace Ostrolux
