// The main window's saved state: the registry after a close (every value's type and text), the
// filter and layout read back at the next start, F8, the first run, the show state, garbage values,
// the calibration selection, and the work-area tests of the placement.
#include "app/AppSettings.h"
#include "app/MainForm.h"
#include "foundation/files/File.h"
#include "foundation/system/RegKey.h"
#include "foundation/text/Encoding.h"
#include "platform/RegistryStore.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempFolder.h"
#include "tests/support/app/MainFormWait.h"
#include "tests/support/app/TestApplicationContext.h"
#include "tests/support/qt/MessageBoxRecorder.h"
#include "tests/support/qt/PlainMessageBoxRecorder.h"
#include "toolkit/application/KeyState.h"
#include "toolkit/application/SynchronizationContextHost.h"
#include "toolkit/dialogs/MessageBox.h"
#include "toolkit/dialogs/MessageBoxFlags.h"

#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <fstream>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

// A registry value as the tests compare it: its type tag with one payload, Text for REG_SZ and
// Number for REG_DWORD, the other payload left at its default.
struct VStoredValue
{
    uint32_t Type = 0;
    std::wstring Text;   // REG_SZ
    uint32_t Number = 0; // REG_DWORD

    // Memberwise equality covers all three fields, so an expectation matches a read value only
    // when its unused payload is also empty or zero, as Sz, Dword and Stored all leave it.
    friend bool operator==(const VStoredValue&, const VStoredValue&) = default;
};

// Lets gtest print a mismatch; the wide text is narrowed one character at a time, so only plain
// ASCII texts print as stored.
std::ostream& operator<<(std::ostream& out, const VStoredValue& value)
{
    return out << "type " << value.Type << " \"" << std::string(value.Text.begin(), value.Text.end()) << "\" "
               << value.Number;
}

// An expected text value; Number stays 0, as Stored leaves it for every type but REG_DWORD.
VStoredValue Sz(const std::wstring& text)
{
    return {Platform::REG_SZ, text, 0};
}

// An expected number value with empty Text, the shape Stored gives a REG_DWORD.
VStoredValue Dword(uint32_t number)
{
    return {Platform::REG_DWORD, L"", number};
}

// Each test gets its own application context, message box recorders, F8 hook and temporary folder;
// the registry state written by one ShowForm and CloseForm pair is what the next ShowForm in the
// same test reads.
class MainFormSettings : public testing::Test
{
protected:
    // The window is destroyed first, before the context, recorders and key hook that the fixture's
    // members hold are torn down.
    ~MainFormSettings() override { Form.reset(); }

    // For example L"Filter Settings" gives the application's key, a backslash, then Filter
    // Settings, under HKEY_CURRENT_USER.
    static std::wstring KeyPath(const wchar_t* subKey) { return GetAppRegistryKey() + L"\\" + subKey; }

    // The value as stored, or nullopt when it is missing.
    static std::optional<VStoredValue> Stored(const wchar_t* subKey, const std::wstring& name)
    {
        const VRegKey key(HKEY_CURRENT_USER, KeyPath(subKey), VRegKey::ModeOpenReadOnly);
        const uint32_t type = key.GetValueType(name);
        // A missing value reports REG_NONE; returning nullopt lets a case expect that a value was
        // removed or never written.
        if (type == Platform::REG_NONE)
            return std::nullopt;
        VStoredValue value{type, L"", 0};
        // Only REG_DWORD reads into Number; any other type is read as text, so a REG_SZ leaves
        // Number at 0, as Sz builds it.
        if (type == Platform::REG_DWORD)
            key.Read(name, value.Number, 0u);
        else
            key.Read(name, value.Text, std::wstring());
        return value;
    }

    // Builds a fresh window, which reads the stored settings as it starts.
    void ShowForm()
    {
        Form = std::make_unique<TMainForm>();
        // The map view writes its own view into the filter while UseMapExtents is on: these tests
        // check the filter's stored values alone.
        Form->mapView->SetMainForm(nullptr);
        Form->show();
        // An ASSERT in this helper returns only from ShowForm, so the calling test goes on after a
        // failed wait.
        ASSERT_TRUE(Ostrolux::Test::WaitUntilIdle(*Form));
    }

