// The CSV export of the results list, against byte-exact files: the encoding, the header, the quoting,
// the size question, the reports and the failures (a path that cannot be created, a full disk).
#include "app/ResultsExport.h"

#include "app/ListFilesModel.h"
#include "app/MainForm.h"
#include "app/ResultsText.h"
#include "foundation/files/NetworkShare.h"
#include "foundation/files/Path.h"
#include "foundation/text/Encoding.h"
#include "foundation/text/UserLocale.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TimeSettings.h"
#include "tests/support/app/MainFormWait.h"
#include "tests/support/app/StandInQuorvane.h"
#include "tests/support/app/TestApplicationContext.h"
#include "tests/support/qt/FileDialogRecorder.h"
#include "tests/support/qt/MessageBoxRecorder.h"
#include "tests/support/qt/PlainMessageBoxRecorder.h"
#include "toolkit/application/FileDrag.h"
#include "toolkit/application/ProcessStart.h"
#include "toolkit/application/SynchronizationContextHost.h"
#include "toolkit/dialogs/MessageBoxFlags.h"
#include "toolkit/label/MarkupText.h"

#include <QDir>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

using Ostrolux::Test::VFileDialogRecorder;
using Ostrolux::Test::VMessageBoxRecorder;

// Builds the bytes the export is expected to write: the FF FE byte-order mark, then each character
// as two bytes, low byte first. For example, L"A" gives FF FE 41 00.
std::string Utf16File(const std::wstring& text)
{
    std::string bytes = "\xFF\xFE";
    for (wchar_t c : text)
    {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>((c >> 8) & 0xFF);
    }
    return bytes;
}

// Splits CSV text as RFC 4180 reads it: records of fields, quotes doubled inside quoted fields.
std::vector<std::vector<std::wstring>> ParseCsv(const std::wstring& text)
{
    // Starts with one record holding one empty field, so the loop always has a current field to
    // append to.
    std::vector<std::vector<std::wstring>> records(1);
    records.back().emplace_back();
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const wchar_t c = text[i];
        if (quoted)
        {
            // Inside quotes, a doubled quote adds one quote and ++i skips its partner. A lone
            // quote closes the field.
            if (c == L'"' && i + 1 < text.size() && text[i + 1] == L'"')
                records.back().back() += text[++i];
            else if (c == L'"')
                quoted = false;
            else
                records.back().back() += c;
        }
        else if (c == L'"')
            quoted = true;
        else if (c == L',')
            records.back().emplace_back();
        else if (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n')
        {
            // Only CR followed by LF ends a record. A lone CR or LF outside quotes stays in the
            // field as data. The LF is skipped, and the new record opens with one empty field.
            ++i;
            records.emplace_back(1);
        }
        else
            records.back().back() += c;
    }
    // The export ends every record with CRLF, so the record opened after the last CRLF is empty
    // and is dropped here.
    records.pop_back();
    return records;
}

// Reverses Utf16File: it starts at byte 2 to skip the byte-order mark and joins each byte pair,
// low byte first. An odd trailing byte is ignored by the i + 1 bound.
std::wstring Utf16Text(const std::string& bytes)
{
    std::wstring text;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        text += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                     (static_cast<unsigned char>(bytes[i + 1]) << 8));
    return text;
}

// The mark-up of a plain text as a box receives it.
std::wstring AsAsked(const std::wstring& plain)
{
    // Boxes are recorded with their mark-up, so expected plain texts are compared in that form.
    return VMarkupText::FromPlainText(plain).GetMarkup();
}

