/*
 * Exports the main list's rows to a UTF-16 CSV file. ExportResults asks for a target file and
 * takes either all rows or the selected ones. It estimates the output size and asks before a large
 * export. It then writes a line of column captions followed by one line per row through
 * WriteCsvLine and CsvField. It ends by reporting either the count written or which step failed.
 */
#include "app/ResultsExport.h"

#include "app/ListFilesModel.h"
#include "app/MainForm.h"
#include "foundation/files/File.h"
#include "foundation/files/TextWriter.h"
#include "foundation/text/Format.h"
#include "toolkit/dialogs/FileDialog.h"
#include "toolkit/dialogs/MessageBox.h"
#include "toolkit/dialogs/MessageBoxFlags.h"

#include <QTableView>

namespace Ostrolux
{

namespace
{

const wchar_t CreateFailedText[] = L"Export failed: could not create the specified file.";
const wchar_t WriteFailedText[] =
    L"Export failed: the file could not be written completely. It holds only part of the results.";
constexpr double BytesPerMegabyte = 1048576.0;

} // namespace

// Quotes a field when asked or when it holds a comma, quote, CR or LF, doubling each embedded
// quote. For example, a"b becomes "a""b", while plain text is returned unchanged.
std::wstring CsvField(const std::wstring& text, bool quoted)
{
    if (!quoted && text.find_first_of(L",\"\r\n") == std::wstring::npos)
        return text;
    std::wstring field = L"\"";
    for (wchar_t c : text)
    {
        if (c == L'"')
            field += L'"';
        field += c;
    }
    field += L'"';
    return field;
}

// Fields are joined with commas and the line ends in CRLF. An empty vector writes a bare CRLF.
void WriteCsvLine(VUnicodeOutStreamAbstract& stream, const std::vector<VCsvField>& fields)
{
    std::wstring line;
    for (size_t i = 0; i < fields.size(); ++i)
    {
        if (i > 0)
            line += L',';
        line += CsvField(fields[i].Text, fields[i].Quoted);
    }
    line += L"\r\n";
    stream << line;
}

// The estimate is characters per line times lines, divided by 1048576. For example, 1000 × 3000 =
// 3000000 gives about 2.86 MB and a question. At 2 MB or less, nothing is asked, and above 1024 MB
// the size is shown in GB.
std::optional<std::wstring> ExportSizeQuestion(uint64_t lineLength, uint64_t count)
{
    const double megabytes = static_cast<double>(lineLength) * static_cast<double>(count) / BytesPerMegabyte;
    if (megabytes <= 2)
        return std::nullopt;
    if (megabytes > 1024)
        return Format(L"The output file will be large - approximately %.2f GB. Do you want to continue with "
                      L"the export?",
                      megabytes / 1024);
    return Format(L"The output file will be large - approximately %.2f MB. Do you want to continue with the "
                  L"export?",
                  megabytes);
}

// Only a count of 1 takes the singular wording, so 0 reads "0 files".
std::wstring ExportReportText(int64_t count)
{
    if (count == 1)
        return L"Export completed.\r\nDetails for 1 file exported.";
    return Format(L"Export completed.\r\nDetails for %lld files exported.", static_cast<long long>(count));
}

void TMainForm::ExportResults(bool selectedOnly)
{
    VFileDialogRequest request;
    request.Owner = this;
    request.Mode = VFileDialogMode::SaveFile;
    request.Caption = L"Export Results";
    request.Filters = {L"Comma-separated values(*.csv)"};
    request.DefaultSuffix = L"csv";
    request.RecentFolderKey = L"Export Results";
    const std::vector<std::wstring> chosen = ShowFileDialog(request);
    // An empty choice means the dialog was cancelled.
    if (chosen.empty())
        return;

    const int itemCount = listFilesModel->GetItemCount();
    std::vector<int> rows;
    if (selectedOnly)
        rows = GetSelectedRows();
    else
        for (int row = 0; row < itemCount; ++row)
            rows.push_back(row);

    const std::vector<VListColumn>& columns = listFilesModel->GetColumns();
    // With no items there is no sample row, so no size question is asked.
    if (itemCount > 0)
    {
        // The first item's caption counts once for every sub-item column.
        const size_t captionLength = static_cast<size_t>(listFilesData(0, 0).size());
        uint64_t lineLength = 0;
        for (size_t column = 1; column < columns.size(); ++column)
            lineLength +=
                captionLength + static_cast<size_t>(listFilesData(0, static_cast<int>(column)).size());
        if (const auto question = ExportSizeQuestion(lineLength, rows.size()))
            if (ShowTextMessage(*question, MB_YESNO, L"") != IDYES)
                return;
    }

    VUTF16TextOutStream stream;
    try
    {
        // A creation failure is reported separately from a write failure and leaves nothing to
        // close.
        stream.Open(chosen.front(), VUnicodeOutStreamAbstract::ModeCreate);
    }
    catch (const VFileError&)
    {
        ShowTextMessage(CreateFailedText, MB_ICONERROR, L"");
        return;
    }

    int64_t written = 0;
    try
    {
        std::vector<VCsvField> fields;
        // Captions are quoted only when their text needs it.
        for (const VListColumn& column : columns)
            fields.push_back({column.Caption.toStdWString(), false});
        WriteCsvLine(stream, fields);

        for (int row : rows)
        {
            fields.clear();
            for (size_t c = 0; c < columns.size(); ++c)
            {
                const int column = static_cast<int>(c);
                // Calibration columns (Tag >= 0) take their text from the data file when the row
                // index is within DataFiles, and otherwise fall back to the list's cell.
                if (columns[c].Tag >= 0 && static_cast<size_t>(row) < ViewModel.DataFiles.size())
                    // Computed anew: the list's cells are cut, the export's are not.
                    fields.push_back(
                        {FormatCalibrationValues(ViewModel.DataFiles[static_cast<size_t>(row)].Calibrations,
                                                 columns[c].Tag),
                         true});
                else
                    fields.push_back(
                        {listFilesData(row, column).toStdWString(), column <= 5 || columns[c].Tag >= 0});
            }
            WriteCsvLine(stream, fields);
            ++written;
        }
        // Close stays inside the try so that a failure while flushing is reported as a partial
        // write.
        stream.Close();
    }
    catch (const VFileError&)
    {
        try
        {
            // This close is best-effort, and its own failure is swallowed so that the single
            // write-failure box still shows.
            stream.Close();
        }
        catch (const VFileError&)
        {
            // Already reported below; the file keeps what reached it.
        }
        ShowTextMessage(WriteFailedText, MB_ICONERROR, L"");
        return;
    }
    // written counts data lines only, not the caption line.
    ShowTextMessage(ExportReportText(written), MB_ICONINFORMATION, L"");
}

} // namespace Ostrolux
