#pragma once

// The CSV export of the results list: UTF-16LE with the byte-order mark, CR LF after every line,
// fields separated by ",". A quoted field is always written between double quotes; a bare field only
// when it holds a comma, a double quote, CR or LF. Double quotes inside a field are doubled, so any
// file name reads back as one field. Qt-free; TMainForm::ExportResults (ResultsExport.cpp) drives it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Ostrolux
{

class VUnicodeOutStreamAbstract;

struct VCsvField
{
    std::wstring Text;
    bool Quoted = false;
};

// The field as it stands in the file.
std::wstring CsvField(const std::wstring& text, bool quoted);
// Writes the fields as one line, CR LF included.
void WriteCsvLine(VUnicodeOutStreamAbstract& stream, const std::vector<VCsvField>& fields);

// The question asked before a large export: lineLength characters per line (the estimate of the first
// item) times count lines, in megabytes; nothing up to 2 MB.
std::optional<std::wstring> ExportSizeQuestion(uint64_t lineLength, uint64_t count);
// "Export completed.\r\nDetails for 1 file exported." / "... N files exported."
std::wstring ExportReportText(int64_t count);

} // namespace Ostrolux