TEST(ResultsExportText, FieldsQuestionsAndReports)
{
    // The second argument forces quoting. Without it, a plain value stays bare, and an empty value
    // stays empty.
    EXPECT_EQ(CsvField(L"a", true), L"\"a\"");
    EXPECT_EQ(CsvField(L"a", false), L"a");
    EXPECT_EQ(CsvField(L"", false), L"");
    EXPECT_EQ(CsvField(L"say \"hi\"", true), L"\"say \"\"hi\"\"\"");
    // A comma, a quote, a CR or an LF forces quotes even when quoting is not asked for.
    for (const wchar_t* special : {L"1,5", L"5\"", L"a\rb", L"a\nb"})
        EXPECT_EQ(CsvField(special, false).front(), L'"') << special;

    // The question depends on the product of the two arguments. 3000 × 1000 = 3,000,000 bytes,
    // divided by 1,048,576, gives 2.86 MB.
    EXPECT_EQ(ExportSizeQuestion(3000, 1000),
              L"The output file will be large - approximately 2.86 MB. Do you want to continue with the "
              L"export?");
    // 2,000,000 bytes is below 2,097,152, so nothing is asked. Only a size strictly above 2 MB
    // asks.
    EXPECT_EQ(ExportSizeQuestion(2000, 1000), std::nullopt);
    EXPECT_EQ(ExportSizeQuestion(2097152, 1), std::nullopt) << "exactly 2 MB asks nothing";
    // 3000 × 1,000,000 = 3,000,000,000 bytes, divided by 1,073,741,824, gives 2.79 GB, so the unit
    // switches to GB.
    EXPECT_EQ(ExportSizeQuestion(3000, 1000000),
              L"The output file will be large - approximately 2.79 GB. Do you want to continue with the "
              L"export?");

    // The count decides between "file" and "files".
    EXPECT_EQ(ExportReportText(1), L"Export completed.\r\nDetails for 1 file exported.");
    EXPECT_EQ(ExportReportText(2), L"Export completed.\r\nDetails for 2 files exported.");
}

// The window of these tests: the start-up question about locations is answered Yes like the export's
// size question, and the Locations dialog it would open is not shown.
class VExportMainForm : public TMainForm
{
public:
    void ShowLocationSettings() override {}
};

class ResultsExport : public testing::Test
{
protected:
    // Waiting until idle lets the start-up finish, with its location question answered Yes by
    // Boxes. Its calls are then cleared, so each test counts only its own boxes.
    void SetUp() override
    {
        Form = std::make_unique<VExportMainForm>();
        Form->show();
        ASSERT_TRUE(Ostrolux::Test::WaitUntilIdle(*Form));
        Boxes.ClearCalls();
    }

    // The window is destroyed while the recorders, the context and the temporary folder still
    // exist.
    void TearDown() override { Form.reset(); }

    void ShowRows(std::vector<VDBDataFile> rows)
    {
        // TotalCount is set before the move, while rows still has its size. Raising Updated makes
        // the list show these rows without running a query.
        Form->ViewModel.TotalCount = static_cast<int64_t>(rows.size());
        Form->ViewModel.DataFiles = std::move(rows);
        Form->ViewModel.DataFilesChangedEvent.Raise(VDataFilesChanged::Updated);
    }

    // With a size of 1,048,576 bytes, the size column reads "1.000000". Because
    // IsLocationAvailable is true, the availability column reads "Yes".
    static VDBDataFile Row(const std::wstring& folder, const std::wstring& name)
    {
        VDBDataFile row;
        row.FileLocation = folder;
        row.FileName = name;
        row.FileSize = 1048576;
        row.DataTypeName = L"ME70";
        row.IsLocationAvailable = true;
        row.StartTime = VDateTime(2023, 5, 17, 8, 15, 30, 2500);
        row.StopTime = VDateTime(2023, 5, 17, 9, 0, 0, 0);
        return row;
    }

    static std::vector<VDBDataFile> Rows(int count)
    {
        std::vector<VDBDataFile> rows;
        for (int i = 0; i < count; ++i)
            rows.push_back(Row(L"/survey/", L"D" + std::to_wstring(i) + L".raw"));
        return rows;
    }

    // Exports into out.csv and returns the file's bytes.
    std::string Export(bool selectedOnly)
    {
        // The save dialog's answer is queued before the export asks for it. A size question, if
        // any, gets the default answer Yes from Boxes.
        Dialogs.QueueAnswer({Folder.WidePathOf("out.csv")});
        Form->ExportResults(selectedOnly);
        return Folder.ReadFile("out.csv");
    }

