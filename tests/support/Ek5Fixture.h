#pragma once

// Builds EK500 telegram logs for tests: ek5 files (int16 lengths) and dg / dgN files (uint32
// lengths). A telegram is its length N, 12 header characters ("Q1," + "HHMMSSss" + ",") and a body
// of N - 12 bytes.
//     VEk5Builder(VEk5Builder::Form::Ek5).Date("LL", "12000000", 20, 3, 15).Telegram("Q1", "12000100", "")

#include "tests/support/ByteWriter.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace Ostrolux::Test
{

class VEk5Builder
{
public:
    enum class Form
    {
        Ek5, // int16 length
        Dg   // uint32 length (dg and dgN)
    };

    explicit VEk5Builder(Form form) : TelegramForm(form) {}

    // A telegram "<id>,<time>," with the body. id is two characters, time eight (HHMMSSss).
    VEk5Builder& Telegram(std::string_view id, std::string_view time, std::string_view body)
    {
        return WithHeader(std::string(id) + "," + std::string(time) + ",", body);
    }
    // An NMEA sentence: its first 12 characters stand in the header, the rest is the body.
    VEk5Builder& Nmea(std::string_view sentence)
    {
        return WithHeader(sentence.substr(0, 12), sentence.substr(12));
    }
    // A date telegram "LL" (8 body bytes) or "VL" (12 body bytes) carrying yymmdd.
    VEk5Builder& Date(std::string_view id, std::string_view time, int yy, int month, int day)
    {
        char date[16];
        std::snprintf(date, sizeof date, ",%02d%02d%02d,", yy, month, day);
        std::string body = date;
        body.resize(id == "VL" ? 12 : 8, '0');
        return Telegram(id, time, body);
    }
    // The 12 header characters as given and the body; N = 12 + body size unless length is given.
    VEk5Builder& WithHeader(std::string_view header, std::string_view body, int64_t length = -1)
    {
        const int64_t n = length >= 0 ? length : static_cast<int64_t>(12 + body.size());
        if (TelegramForm == Form::Ek5)
            W.I16(static_cast<int16_t>(n));
        else
            W.U32(static_cast<uint32_t>(n));
        W.FixedText(header, 12).Bytes(body);
        return *this;
    }
    VEk5Builder& Raw(std::string_view bytes)
    {
        W.Bytes(bytes);
        return *this;
    }

    // An echo telegram body that starts with a fragment header: u16 index, int16, u16 length.
    static std::string FragmentBody(uint16_t index, int16_t second = 0, uint16_t length = 100)
    {
        VByteWriter body;
        body.U16(index).I16(second).U16(length).Fill(8, '\x01');
        return body.Str();
    }

    const std::string& Str() const { return W.Str(); }

private:
    Form TelegramForm;
    VByteWriter W;
};

} // namespace Ostrolux::Test
