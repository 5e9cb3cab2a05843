#pragma once

// Paths of any length for tests. The system refuses a path longer than PATH_MAX (4,096 bytes with
// its terminator) and a name longer than NAME_MAX (255 bytes), so a deep tree is built one name at a
// time, each folder made and opened relative to the one above it: a tree may then hold paths longer
// than any call could name. Lengths are bytes, as the system counts them.

#include <string>
#include <string_view>

namespace Ostrolux::Test
{

// A relative path ("a/b/name") of exactly bytes bytes: folder names of at most 200 bytes, then a
// last name of at least 50 bytes (less when the whole is shorter) that ends in suffix. Every name
// repeats unit as often as it fits and is filled up with 'n', so the path holds unit's characters
// whole (unit and suffix should be valid UTF-8; bytes must leave room for suffix and one more).
std::string RelativePathOfLength(size_t bytes, std::string_view unit, std::string_view suffix);

// Creates the folder root + "/" + relative (root exists) with its missing parents. Throws
// std::runtime_error when a folder cannot be made.
void MakeFoldersBelow(const std::string& root, const std::string& relative);

// Writes the file root + "/" + relative with exactly these bytes, creating its missing folders.
// Throws std::runtime_error when it cannot be written.
void WriteFileBelow(const std::string& root, const std::string& relative, std::string_view bytes);

} // namespace Ostrolux::Test
