// VAppSettings::SaveMainForm, LoadMainForm and LoadMapSettings: the main window's layout and
// placement below "Forms", the filter and the number of records below "Filter Settings".
#include "app/AppSettings.h"
#include "app/MainForm.h"
#include "app/MapSettings.h"
#include "foundation/files/File.h"
#include "foundation/text/Encoding.h"
#include "foundation/text/NumberParse.h"
#include "foundation/text/Strings.h"
#include "foundation/text/Tokenizer.h"
#include "foundation/time/DateTime.h"
#include "toolkit/dialogs/MessageBox.h"

#include <QApplication>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QWindow>
#include <cwctype>
#include <unordered_map>

namespace Ostrolux
{

namespace
{

const wchar_t MainFormKey[] = L"Forms\\Main Form";
const wchar_t MainWindowKey[] = L"Forms\\Main Window";
const wchar_t FilterSettingsKey[] = L"Filter Settings";
// The marker of a layout value that is not stored.
constexpr int NotStored = -9999;
// The show states stored in "CmdShow".
constexpr int ShowNormal = 1;
constexpr int ShowMaximized = 3;

void WriteOptional(VRegKey& key, const wchar_t* name, const std::optional<double>& value)
{
    if (value)
        key.Write(name, *value);
    else
        key.DeleteValue(name);
}

void WriteOptional(VRegKey& key, const wchar_t* name, const std::optional<uint32_t>& value)
{
    if (value)
        key.Write(name, *value);
    else
        key.DeleteValue(name);
}

void WriteTime(VRegKey& key, const wchar_t* name, const VDateTime& time)
{
    key.Write(name, time.IsValid() ? time.ToString() : std::wstring());
}

std::vector<std::wstring> SplitAtSemicolons(const std::wstring& text)
{
    const VTokenizer tokenizer(text, L";");
    std::vector<std::wstring> tokens;
    for (unsigned i = 0; i < tokenizer.Count(); ++i)
        tokens.push_back(tokenizer.GetToken(i));
    return tokens;
}

// The number of the token's leading digits: 0 without any, the rest of the token ignored.
uint64_t LeadingNumber(const std::wstring& token)
{
    size_t digits = 0;
    while (digits < token.size() && token[digits] >= L'0' && token[digits] <= L'9')
        ++digits;
    unsigned long long value = 0;
    if (digits > 0 &&
        ParseNumber(std::wstring_view(token).substr(0, digits), value).Status != VParseResult::Ok)
        value = 0;
    return value;
}

// A number stored as text: false when the value is missing or its text is no number of that type.
template <typename T> bool ReadNumberText(const VRegKey& key, const wchar_t* name, T& value)
{
    std::wstring text;
    if (!key.Read(name, text, std::wstring()) || IsBlank(text))
        return false;
    T parsed{};
    if (ParseNumber(text, parsed).Status != VParseResult::Ok)
        return false;
    value = parsed;
    return true;
}

// An integer layout value; NotStored when it is missing or unreadable.
int ReadLayoutValue(const VRegKey& key, const wchar_t* name)
{
    int32_t value = NotStored;
    return ReadNumberText(key, name, value) ? value : NotStored;
}

// The height of a window's title bar, which must lie on a screen's work area.
int TitleBarHeight(const QWidget& form)
{
    const QStyle* style = form.style();
    return style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &form) +
           style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &form);
}

} // namespace

bool IsPlacementOnWorkArea(const QRect& workArea, const QRect& normal, int titleBarHeight)
{
    const int workRight = workArea.x() + workArea.width();
    const int workBottom = workArea.y() + workArea.height();
    const int right = normal.x() + normal.width();
    return workArea.y() < normal.y() && normal.y() + titleBarHeight < workBottom && workArea.x() <= right &&
           normal.x() <= workRight;
}