    std::vector<std::wstring> ExportedNames(bool selectedOnly)
    {
        std::vector<std::wstring> names;
        const auto records = ParseCsv(Utf16Text(Export(selectedOnly)));
        // Record 0 is the header, and field 0 of each row is the file name.
        for (size_t i = 1; i < records.size(); ++i)
            names.push_back(records[i][0]);
        return names;
    }

    Ostrolux::Test::VScopedUserLocale Locale{MakeCUserLocale()};
    Ostrolux::Test::VTestApplicationContext App;
    VSynchronizationContextHost Host;
    VMessageBoxRecorder Boxes{IDYES};
    Ostrolux::Test::VPlainMessageBoxRecorder PlainBoxes;
    // Starting a process is replaced by a call that only reports success, so nothing is launched.
    VScopedProcessStart Start{[](const std::wstring&, const std::vector<std::wstring>&) { return true; }};
    VFileDialogRecorder Dialogs;
    Ostrolux::Test::VTempFolder Folder;
    // Declared last, so it is built after, and destroyed before, every recorder it uses.
    std::unique_ptr<TMainForm> Form;
};

TEST_F(ResultsExport, TheFileByteForByteAndTheReport)
{
    VDBDataFile full = Row(L"/survey/", L"D1.raw");
    full.MinLatitude = -12.5;
    full.MaxLatitude = 38;
    full.MinLongitude = 100.25;
    full.MaxLongitude = 101;
    full.PingCount = 42;
    full.Calibrations = {VCalValue(1, true, 38, 2, -1), VCalValue(3, true, 1000, 0, -1)};
    ShowRows({full});

    const std::string bytes = Export(false);
    ASSERT_EQ(Dialogs.Requests().size(), 1u);
    const VFileDialogRequest request = Dialogs.Requests()[0];
    EXPECT_EQ(request.Mode, VFileDialogMode::SaveFile);
    EXPECT_EQ(request.Caption, L"Export Results");
    EXPECT_TRUE(request.FileName.empty());
    EXPECT_EQ(request.Filters, (std::vector<std::wstring>{L"Comma-separated values(*.csv)"}));
    EXPECT_EQ(request.DefaultSuffix, L"csv");
    EXPECT_EQ(request.Owner, Form.get());
    EXPECT_EQ(request.Folder, QDir::homePath().toStdWString()) << "the first export starts at home";

    // The dates are formatted by the same call the export uses. In the expected line the start
    // date is quoted, while the end date is bare.
    const std::wstring start = full.StartTime.ToLocaleString(true);
    const std::wstring stop = full.StopTime.ToLocaleString(true);
    // The two calibration values fill the frequency and power columns, and the pulse length column
    // stays an empty quoted field.
    const std::wstring expected =
        L"File name,Data file format,File location,File size (MB),Is available,Start date/time,"
        L"End date/time,Minimum latitude,Maximum latitude,Minimum longitude,Maximum longitude,Ping count,"
        L"Frequency (kHz),Transmitted pulse length (ms),Transmitted power (W)\r\n"
        L"\"D1.raw\",\"ME70\",\"/survey/\",\"1.000000\",\"Yes\",\"" +
        start + L"\"," + stop + L",-12.5,38.0,100.25,101.0,42,\"38.0\",\"\",\"1000.0\"\r\n";
    // Comparing bytes checks the byte-order mark, the UTF-16 encoding and the CRLF line ends at
    // once.
    EXPECT_EQ(bytes, Utf16File(expected));
    ASSERT_EQ(Boxes.Calls().size(), 1u);
    EXPECT_EQ(Boxes.Calls()[0].Markup(), AsAsked(L"Export completed.\r\nDetails for 1 file exported."));
    EXPECT_EQ(Boxes.Calls()[0].Flags, static_cast<uint32_t>(MB_ICONINFORMATION));

    // An existing file is replaced, and a row without bounds or pings has empty bare fields.
    ShowRows({Row(L"/survey/", L"D2.raw"), Row(L"/survey/", L"D3.raw")});
    const std::wstring again = Utf16Text(Export(false));
    // After the end date, the four bounds and the ping count are five empty bare fields, followed
    // by three empty quoted calibration fields.
    EXPECT_NE(again.find(L"\"" + start + L"\"," + stop + L",,,,,,\"\",\"\",\"\"\r\n"), std::wstring::npos);
    // Three records: the header and the two new rows. Nothing is left from the earlier file.
    EXPECT_EQ(ParseCsv(again).size(), 3u);
    EXPECT_EQ(Boxes.Calls().back().Markup(), AsAsked(L"Export completed.\r\nDetails for 2 files exported."));
    // The second export opens where the first was saved, with the same name and filter.
    ASSERT_EQ(Dialogs.Requests().size(), 2u);
    const VFileDialogRequest& second = Dialogs.Requests()[1];
    // The dialog's folder has no trailing slash, while WidePathOf("") ends with one.
    EXPECT_EQ(second.Folder + L"/", Folder.WidePathOf(""));
    EXPECT_TRUE(second.FileName.empty());
    EXPECT_EQ(second.Filters, request.Filters);
}

