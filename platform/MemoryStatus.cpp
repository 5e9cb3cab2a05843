/*
 * Turns the kernel's /proc/meminfo text into a VMemoryStatus. ReadMemoryStatus reads the whole
 * file into a string and hands it to ParseMemInfo, which scans it line by line and converts each
 * wanted value from KiB to bytes through KibValue. The status is written only after the whole text
 * has parsed and MemTotal was seen.
 */
#include "platform/MemoryStatus.h"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <string>
#include <unistd.h>

namespace Platform
{

namespace
{

// The value of a "Name: <number> kB" line in bytes. Nothing when the line does not hold a plain
// number of KiB or the bytes do not fit 64 bits.
std::optional<uint64_t> KibValue(std::string_view rest)
{
    size_t i = 0;
    while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t'))
        ++i;
    if (i == rest.size() || rest[i] < '0' || rest[i] > '9')
        return std::nullopt;
    // kib * 10 + digit stays within MaxKib exactly when kib <= (MaxKib - digit) / 10, so the check
    // runs before the multiply and the final * 1024 cannot wrap either.
    constexpr uint64_t MaxKib = UINT64_MAX / 1024;
    uint64_t kib = 0;
    for (; i < rest.size() && rest[i] >= '0' && rest[i] <= '9'; ++i)
    {
        const uint64_t digit = static_cast<uint64_t>(rest[i] - '0');
        if (kib > (MaxKib - digit) / 10)
            return std::nullopt;
        kib = kib * 10 + digit;
    }
    while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t'))
        ++i;
    // The rest must be exactly "kB" after the spaces, so "12 kB" gives 12288 while "12", "12 MB"
    // or "12 kB x" give nothing.
    if (rest.substr(i) != "kB")
        return std::nullopt;
    return kib * 1024;
}

} // namespace

bool ParseMemInfo(std::string_view text, VMemoryStatus& status)
{
    std::optional<uint64_t> total;
    std::optional<uint64_t> available;
    std::optional<uint64_t> free;
    std::optional<uint64_t> swapFree;
    struct VWanted
    {
        std::string_view Name;
        std::optional<uint64_t>* Value;
    };
    const VWanted wanted[] = {
        {"MemTotal", &total}, {"MemAvailable", &available}, {"MemFree", &free}, {"SwapFree", &swapFree}};

    while (!text.empty())
    {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline is still read, and the loop then ends.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string_view name = line.substr(0, colon);
        for (const VWanted& entry : wanted)
        {
            // The match is exact and case-sensitive; when a wanted name appears twice, the later
            // value wins.
            if (name != entry.Name)
                continue;
            const std::optional<uint64_t> value = KibValue(line.substr(colon + 1));
            // One malformed wanted line fails the whole parse, before status is touched.
            if (!value)
                return false;
            *entry.Value = value;
        }
    }
    if (!total)
        return false;
    status.TotalPhys = *total;
    // Without MemAvailable this falls back to MemFree, and to 0 when neither is present.
    status.AvailPhys = available ? *available : free.value_or(0);
    status.AvailPageFile = swapFree.value_or(0);
    return true;
}

bool ReadMemoryStatus(VMemoryStatus& status)
{
    const int file = open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    // The file is a few KiB; a fixed cap keeps a strange /proc from growing the buffer without end.
    constexpr size_t MaxSize = 1 << 20;
    std::string text;
    char block[4096];
    // The size is checked before each read, so the text can end up to one block past the cap.
    while (text.size() < MaxSize)
    {
        const ssize_t count = read(file, block, sizeof(block));
        if (count < 0 && errno == EINTR)
            continue;
        // At end of file (0) or on another error, reading stops; what was read is still parsed,
        // and ParseMemInfo rejects it if MemTotal is missing.
        if (count <= 0)
            break;
        text.append(block, static_cast<size_t>(count));
    }
    close(file);
    return ParseMemInfo(text, status);
}

} // namespace Platform