std::wstring VAppSettings::SaveMainForm(TMainForm& form)
{
    Platform::TakeRegistryWriteFailure(); // this save's failures alone
    // The base key opened afresh, and made again when the store lost it meanwhile (a damaged file that
    // took the store's place is kept aside and the settings are written to a new one).
    const VRegKey base(HKEY_CURRENT_USER, GetAppRegistryKey(), VRegKey::ModeCreate);

    // The placement is read first and written last.
    const QRect normal = form.normalGeometry();
    const int cmdShow = (form.windowState() & Qt::WindowMaximized) ? ShowMaximized : ShowNormal;

    {
        VRegKey layout(base.Key, MainFormKey, VRegKey::ModeCreate);
        layout.Write(L"ClientWidth", form.width());
        layout.Write(L"ClientHeight", form.height());
        layout.Write(L"PageIndex", form.pgctrlView->currentIndex());
        layout.Write(L"PnlFilterClientWidth", form.pnlFilters->contentsRect().width());
    }
    SaveMapSettings(*form.mapView, base);

    {
        const VFilterModel& filter = form.ViewModel.Filter;
        VRegKey settings(base.Key, FilterSettingsKey, VRegKey::ModeCreate);
        settings.Write(L"MaxNumberOfDataFiles", form.ViewModel.NumberOfRecords);
        settings.Write(L"OrderBy", static_cast<int>(filter.SortColumn));
        settings.Write(L"OrderByDescend", filter.SortDescending);
        settings.Write(L"ShowUnavailableFiles", filter.ShowUnavailableFiles);
        WriteOptional(settings, L"MinLatitude", filter.MinLatitude);
        WriteOptional(settings, L"MaxLatitude", filter.MaxLatitude);
        WriteOptional(settings, L"MinLongitude", filter.MinLongitude);
        WriteOptional(settings, L"MaxLongitude", filter.MaxLongitude);
        settings.Write(L"UseMapExtents", filter.UseMapExtents);
        WriteTime(settings, L"StartTime", filter.StartTime);
        WriteTime(settings, L"EndTime", filter.EndTime);
        WriteOptional(settings, L"MinPingCount", filter.MinPingCount);
        WriteOptional(settings, L"MaxPingCount", filter.MaxPingCount);
        settings.Write(L"DataTypeIds",
                       JoinNumbers(L";", filter.DataTypeIds.begin(), filter.DataTypeIds.end()));
        settings.Write(L"Keywords", JoinStrings(L";", filter.Keywords.begin(), filter.Keywords.end()));

        // Every offered calibration setting gets a value, empty when nothing of it is selected.
        for (const VDBCalibration& calibration : form.ViewModel.FilterCalibrations)
        {
            std::wstring selected;
            for (const VCalValueSelection& entry : filter.CalibrationSelection)
                if (entry.CalID == calibration.CalID && entry.Selected)
                    selected += std::to_wstring(entry.CalValueID) + L";";
            settings.Write(calibration.CalName, selected);
        }
    }

    VRegKey placement(base.Key, MainWindowKey, VRegKey::ModeCreate);
    placement.Write(L"Left", normal.x());
    placement.Write(L"Top", normal.y());
    placement.Write(L"Right", normal.x() + normal.width());
    placement.Write(L"Bottom", normal.y() + normal.height());
    placement.Write(L"CmdShow", cmdShow);

    const Platform::VRegistryWriteFailure failure = Platform::TakeRegistryWriteFailure();
    if (failure.Path.empty())
        return std::wstring();
    return L"Ostrolux could not save its settings in " + Utf8ToWide(failure.Path) + L": " +
           FileErrorReason(failure.Error) +
           L".\nThe window's layout, the filter and the map settings of this session are lost.";
}

