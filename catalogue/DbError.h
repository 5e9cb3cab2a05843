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

} // namespace Ostrolux