TEST_F(ResultsExport, NamesWithCommasQuotesAndLineBreaksReadBackWhole)
{
    const std::vector<std::wstring> names = {L"a,b.raw", L"say \"hi\".raw", L"two\nlines.raw", L"cr\r.raw"};
    std::vector<VDBDataFile> rows;
    for (const std::wstring& name : names)
        rows.push_back(Row(L"/odd \"folder\", here/", name));
    ShowRows(rows);
    const auto records = ParseCsv(Utf16Text(Export(false)));
    ASSERT_EQ(records.size(), 5u);
    for (size_t i = 0; i < names.size(); ++i)
    {
        // Exactly 15 fields per record shows that the commas, quotes and line breaks stayed inside
        // their quoted fields.
        ASSERT_EQ(records[i + 1].size(), 15u) << i;
        EXPECT_EQ(records[i + 1][0], names[i]);
        EXPECT_EQ(records[i + 1][2], L"/odd \"folder\", here/");
    }
}

TEST_F(ResultsExport, SelectedRowsInListOrder)
{
    ShowRows(Rows(10));
    for (int row : {7, 2, 5})
        Form->listFiles->selectionModel()->select(Form->listFilesModel->index(row, 0),
                                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Rows are selected in the order 7, 2, 5, but are written in list order.
    EXPECT_EQ(ExportedNames(true), (std::vector<std::wstring>{L"D2.raw", L"D5.raw", L"D7.raw"}));
    EXPECT_EQ(Boxes.Calls().back().Markup(), AsAsked(L"Export completed.\r\nDetails for 3 files exported."));
    // With selectedOnly false, the selection is ignored and all 10 rows are written.
    EXPECT_EQ(ExportedNames(false).size(), 10u);
}

TEST_F(ResultsExport, LargeExportsAskFirstAndNoWritesNothing)
{
    // A long first name makes every line count: 15 columns of about 2,000 characters each.
    std::vector<VDBDataFile> rows = Rows(100);
    rows[0].FileName = std::wstring(2000, L'x');
    ShowRows(rows);
    // No is queued for the size question, so the export stops before the file is created.
    Boxes.QueueAnswers({IDNO});
    Dialogs.QueueAnswer({Folder.WidePathOf("large.csv")});
    Form->ExportResults(false);
    ASSERT_EQ(Boxes.Calls().size(), 1u);
    EXPECT_EQ(Boxes.Calls()[0].Flags, static_cast<uint32_t>(MB_YESNO));
    EXPECT_NE(Boxes.Calls()[0].PlainText().find(L"approximately 2."), std::wstring::npos)
        << Boxes.Calls()[0].PlainText();
    EXPECT_FALSE(std::filesystem::exists(Folder.PathOf("large.csv")));

    // Only the selected rows count.
    Boxes.ClearCalls();
    Form->listFiles->selectionModel()->select(Form->listFilesModel->index(3, 0),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(ExportedNames(true), std::vector<std::wstring>{L"D3.raw"});
    // One selected row asks no size question, so the only box is the report.
    EXPECT_EQ(Boxes.Calls().size(), 1u) << "no question for one selected row";

    // A cancelled dialog does nothing.
    Boxes.ClearCalls();
    // No dialog answer is queued, so the dialog is cancelled and no box appears.
    Form->ExportResults(false);
    EXPECT_TRUE(Boxes.Calls().empty());
}

TEST_F(ResultsExport, FailuresAreReportedAndTheProgramGoesOn)
{
    ShowRows(Rows(4000));
    // The folder "missing" does not exist, so the file cannot be created.
    Dialogs.QueueAnswer({Folder.WidePathOf("missing/out.csv")});
    Form->ExportResults(false);
    ASSERT_EQ(Boxes.Calls().size(), 1u);
    EXPECT_EQ(Boxes.Calls()[0].PlainText(), L"Export failed: could not create the specified file.");
    EXPECT_EQ(Boxes.Calls()[0].Flags, static_cast<uint32_t>(MB_ICONERROR));

    // A full disk: the file may grow to 64 KB only.
    Boxes.ClearCalls();
    std::string bytes;
    {
        // The limit holds only inside this scope, so the later export is not limited.
        const Ostrolux::Test::VFileSizeLimit limit(65536);
        ASSERT_TRUE(limit.Set);
        bytes = Export(false);
    }
    // The partial file is left as written, and it ends exactly at the limit.
    EXPECT_EQ(bytes.size(), 65536u) << "what was written stays";
    ASSERT_EQ(Boxes.Calls().size(), 1u);
    EXPECT_EQ(Boxes.Calls()[0].Flags, static_cast<uint32_t>(MB_ICONERROR));
    EXPECT_NE(Boxes.Calls()[0].PlainText().find(L"Export failed"), std::wstring::npos);

    // The program runs on: the next export works.
    Boxes.ClearCalls();
    EXPECT_EQ(ExportedNames(false).size(), 4000u);
}

// A file at a path as long as Linux allows (4,095 bytes: deep folders of two-byte names and a name
// of 255 bytes) is stored, read back by the window's query, listed, found by a keyword from deep in
// its folder, exported, dragged out, shown in the file manager and opened in Quorvane, its name and
// folder whole in each.
TEST_F(ResultsExport, APathAsLongAsLinuxAllowsStaysWholeFromTheCatalogueToEveryUse)
{
    // Each segment is 100 two-byte characters plus "/", which is 201 bytes. Starting from "/long/"
    // (6 bytes), the loop stops after 18 segments at 3,624 bytes, because one more would leave too
    // little room.
    const std::wstring twoByte(100, L'\u00e9');
    std::wstring folder = L"/long/";
    while (Utf8Length(folder) + 2 * 201 < 3840)
        folder += twoByte + L"/";
    // The deepest folder holds the keyword and fills the folder up to 3,840 bytes.
    std::wstring deepest = L"Kiwa";
    // "Kiwa" brings the folder to 3,628 bytes. The loop adds 105 two-byte characters to reach
    // 3,838, leaving 2 bytes.
    while (Utf8Length(folder + deepest) + 2 + 1 <= 3840)
        deepest += L'\u00e9';
    // 3,840 − 1 − 3,838 = 1 'n' fills the odd byte that a two-byte character cannot, and "/" makes
    // 3,840.
    folder += deepest + std::wstring(3840 - 1 - Utf8Length(folder + deepest), L'n') + L"/";
    // 125 two-byte characters (250 bytes) plus "n.raw" (5 bytes) make 255 bytes. With the
    // 3,840-byte folder, the path is 4,095 bytes.
    const std::wstring name = std::wstring(125, L'\u00e9') + L"n.raw";
    ASSERT_EQ(Utf8Length(folder), 3840u);
    ASSERT_EQ(Utf8Length(name), MaxNameLength);
    const std::wstring path = folder + name;
    ASSERT_EQ(Utf8Length(path), MaxPathLength - 1);

    IOstroluxDb& db = *App.Context().Db;
    VDBLocation location;
    location.Path = L"/long/";
    location.IsAvailable = true;
    // The row is stored under the location "/long/", so the window's query finds it.
    const VAddLocationResult added = db.AddLocation(location);
    ASSERT_TRUE(added.LocationID.has_value());
    VDBDataFile stored = Row(folder, name);
    stored.LocationID = *added.LocationID;
    stored.DataTypeID = 0xB0000000;
    db.AddOrUpdateDataFile(stored);

    const auto query = [this]
    {
        // Refresh starts a query, and the data is read only after IsQueryRunning turns false or 10
        // seconds pass.
        Form->ViewModel.Refresh();
        EXPECT_TRUE(QTest::qWaitFor([this] { return !Form->ViewModel.IsQueryRunning; }, 10000));
        return Form->ViewModel.DataFiles.size();
    };
    ASSERT_EQ(query(), 1u);
    EXPECT_EQ(Form->ViewModel.DataFiles[0].FileLocation, folder);
    EXPECT_EQ(Form->ViewModel.DataFiles[0].FileName, name);
    EXPECT_EQ(Form->listFilesData(0, 0).toStdWString(), name);
    EXPECT_EQ(Form->listFilesData(0, ListFilesFolderColumn).toStdWString(), folder);

    // Found by a keyword from its deepest folder.
    Form->ViewModel.Filter.SetKeywords({L"kiwa"});
    EXPECT_TRUE(QTest::qWaitFor([this] { return !Form->ViewModel.IsQueryRunning; }, 10000));
    EXPECT_EQ(Form->ViewModel.DataFiles.size(), 1u);
    Form->ViewModel.Filter.SetKeywords({L"kiwi"});
    EXPECT_TRUE(QTest::qWaitFor([this] { return !Form->ViewModel.IsQueryRunning; }, 10000));
    EXPECT_EQ(Form->ViewModel.DataFiles.size(), 0u);
    // With the keywords cleared, the query is run again so the row is back for the steps below.
    Form->ViewModel.Filter.SetKeywords({});
    ASSERT_EQ(query(), 1u);

    const auto records = ParseCsv(Utf16Text(Export(false)));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1][0], name);
    EXPECT_EQ(records[1][2], folder);

    Form->listFiles->selectionModel()->select(Form->listFilesModel->index(0, 0),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(Form->GetSelectedFilePaths(), std::vector<std::wstring>{path});
    const std::unique_ptr<QMimeData> drag = MakeFileDragData(Form->GetSelectedFilePaths());
    ASSERT_EQ(drag->urls().size(), 1);
    EXPECT_EQ(drag->urls()[0].toLocalFile().toStdWString(), path);

    std::vector<std::pair<std::wstring, std::vector<std::wstring>>> shown;
    // The hook records the folder and files instead of opening a file manager. It is removed right
    // after the click.
    SetShowFilesHook([&](const std::wstring& shownFolder, const std::vector<std::wstring>& files)
                     { shown.emplace_back(shownFolder, files); });
    Form->mnuShowInExplorerClick();
    SetShowFilesHook(nullptr);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, folder);
    EXPECT_EQ(shown[0].second, std::vector<std::wstring>{path});

    const Ostrolux::Test::VTempFolder programs;
    const std::wstring quorvane = Ostrolux::Test::InstallStandInQuorvane(programs, 12);
    std::vector<std::wstring> arguments;
    const VScopedProcessStart start(
        [&](const std::wstring& program, const std::vector<std::wstring>& given)
        {
            EXPECT_EQ(program, quorvane);
            arguments = given;
            return true;
        });
    Form->mnuOpenInQuorvaneClick();
    // One file gives one argument: its folder and name joined into the whole 4,095-byte path.
    EXPECT_EQ(arguments, std::vector<std::wstring>{path});
}

} // namespace
} // namespace Ostrolux