void VAppSettings::LoadMainForm(TMainForm& form, bool useDefaults)
{
    {
        const VRegKey layout(Key.Key, MainFormKey, VRegKey::ModeOpenReadOnly);
        const int width = ReadLayoutValue(layout, L"ClientWidth");
        const int height = ReadLayoutValue(layout, L"ClientHeight");
        if (width != NotStored && height != NotStored && width > 0 && height > 0)
            form.resize(width, height);
        const int filterWidth = ReadLayoutValue(layout, L"PnlFilterClientWidth");
        if (filterWidth != NotStored && filterWidth > 0)
        {
            const int frame = form.pnlFilters->width() - form.pnlFilters->contentsRect().width();
            QList<int> sizes = form.SplitterMainForm->sizes();
            const int total = sizes.value(0) + sizes.value(1);
            const int first = std::min(filterWidth + frame, std::max(total - 1, 1));
            form.SplitterMainForm->setSizes({first, std::max(total - first, 0)});
        }
        const int page = ReadLayoutValue(layout, L"PageIndex");
        if (page != NotStored && page >= 0 && page < form.pgctrlView->count())
            form.pgctrlView->setCurrentIndex(page);
    }

    if (!useDefaults)
    {
        TMainFormViewModel& model = form.ViewModel;
        VFilterModel& filter = model.Filter;
        const VRegKey settings(Key.Key, FilterSettingsKey, VRegKey::ModeOpenReadOnly);

        long long records = 0;
        if (ReadNumberText(settings, L"MaxNumberOfDataFiles", records))
            // At least one record: a count below 1 would ask the catalogue for no limit.
            model.SetNumberOfRecords(std::max<int64_t>(records, 1));
        int32_t column = 0;
        if (ReadNumberText(settings, L"OrderBy", column))
            filter.SetSortColumn(column);
        bool flag = false;
        if (settings.Read(L"OrderByDescend", flag, false))
            filter.SetSortDescending(flag);
        if (settings.Read(L"ShowUnavailableFiles", flag, false))
            filter.SetShowUnavailableFiles(flag);

        double bound = 0;
        if (ReadNumberText(settings, L"MinLatitude", bound))
            filter.SetMinLatitude(bound);
        if (ReadNumberText(settings, L"MaxLatitude", bound))
            filter.SetMaxLatitude(bound);
        if (ReadNumberText(settings, L"MinLongitude", bound))
            filter.SetMinLongitude(bound);
        if (ReadNumberText(settings, L"MaxLongitude", bound))
            filter.SetMaxLongitude(bound);
        if (settings.Read(L"UseMapExtents", flag, false))
            filter.SetUseMapExtents(flag);

        std::wstring text;
        VDateTime time;
        if (settings.Read(L"StartTime", text, std::wstring()))
            filter.SetStartTime(VDateTime::TryParse(text, time) ? time : VDateTime::Invalid());
        if (settings.Read(L"EndTime", text, std::wstring()))
            filter.SetEndTime(VDateTime::TryParse(text, time) ? time : VDateTime::Invalid());

        if (settings.Read(L"DataTypeIds", text, std::wstring()))
        {
            std::set<uint32_t> ids;
            for (const std::wstring& token : SplitAtSemicolons(text))
            {
                // A blank token would read as 0: it is no number, so it is dropped like any other.
                uint32_t id = 0;
                if (!IsBlank(token) && ParseNumber(token, id).Status == VParseResult::Ok)
                    ids.insert(id);
            }
            filter.SetDataTypeIds(ids);
        }
        if (settings.Read(L"Keywords", text, std::wstring()))
            filter.SetKeywords(SplitAtSemicolons(text));

        uint32_t pings = 0;
        if (settings.Read(L"MinPingCount", pings, 0))
            filter.SetMinPingCount(pings);
        if (settings.Read(L"MaxPingCount", pings, 0))
            filter.SetMaxPingCount(pings);

        // The stored selection is laid over the catalogue's list: it only adds selections. A stored
        // id selects the first entry of the list with that value id.
        std::vector<VCalValueSelection> selection = filter.CalibrationSelection;
        std::unordered_map<uint64_t, size_t> firstWithId;
        for (size_t i = selection.size(); i-- > 0;)
            firstWithId[static_cast<uint64_t>(selection[i].CalValueID)] = i;
        std::set<int32_t> handled;
        for (const VCalValueSelection& entry : filter.CalibrationSelection)
        {
            if (!handled.insert(entry.CalID).second)
                continue;
            if (!settings.Read(entry.CalName, text, std::wstring()) || text.empty())
                continue;
            for (const std::wstring& token : SplitAtSemicolons(text))
            {
                const auto found = firstWithId.find(LeadingNumber(token));
                if (found != firstWithId.end())
                    selection[found->second].Selected = true;
            }
        }
        filter.SetCalibrationSelection(selection);
    }

    const VRegKey placement(Key.Key, MainWindowKey, VRegKey::ModeOpenReadOnly);
    int32_t left = 0, top = 0, right = 0, bottom = 0, cmdShow = ShowNormal;
    ReadNumberText(placement, L"Left", left);
    ReadNumberText(placement, L"Top", top);
    ReadNumberText(placement, L"Right", right);
    ReadNumberText(placement, L"Bottom", bottom);
    ReadNumberText(placement, L"CmdShow", cmdShow);
    if (left >= right || top >= bottom)
    {
        // The first run: nothing stored.
        form.setWindowState(form.windowState() | Qt::WindowMaximized);
        return;
    }
    const QRect normal(left, top, right - left, bottom - top);
    const int titleBar = TitleBarHeight(form);
    for (const QScreen* screen : QGuiApplication::screens())
    {
        if (!IsPlacementOnWorkArea(screen->availableGeometry(), normal, titleBar))
            continue;
        form.setWindowState(form.windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
        form.setGeometry(normal);
        if (cmdShow == ShowMaximized)
            form.setWindowState(form.windowState() | Qt::WindowMaximized);
        return;
    }
    // On no present screen: the window stays where it is.
}

// The map's saved background and extents, restored through the map frame.
void VAppSettings::LoadMapSettings(TMainForm& form)
{
    Ostrolux::LoadMapSettings(*form.mapView, Key);
}

} // namespace Ostrolux
