#pragma once

// A body of bytes held in memory with a read and write position: what the downloads hand to their
// completions.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace Ostrolux
{

class VMemoryStream
{
public:
    VMemoryStream() = default;
    explicit VMemoryStream(std::vector<uint8_t> bytes) : Bytes(std::move(bytes)) {}

    size_t Size() const { return Bytes.size(); }
    size_t Position() const { return PositionValue; }
    // Moves the position; beyond the end it stops at the end.
    void Seek(size_t position) { PositionValue = position < Bytes.size() ? position : Bytes.size(); }

    // Copies up to count bytes from the position on and advances the position; returns how many.
    size_t Read(void* buffer, size_t count);
    // Writes the bytes at the position, growing the stream where needed, and advances the position.
    void Write(const void* data, size_t count);
    // No bytes, position 0.
    void Clear();

    const std::vector<uint8_t>& Data() const { return Bytes; }

private:
    std::vector<uint8_t> Bytes;
    size_t PositionValue = 0;
};

} // namespace Ostrolux
