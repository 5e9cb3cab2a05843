/*
 * Builds texts for WMS request URLs: it joins a query to a URL with "?" or "&", and
 * percent-encodes a value byte by byte over its UTF-8 form, keeping only letters, digits and a
 * fixed set of marks.
 */
#include "wms/QueryText.h"

#include "foundation/text/Encoding.h"

namespace Ostrolux
{

namespace
{

bool IsKeptInQueryValue(unsigned char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    // The kept marks do not include & = + # ? % or a blank, so those bytes are always encoded.
    return std::string_view("-._~!$'()*,;:@/").find(static_cast<char>(c)) != std::string_view::npos;
}

} // namespace

std::wstring AppendQuery(const std::wstring& url, const std::wstring& query)
{
    return url + (url.find(L'?') == std::wstring::npos ? L"?" : L"&") + query;
}

std::wstring EncodeQueryValue(std::wstring_view value)
{
    static const wchar_t* const Hex = L"0123456789ABCDEF";
    std::wstring encoded;
    // Works on UTF-8 bytes, so "é" becomes two escapes, "%C3%A9".
    for (const char byte : WideToUtf8(value))
    {
        const auto c = static_cast<unsigned char>(byte);
        if (IsKeptInQueryValue(c))
        {
            encoded += static_cast<wchar_t>(c);
            continue;
        }
        encoded += L'%';
        // High nibble first, then low: the byte 0x26 ("&") gives "%26".
        encoded += Hex[c >> 4];
        encoded += Hex[c & 0x0F];
    }
    return encoded;
}

} // namespace Ostrolux
