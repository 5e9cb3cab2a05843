#pragma once

// Builds binary fixtures byte by byte: integers and floating-point values in little- or big-endian
// order, raw bytes, text, and padding. Each call returns the writer, so fixtures read as one chain:
//     VByteWriter w; w.U32(4).Bytes("CON0").I64(ticks);
// The position of a value written earlier can be patched (a length field written before its body).

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace Ostrolux::Test
{

class VByteWriter
{
public:
    // Little-endian values.
    VByteWriter& U8(uint8_t v) { return Put(v, false); }
    VByteWriter& I8(int8_t v) { return Put(v, false); }
    VByteWriter& U16(uint16_t v) { return Put(v, false); }
    VByteWriter& I16(int16_t v) { return Put(v, false); }
    VByteWriter& U32(uint32_t v) { return Put(v, false); }
    VByteWriter& I32(int32_t v) { return Put(v, false); }
    VByteWriter& U64(uint64_t v) { return Put(v, false); }
    VByteWriter& I64(int64_t v) { return Put(v, false); }
    VByteWriter& F32(float v) { return Put(v, false); }
    VByteWriter& F64(double v) { return Put(v, false); }

    // Big-endian values.
    VByteWriter& U16BE(uint16_t v) { return Put(v, true); }
    VByteWriter& I16BE(int16_t v) { return Put(v, true); }
    VByteWriter& U32BE(uint32_t v) { return Put(v, true); }
    VByteWriter& I32BE(int32_t v) { return Put(v, true); }
    VByteWriter& U64BE(uint64_t v) { return Put(v, true); }
    VByteWriter& I64BE(int64_t v) { return Put(v, true); }
    VByteWriter& F32BE(float v) { return Put(v, true); }
    VByteWriter& F64BE(double v) { return Put(v, true); }

    // The bytes as they are (no terminator).
    VByteWriter& Bytes(std::string_view bytes)
    {
        Data.append(bytes);
        return *this;
    }
    // The text in exactly size bytes: cut, or padded with zero bytes.
    VByteWriter& FixedText(std::string_view text, size_t size)
    {
        const size_t n = text.size() < size ? text.size() : size;
        Data.append(text.substr(0, n));
        Data.append(size - n, '\0');
        return *this;
    }
    // count copies of a byte.
    VByteWriter& Fill(size_t count, char byte = '\0')
    {
        Data.append(count, byte);
        return *this;
    }
    // UTF-16LE code units of an ASCII or BMP text (no terminator).
    VByteWriter& Utf16(std::u16string_view text)
    {
        for (const char16_t unit : text)
            U16(static_cast<uint16_t>(unit));
        return *this;
    }

    // Overwrites the 4 bytes at offset with a little- or big-endian 32-bit value.
    VByteWriter& PatchU32(size_t offset, uint32_t v, bool bigEndian = false)
    {
        std::string bytes = Encode(v, bigEndian);
        Data.replace(offset, bytes.size(), bytes);
        return *this;
    }

    size_t Size() const { return Data.size(); }
    const std::string& Str() const { return Data; }

    // Overwrites the bytes at offset of a record buffer with a little-endian value (the buffer must
    // already hold them).
    template <typename T> static void Store(std::string& bytes, size_t offset, T value)
    {
        if (offset > bytes.size() || bytes.size() - offset < sizeof(T))
            throw std::out_of_range("VByteWriter::Store past the end of the buffer");
        const std::string encoded = Encode(value, false);
        std::memcpy(bytes.data() + offset, encoded.data(), sizeof(T));
    }

    // The bytes of one value in the given order.
    template <typename T> static std::string Encode(T value, bool bigEndian)
    {
        static_assert(std::is_arithmetic_v<T>);
        std::string bytes(sizeof(T), '\0');
        std::memcpy(bytes.data(), &value, sizeof(T));
        if (bigEndian == (std::endian::native == std::endian::little))
        {
            for (size_t i = 0; i < sizeof(T) / 2; ++i)
                std::swap(bytes[i], bytes[sizeof(T) - 1 - i]);
        }
        return bytes;
    }

private:
    template <typename T> VByteWriter& Put(T value, bool bigEndian)
    {
        Data += Encode(value, bigEndian);
        return *this;
    }

    std::string Data;
};

} // namespace Ostrolux::Test
