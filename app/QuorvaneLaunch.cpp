/*
 * Finds Quorvane's executable and starts it on a set of data files. BuildQuorvaneCommandLine turns
 * parallel folder, name and size sequences into folder-grouped arguments while counting their
 * quoted length. FindQuorvaneExecutable tries the class registration first and the installation
 * key second. OpenFilesInQuorvane asks about a cut list and a large total before starting the
 * process. OpenMapTracksInQuorvane collects the files with a GPS fix inside a map selection and
 * hands them to it.
 */
#include "app/QuorvaneLaunch.h"

#include "app/MainForm.h"
#include "app/MainFormViewModel.h"
#include "foundation/math/Geometry.h"
#include "foundation/system/RegKey.h"
#include "foundation/system/VersionInfo.h"
#include "foundation/text/Format.h"
#include "foundation/text/Strings.h"
#include "toolkit/application/ProcessStart.h"
#include "toolkit/dialogs/MessageBox.h"
#include "toolkit/dialogs/PlainMessageBox.h"

#include <algorithm>
#include <unordered_map>

namespace Ostrolux
{

namespace
{

const wchar_t ClassIconKey[] = L"Quorvane.Application\\DefaultIcon";
const wchar_t InstallationKey[] = L"SOFTWARE\\Quorvane Software\\Quorvane";
const wchar_t InstalledToKey[] = L"ExeInstalledTo";

// One folder's arguments in request order. The first argument carries the folder prefix and the
// later ones are bare names.
struct VFolderGroup
{
    std::wstring Folder;
    std::vector<std::wstring> Arguments;
};

std::wstring FromClassRegistration()
{
    VRegKey key(HKEY_CLASSES_ROOT, ClassIconKey, VRegKey::ModeOpenReadOnly);
    // A key that could not be opened leaves Key at 0.
    if (key.Key == 0)
        return {};
    std::wstring path;
    key.Read(L"", path, std::wstring());
    key.Close();
    // Stripping starts only at a leading quote. A trailing quote without a leading one is kept.
    if (!path.empty() && path.front() == L'"')
    {
        path.erase(0, 1);
        if (!path.empty() && path.back() == L'"')
            path.pop_back();
    }
    if (path.empty())
        return {};
    const VVersionInfo version(path);
    const int major = version.GetMajorVersion();
    // Versions 10.x and 11.0 are refused, while 11.1 and any 12.x are accepted.
    if (major < 11 || (major == 11 && version.GetMinorVersion() == 0))
        return {};
    return path;
}

std::wstring FromInstallationKey()
{
    VRegKey64 key(HKEY_LOCAL_MACHINE, InstallationKey, VRegKey::ModeOpenReadOnly);
    if (key.Key == 0)
        return {};
    // The sub-keys are scanned by name so that ExeInstalledTo is opened only when it exists.
    const int subKeyCount = static_cast<int>(key.GetSubKeyCount());
    for (int index = 0; index < subKeyCount; ++index)
    {
        if (key.GetSubKeyName(index) != InstalledToKey)
            continue;
        VRegKey64 installedTo(HKEY_LOCAL_MACHINE, std::wstring(InstallationKey) + L"\\" + InstalledToKey,
                              VRegKey::ModeOpenReadOnly);
        std::wstring path;
        // Only the last value is read, whatever its name. With no values, the path stays empty and
        // an empty string is returned.
        const uint32_t valueCount = installedTo.Key != 0 ? installedTo.GetValueCount() : 0;
        if (valueCount > 0)
            installedTo.Read(installedTo.GetValueName(static_cast<int>(valueCount) - 1), path,
                             std::wstring());
        // A path whose lowercase form lacks quorvane.exe is taken as a folder, so "/opt/q" becomes
        // "/opt/q/Quorvane.exe".
        if (!path.empty() && ToLower(path).find(L"quorvane.exe") == std::wstring::npos)
            path += L"/Quorvane.exe";
        // A version below 12 empties the path, so the caller sees no installation.
        if (!path.empty() && VVersionInfo(path).GetMajorVersion() < 12)
            path.clear();
        return path;
    }
    return {};
}

} // namespace

VQuorvaneCommandLine BuildQuorvaneCommandLine(const std::vector<std::wstring>& folders,
                                              const std::vector<std::wstring>& names,
                                              const std::vector<double>& sizesMB)
{
    VQuorvaneCommandLine line;
    std::vector<VFolderGroup> groups;
    std::unordered_map<std::wstring, size_t> groupOfFolder;
    // Only as many files as the shortest sequence holds are considered.
    const size_t count = std::min({folders.size(), names.size(), sizesMB.size()});
    for (size_t i = 0; i < count; ++i)
    {
        const auto found = groupOfFolder.find(folders[i]);
        const bool isNewGroup = found == groupOfFolder.end();
        // Blank and quote, then the folder for a new group; the name and a quote; a further name
        // also has its own blank and opening quote.
        const size_t added = isNewGroup ? 2 + folders[i].size() + names[i].size() + 1 : 3 + names[i].size();
        // The loop stops at the first file that does not fit. Later files are not tried, even
        // shorter ones.
        if (line.Length + added > MaxQuorvaneCommandLineLength)
            break;
        if (isNewGroup)
        {
            groupOfFolder.emplace(folders[i], groups.size());
            // The first file of a folder becomes the folder and name joined, for example "/d/a.x".
            groups.push_back({folders[i], {folders[i] + names[i]}});
        }
        else
        {
            groups[found->second].Arguments.push_back(names[i]);
        }
        line.Length += added;
        ++line.AcceptedCount;
        line.AcceptedSizeMB += sizesMB[i];
    }
    // Groups are flattened in the order their folders first appeared. The arguments are moved out,
    // leaving the groups empty.
    for (VFolderGroup& group : groups)
        for (std::wstring& argument : group.Arguments)
            line.Arguments.push_back(std::move(argument));
    return line;
}

std::wstring FindQuorvaneExecutable()
{
    std::wstring path = FromClassRegistration();
    // The installation key is consulted only when the class registration yields nothing.
    return path.empty() ? FromInstallationKey() : path;
}

} // namespace Ostrolux

