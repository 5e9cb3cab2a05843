#pragma once

// Opening data files in the analysis program Quorvane: the program found through the registry, and
// the argument list that names the files, grouped by folder (each folder's first file with its full
// path, then the names of the folder's further files), kept within the length that the program's
// command line allows. The program starts with an argument vector, so a file name with blanks or
// quotes arrives as one argument.

#include <cstddef>
#include <string>
#include <vector>

namespace Ostrolux
{

// The longest command line handed to Quorvane, counted in its quoted form: per folder a blank, a
// double quote, the folder, the first name and a double quote; per further name a blank, a double
// quote, the name and a double quote.
inline constexpr size_t MaxQuorvaneCommandLineLength = 32500;
// Above this many megabytes (the truncated total) the user is asked before the files open.
inline constexpr long long QuorvaneSizeQuestionMB = 1000;

struct VQuorvaneCommandLine
{
    // The program's arguments, grouped by folder in the order of each folder's first file.
    std::vector<std::wstring> Arguments;
    // The quoted command line's length.
    size_t Length = 0;
    // The files taken, from the first on: the files after the first that would pass the length limit
    // are left out.
    int AcceptedCount = 0;
    double AcceptedSizeMB = 0;
};

// The arguments of the files (three sequences of equal length, in request order; folders end in '/').
// Folders are compared exactly.
VQuorvaneCommandLine BuildQuorvaneCommandLine(const std::vector<std::wstring>& folders,
                                              const std::vector<std::wstring>& names,
                                              const std::vector<double>& sizesMB);

// The full path of Quorvane's executable, or empty when no acceptable installation is found: first
// HKEY_CLASSES_ROOT "Quorvane.Application\DefaultIcon" (its default value, one pair of enclosing
// quotes removed; accepted from version 11.1), then the last value of HKEY_LOCAL_MACHINE
// "SOFTWARE\Quorvane Software\Quorvane\ExeInstalledTo" in the 64-bit view (a folder gets
// "/Quorvane.exe"; accepted from version 12). A file without a version block counts as 0.0.
std::wstring FindQuorvaneExecutable();

} // namespace Ostrolux