    // Closing is the point at which the window saves its settings; dropping it lets the next
    // ShowForm start from the registry alone.
    void CloseForm()
    {
        Form->close();
        Form.reset();
    }

    // Stores a file with these frequencies and gives the ids the catalogue gave the values, in order.
    std::vector<int64_t> StoreFrequencies(const std::vector<double>& frequencies)
    {
        IOstroluxDb& db = *App.Context().Db;
        // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function that returns
        // void; value_or(0) lets the code run on after a failure.
        const VAddLocationResult location =
            db.AddLocation(VDBLocation{std::nullopt, Folder.WidePathOf(""), true, {}});
        EXPECT_TRUE(location.LocationID.has_value());
        VDBDataFile file;
        file.LocationID = location.LocationID.value_or(0);
        file.FileName = L"D1.raw";
        file.FileLocation = Folder.WidePathOf("");
        file.DataTypeID = db.GetDataTypes().at(0).DataTypeID;
        for (double frequency : frequencies)
            file.Calibrations.emplace_back(1, true, frequency, 2, -1);
        db.AddOrUpdateDataFile(file);
        // The frequency loop is the outer one, so the ids come back in the order given: for {38,
        // 120, 200}, ids[0] belongs to 38 and ids[2] to 200. A frequency given twice would add its
        // ids twice.
        std::vector<int64_t> ids;
        for (double frequency : frequencies)
            for (const VDBCalValue& value : db.GetCalValues())
                if (value.CalID == 1 && value.Value == frequency)
                    ids.push_back(value.CalValueID);
        return ids;
    }

    Ostrolux::Test::VTestApplicationContext App;
    VSynchronizationContextHost Host;
    Ostrolux::Test::VMessageBoxRecorder Boxes{IDNO};
    Ostrolux::Test::VPlainMessageBoxRecorder PlainBoxes;
    // Read by the key hook below: while true, F8 reports as held and every other key as up.
    bool F8Held = false;
    VScopedKeyState Keys{[this](int key) { return key == VK_F8 && F8Held; }};
    Ostrolux::Test::VTempFolder Folder;
    std::unique_ptr<TMainForm> Form;
};