// --- The view model's part ---

namespace Ostrolux
{

namespace
{

// Limits value to [lower, upper]. For example, a longitude of -200 becomes -180 and one of 200
// becomes 180.
double ClampInto(double value, double lower, double upper)
{
    return value <= lower ? lower : std::min(value, upper);
}

} // namespace

void TMainFormViewModel::OpenFilesInQuorvane(const std::vector<std::wstring>& folders,
                                             const std::vector<std::wstring>& names,
                                             const std::vector<double>& sizesMB)
{
    const VQuorvaneCommandLine line = BuildQuorvaneCommandLine(folders, names, sizesMB);
    // This is counted like the builder's count, so AcceptedCount < requested means the length
    // limit cut the list.
    const int requested = static_cast<int>(std::min({folders.size(), names.size(), sizesMB.size()}));
    // Cancel abandons the whole open, while OK goes on with the accepted files only.
    if (line.AcceptedCount < requested &&
        ShowTextMessageFor(
            MainForm,
            Format(L"Ostrolux hit a limit and will only open %d out of %d selected data files in "
                   L"Quorvane.",
                   line.AcceptedCount, requested),
            MB_OKCANCEL | MB_ICONWARNING, L"") != IDOK)
        return;
    // The total is truncated before comparing, so 1000.9 MB asks nothing and 1001.2 MB asks.
    if (static_cast<long long>(line.AcceptedSizeMB) > QuorvaneSizeQuestionMB &&
        ShowTextMessageFor(
            MainForm,
            L"The selected data is more than 1 GB which can take some time to open in Quorvane.\n"
            L"Do you wish to continue?",
            MB_YESNO | MB_ICONWARNING, L"") != IDYES)
        return;
    const std::wstring program = FindQuorvaneExecutable();
    // This returns silently after the questions have been answered, when nothing was accepted, no
    // executable was found or there is no main form.
    if (line.Arguments.empty() || program.empty() || MainForm == nullptr)
        return;
    if (!StartProcess(program, line.Arguments))
        PlainMessageBox(MainForm,
                        L"Failed to open selected files in Quorvane, try again with a smaller group.",
                        L"Error", MB_ICONERROR);
}

void TMainFormViewModel::OpenMapTracksInQuorvane(double minLatitude, double maxLatitude, double minLongitude,
                                                 double maxLongitude)
{
    minLatitude = ClampInto(minLatitude, -90, 90);
    maxLatitude = ClampInto(maxLatitude, -90, 90);
    minLongitude = ClampInto(minLongitude, -180, 180);
    maxLongitude = ClampInto(maxLongitude, -180, 180);
    const VDoubleRect selection(minLongitude, minLatitude, maxLongitude, maxLatitude);

    std::vector<std::wstring> folders;
    std::vector<std::wstring> names;
    std::vector<double> sizes;
    for (const VDBDataFile& row : DataFiles)
    {
        // Rows without fixes or with any bound missing are skipped.
        if (row.GpsFixes.empty() || !row.MinLatitude || !row.MaxLatitude || !row.MinLongitude ||
            !row.MaxLongitude)
            continue;
        const VDoubleRect box(*row.MinLongitude, *row.MinLatitude, *row.MaxLongitude, *row.MaxLatitude);
        const VDoubleRect overlap = box.Intersection(selection);
        // The overlap must have positive width and height. A row whose bounds are degenerate in
        // either direction, or touch the selection only at an edge, never passes.
        if (!(overlap.MaxX - overlap.MinX > 0 && overlap.MaxY - overlap.MinY > 0))
            continue;
        const bool hasPointInside =
            std::any_of(row.GpsFixes.begin(), row.GpsFixes.end(),
                        [&](const VGpsFix& fix)
                        {
                            // Bounds are inclusive, so a fix lying exactly on the selection's edge
                            // counts.
                            return minLongitude <= fix.Longitude && fix.Longitude <= maxLongitude &&
                                   minLatitude <= fix.Latitude && fix.Latitude <= maxLatitude;
                        });
        if (!hasPointInside)
            continue;
        folders.push_back(row.FileLocation);
        names.push_back(row.FileName);
        // Bytes become megabytes of 1048576 bytes, the unit the size question compares against.
        sizes.push_back(static_cast<double>(row.FileSize) / 1048576.0);
    }
    if (!folders.empty())
        OpenFilesInQuorvane(folders, names, sizes);
    else
        ShowTextMessageFor(MainForm, L"No files to open, please select one or more tracks.",
                           MB_OKCANCEL | MB_ICONWARNING, L"");
}

} // namespace Ostrolux
