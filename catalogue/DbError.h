#pragma once

#include <stdexcept>
#include <string>

namespace Ostrolux
{

// The exception of the whole catalogue database: the connection layer throws it for every engine
// failure, and the catalogue operations for their own refusals. The message is UTF-8 text.
class DbError : public std::runtime_error
{
public:
    explicit DbError(const std::string& message) : std::runtime_error(message) {}
    explicit DbError(const char* message) : std::runtime_error(message) {}
};

// The catalogue's file or folder cannot be used as it stands (read-only, a full disk): the message
// says so, naming the file or folder, in words for the user.
class DbFileStateError : public DbError
{
public:
    explicit DbFileStateError(const std::string& message) : DbError(message) {}
};

// A write that failed because the disk (or the user's quota) holding the catalogue is full. The
// message names the catalogue's folder (UTF-8).
class DbDiskFullError : public DbFileStateError
{
public:
    explicit DbDiskFullError(const std::string& folder)
        : DbFileStateError("The catalogue could not be written because the disk is full: " + folder + "."),
          FolderPath(folder)
    {
    }

    const std::string& Folder() const { return FolderPath; }

private:
    std::string FolderPath;
};

} // namespace Ostrolux
