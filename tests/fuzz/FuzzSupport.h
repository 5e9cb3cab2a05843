#pragma once

// What the fuzz targets share: a folder of the process for the files that each input is written
// to, and the scan's handling of one data file.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Ostrolux::Fuzz
{

// Says what went wrong on stderr and aborts, so that the fuzzer reports the input (or, for a fault
// of the set-up, stops: it would test nothing).
[[noreturn]] void Fail(const std::string& message);

// A fresh folder for this process's files, made on first use and removed when the process ends.
const std::string& WorkFolder();

// Writes the bytes as the file of that name in the work folder (replacing it); returns its wide
// path. A file that cannot be written ends the process: the fuzzer would test nothing.
std::wstring WriteInput(std::string_view name, const uint8_t* data, size_t size);

// Writes the bytes as the file at that path (replacing it); a file that cannot be written ends the
// process.
void WriteFile(const std::string& path, const uint8_t* data, size_t size);
void WriteFile(const std::wstring& path, const uint8_t* data, size_t size);

// The wide path of a file of the work folder.
std::wstring InputPath(std::string_view name);

// Removes a file of the work folder, if it is there.
void RemoveInput(std::string_view name);

// What a scan does with a data file: the standard registry's name test (which must accept the path)
// and content tests pick a reader; the reader computes the fingerprint, reads the file, and every
// result is read as the catalogue record is made from it. Exceptions end the file's reading, as the
// scan catches them.
void ReadAsScan(const std::wstring& path);

} // namespace Ostrolux::Fuzz