TEST_F(MainFormSettings, EveryValueIsStoredWithItsTypeAndText)
{
    ShowForm();
    // No rectangle has been stored yet, so the window opens maximised.
    EXPECT_TRUE(Form->windowState() & Qt::WindowMaximized) << "the first run opens maximised";
    Form->setWindowState(Qt::WindowNoState);
    // Gives the stored rectangle known edges: Left 120, Right 120 + 900 = 1020, Bottom 140 + 750 =
    // 890.
    Form->setGeometry(120, 140, 900, 750);
    // A short wait lets the state and geometry changes be processed before the close saves them.
    QTest::qWait(10);
    Form->pgctrlView->setCurrentIndex(1);
    VFilterModel& filter = Form->ViewModel.Filter;
    Form->ViewModel.SetNumberOfRecords(5000);
    filter.SetSortColumn(3);
    filter.SetSortDescending(true);
    filter.SetShowUnavailableFiles(true);
    filter.SetMinLatitude(-90.0);
    filter.SetMaxLatitude(45.125);
    filter.SetMinLongitude(std::nullopt);
    filter.SetMaxLongitude(std::nullopt);
    filter.SetUseMapExtents(true);
    filter.SetStartTime(VDateTime(2023, 5, 17, 8, 15, 30, 2500));
    filter.SetEndTime(VDateTime::Invalid());
    filter.SetMinPingCount(10u);
    // 2449473536 is above the largest signed 32-bit number, so the stored text must keep the value
    // as unsigned.
    filter.SetDataTypeIds({7, 2449473536u});
    // "a;b" holds the separator itself; the stored "leg 1;a;b" reads back as three keywords.
    filter.SetKeywords({L"leg 1", L"a;b"});
    // Taken before the close, to compare with the stored text and with the width after the reload.
    const int filterWidth = Form->pnlFilters->contentsRect().width();
    CloseForm();

    // A nullopt expectation means the value must be absent: an unset bound removes its value,
    // while an invalid EndTime is still written, as empty text.
    const struct
    {
        const wchar_t* SubKey;
        const wchar_t* Name;
        std::optional<VStoredValue> Expected;
    } cases[] = {
        {L"Forms\\Main Form", L"PageIndex", Sz(L"1")},
        {L"Forms\\Main Form", L"PnlFilterClientWidth", Sz(std::to_wstring(filterWidth))},
        {L"Forms\\Main Window", L"CmdShow", Sz(L"1")},
        {L"Filter Settings", L"MaxNumberOfDataFiles", Sz(L"5000")},
        {L"Filter Settings", L"OrderBy", Sz(L"3")},
        {L"Filter Settings", L"OrderByDescend", Dword(1)},
        {L"Filter Settings", L"ShowUnavailableFiles", Dword(1)},
        {L"Filter Settings", L"MinLatitude", Sz(L"-90.000000000000000")},
        {L"Filter Settings", L"MaxLatitude", Sz(L"45.125000000000000")},
        {L"Filter Settings", L"MinLongitude", std::nullopt},
        {L"Filter Settings", L"MaxLongitude", std::nullopt},
        {L"Filter Settings", L"UseMapExtents", Dword(1)},
        {L"Filter Settings", L"StartTime", Sz(L"2023-05-17 08:15:30.250")},
        {L"Filter Settings", L"EndTime", Sz(L"")},
        {L"Filter Settings", L"MinPingCount", Dword(10)},
        {L"Filter Settings", L"MaxPingCount", std::nullopt},
        {L"Filter Settings", L"DataTypeIds", Sz(L"7;2449473536")},
        {L"Filter Settings", L"Keywords", Sz(L"leg 1;a;b")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Stored(c.SubKey, c.Name), c.Expected) << std::string(c.Name, c.Name + wcslen(c.Name));
    // The sizes and the normal rectangle are decimal texts.
    for (const wchar_t* name : {L"ClientWidth", L"ClientHeight"})
        EXPECT_EQ(Stored(L"Forms\\Main Form", name)->Type, Platform::REG_SZ);
    EXPECT_EQ(Stored(L"Forms\\Main Window", L"Left"), Sz(L"120"));
    EXPECT_EQ(Stored(L"Forms\\Main Window", L"Right"), Sz(L"1020"));
    EXPECT_EQ(Stored(L"Forms\\Main Window", L"Bottom"), Sz(L"890"));

    // The next start reads it all back; "a;b" comes back as two keywords.
    ShowForm();
    const VFilterModel& loaded = Form->ViewModel.Filter;
    EXPECT_EQ(Form->ViewModel.NumberOfRecords, 5000);
    EXPECT_EQ(loaded.SortColumn, 3);
    EXPECT_TRUE(loaded.SortDescending);
    EXPECT_TRUE(loaded.ShowUnavailableFiles);
    EXPECT_EQ(loaded.MinLatitude, -90.0);
    EXPECT_EQ(loaded.MaxLatitude, 45.125);
    EXPECT_EQ(loaded.MinLongitude, std::nullopt);
    EXPECT_TRUE(loaded.UseMapExtents);
    EXPECT_EQ(loaded.StartTime.ToString(), L"2023-05-17 08:15:30.250");
    EXPECT_FALSE(loaded.EndTime.IsValid());
    EXPECT_EQ(loaded.MinPingCount, 10u);
    EXPECT_EQ(loaded.MaxPingCount, std::nullopt);
    EXPECT_EQ(loaded.DataTypeIds, (std::set<uint32_t>{7, 2449473536u}));
    EXPECT_EQ(loaded.Keywords, (std::vector<std::wstring>{L"leg 1", L"a", L"b"}));
    EXPECT_EQ(Form->pgctrlView->currentIndex(), 1);
    EXPECT_FALSE(Form->windowState() & Qt::WindowMaximized);
    // The window returns to the exact normal rectangle of the first session, not maximised.
    EXPECT_EQ(Form->geometry(), QRect(120, 140, 900, 750));
    EXPECT_EQ(Form->pnlFilters->contentsRect().width(), filterWidth);
}

TEST_F(MainFormSettings, F8RestoresTheLayoutOnlyAndTheNextCloseOverwritesTheFilter)
{
    ShowForm();
    Form->pgctrlView->setCurrentIndex(1);
    Form->ViewModel.SetNumberOfRecords(5000);
    Form->ViewModel.Filter.SetKeywords({L"kept"});
    CloseForm();

    // The hook now reports F8 held while the second window starts.
    F8Held = true;
    ShowForm();
    EXPECT_EQ(Form->pgctrlView->currentIndex(), 1);
    // The filter starts from its defaults (1000 records, no keywords) while the page index of the
    // layout is still read back.
    EXPECT_EQ(Form->ViewModel.NumberOfRecords, 1000);
    EXPECT_TRUE(Form->ViewModel.Filter.Keywords.empty());
    CloseForm();
    // Closing after F8 writes those defaults over the stored 5000 and "kept".
    EXPECT_EQ(Stored(L"Filter Settings", L"Keywords"), Sz(L""));
    EXPECT_EQ(Stored(L"Filter Settings", L"MaxNumberOfDataFiles"), Sz(L"1000"));
}

TEST_F(MainFormSettings, AMaximisedWindowIsStoredWithItsNormalRectangle)
{
    ShowForm();
    Form->setWindowState(Qt::WindowNoState);
    Form->setGeometry(100, 120, 900, 760);
    QTest::qWait(10);
    Form->setWindowState(Qt::WindowMaximized);
    QTest::qWait(10);
    // Minimised on top of maximised; this stores CmdShow 3, while minimising from a normal window
    // stores 1.
    Form->setWindowState(Qt::WindowMaximized | Qt::WindowMinimized);
    CloseForm();
    EXPECT_EQ(Stored(L"Forms\\Main Window", L"CmdShow"), Sz(L"3")) << "minimised from maximised";
    // The stored edges are those of the normal rectangle set at 608, even though the window closed
    // maximised.
    EXPECT_EQ(Stored(L"Forms\\Main Window", L"Left"), Sz(L"100"));
    EXPECT_EQ(Stored(L"Forms\\Main Window", L"Top"), Sz(L"120"));

    ShowForm();
    EXPECT_TRUE(Form->windowState() & Qt::WindowMaximized);
    Form->setWindowState(Qt::WindowMinimized);
    CloseForm();
    EXPECT_EQ(Stored(L"Forms\\Main Window", L"CmdShow"), Sz(L"1")) << "minimised from normal";
}

TEST_F(MainFormSettings, GarbageFallsBackAndStartupGoesOn)
{
    {
        VRegKey settings(HKEY_CURRENT_USER, KeyPath(L"Filter Settings"), VRegKey::ModeCreate);
        // A number where a decimal text is expected; it reads as 1, the smallest record count
        // accepted.
        settings.Write(L"MaxNumberOfDataFiles", int64_t{-5});
        settings.Write(L"OrderBy", std::wstring(L"many"));
        settings.Write(L"MinLatitude", std::wstring(L"north"));
        settings.Write(L"StartTime", std::wstring(L"yesterday"));
        // Of these tokens only 7 and 12 survive: the empty one, the letter, the negative one and
        // 4294967296, one past the largest unsigned 32-bit number, are all dropped.
        settings.Write(L"DataTypeIds", std::wstring(L"7;;x;-1;4294967296;12"));
        VRegKey layout(HKEY_CURRENT_USER, KeyPath(L"Forms\\Main Form"), VRegKey::ModeCreate);
        // Page 7 does not exist, so the first page is shown; with a negative width the window
        // still opens maximised.
        layout.Write(L"PageIndex", std::wstring(L"7"));
        layout.Write(L"ClientWidth", std::wstring(L"-9999"));
        layout.Write(L"ClientHeight", std::wstring(L"800"));
    }
    ShowForm();
    const VFilterModel& filter = Form->ViewModel.Filter;
    EXPECT_EQ(Form->ViewModel.NumberOfRecords, 1) << "below 1 reads as 1";
    EXPECT_EQ(filter.SortColumn, -1);
    EXPECT_EQ(filter.MinLatitude, std::nullopt);
    EXPECT_FALSE(filter.StartTime.IsValid());
    EXPECT_EQ(filter.DataTypeIds, (std::set<uint32_t>{7, 12}));
    EXPECT_EQ(Form->pgctrlView->currentIndex(), 0);
    EXPECT_TRUE(Form->windowState() & Qt::WindowMaximized) << "no rectangle stored";
}

TEST_F(MainFormSettings, TheCalibrationSelectionIsStoredAsIdsAndOnlyAddsOnLoad)
{
    const std::vector<int64_t> ids = StoreFrequencies({38, 120, 200});
    ASSERT_EQ(ids.size(), 3u);
    ShowForm();
    std::vector<VCalValueSelection> selection = Form->ViewModel.Filter.CalibrationSelection;
    for (VCalValueSelection& entry : selection)
        entry.Selected = entry.CalValueID == ids[0] || entry.CalValueID == ids[2];
    Form->ViewModel.Filter.SetCalibrationSelection(selection);
    CloseForm();
    // Selected ids are stored as text, each followed by ";", in the order of the selection.
    EXPECT_EQ(Stored(L"Filter Settings", L"Frequency"),
              Sz(std::to_wstring(ids[0]) + L";" + std::to_wstring(ids[2]) + L";"));
    // A setting with nothing selected is still written, as empty text.
    EXPECT_EQ(Stored(L"Filter Settings", L"Transmitted power"), Sz(L"")) << "every offered setting";

    // Unknown ids select nothing; a token with trailing letters reads by its digits.
    {
        VRegKey settings(HKEY_CURRENT_USER, KeyPath(L"Filter Settings"), VRegKey::ModeCreate);
        // The stored text is "<ids[1]>abc;999999;<ids[2]>;": the first token reads as ids[1] by
        // its digits, 999999 matches no value and adds nothing.
        settings.Write(L"Frequency",
                       std::to_wstring(ids[1]) + L"abc;999999;" + std::to_wstring(ids[2]) + L";");
    }
    ShowForm();
    std::set<int64_t> selected;
    for (const VCalValueSelection& entry : Form->ViewModel.Filter.CalibrationSelection)
        if (entry.Selected)
            selected.insert(entry.CalValueID);
    // Only the ids named in the store end up selected; ids[0], selected in the first session, is
    // not.
    EXPECT_EQ(selected, (std::set<int64_t>{ids[1], ids[2]}));
}

// Settings that cannot be saved when the window closes are told to the user once, in a box that
// names the file and why: a FIFO at the store's lock file, a full disk (a limit on the size of the
// files this process writes; the folder its user may not write is the store's own test). The store's
// file stays as it was. A FIFO at the store's file itself is set aside, and the settings are saved.
TEST_F(MainFormSettings, SettingsThatCannotBeSavedAtCloseAreToldOnceWithTheFileAndWhy)
{
    const std::string folder = Platform::GetRegistryFolder();
    const std::string store = folder + "/HKEY_CURRENT_USER.reg";
    const std::string lock = folder + "/HKEY_CURRENT_USER.lock";
    // Reads the whole store file as bytes, to compare its content before and after a failed save.
    const auto readStore = [&]
    {
        std::ifstream in(store, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    // The ending every failure message shares, after the file name and the reason.
    const std::wstring lost =
        L".\r\n\r\nThe window's layout, the filter and the map settings of this session are lost.";
    struct
    {
        const char* Name;
        std::function<void()> Plant;
        std::wstring Told; // empty: saved
    } cases[] = {
        {"a FIFO at the lock file",
         [&] { ASSERT_TRUE(unlink(lock.c_str()) == 0 && mkfifo(lock.c_str(), 0600) == 0); },
         L"Ostrolux could not save its settings in " + Utf8ToWide(lock) + L": it is not a regular file" +
             lost},
        {"a full disk", [] {},
         L"Ostrolux could not save its settings in " + Utf8ToWide(store) + L": " +
             Utf8ToWide(SystemErrorMessage(EFBIG)) + lost},
        {"a FIFO at the store's file",
         [&] { ASSERT_TRUE(unlink(store.c_str()) == 0 && mkfifo(store.c_str(), 0600) == 0); }, L""},
    };
    // The cases run in order against one registry, and each one starts a new window.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        {
            // Larger than the files may grow in the full disk's case.
            VRegKey filler(HKEY_CURRENT_USER, KeyPath(L"Filler"), VRegKey::ModeCreate);
            const std::vector<uint8_t> bytes(4000, 0xAB);
            ASSERT_TRUE(filler.WriteBinary(L"Bytes", bytes.data(), static_cast<int>(bytes.size())));
        }
        ShowForm();
        // A value that differs from the default, so the third case can show that the save
        // happened.
        Form->ViewModel.SetNumberOfRecords(777);
        c.Plant();
        const std::string before = c.Told.empty() ? std::string() : readStore(); // never opens the FIFO
        Boxes.ClearCalls();
        {
            // The size limit lives only in this block, so it is lifted again before the store is
            // read back.
            std::optional<Ostrolux::Test::VFileSizeLimit> fullDisk;
            if (std::string(c.Name) == "a full disk")
            {
                // Files written by this process are limited to 8192 bytes; Set reports whether the
                // limit took hold.
                ASSERT_TRUE(fullDisk.emplace(8192).Set);
            }
            CloseForm();
        }
        if (c.Told.empty())
        {
            EXPECT_TRUE(Boxes.Calls().empty());
            EXPECT_EQ(Stored(L"Filter Settings", L"MaxNumberOfDataFiles"), Sz(L"777"));
            continue;
        }
        // Exactly one box per failed close, however many parts of the save failed.
        ASSERT_EQ(Boxes.Calls().size(), 1u);
        EXPECT_EQ(Boxes.Calls()[0].PlainText(), c.Told);
        EXPECT_EQ(Boxes.Calls()[0].Flags, static_cast<uint32_t>(MB_ICONEXCLAMATION));
        // A failed save leaves the store's file byte for byte as it was.
        EXPECT_TRUE(readStore() == before) << "the store changed";
        // Removes whatever is left at the lock path, a FIFO included, so the next case does not
        // start with it.
        unlink(lock.c_str());
    }
}

TEST(WindowPlacement, TheTitleBarMustLieOnTheWorkArea)
{
    // A work area 1920 wide from x 0, and 1050 high from y 30 down to y 1080.
    const QRect work(0, 30, 1920, 1050); // top 30, bottom 1080 (exclusive), right 1920 (exclusive)
    const int titleBar = 30;
    // The cases pin the edges: tops from 31 to 1049 are accepted and 30 and 1050 are not; lefts
    // from -800 to 1920 are accepted and -801 and 1921 are not.
    const struct
    {
        QRect Normal;
        bool Accepted;
    } cases[] = {
        {QRect(100, 100, 800, 600), true},
        {QRect(100, 30, 800, 600), false}, // top exactly on the work area's top
        {QRect(100, 31, 800, 600), true},
        {QRect(100, 1049, 800, 600), true}, // the title bar ends one pixel above the bottom
        {QRect(100, 1050, 800, 600), false},
        {QRect(-800, 100, 800, 600), true}, // right edge touching the left edge
        {QRect(-801, 100, 800, 600), false},
        {QRect(1920, 100, 800, 600), true}, // left edge on the right edge
        {QRect(1921, 100, 800, 600), false},
    };
    // A failure message gives the rectangle's top-left corner, the only coordinates that differ
    // between cases.
    for (const auto& c : cases)
        EXPECT_EQ(IsPlacementOnWorkArea(work, c.Normal, titleBar), c.Accepted)
            << c.Normal.x() << "," << c.Normal.y();
}

} // namespace
} // namespace Ostrolux
