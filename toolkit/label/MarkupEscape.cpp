/*
 * Converts between plain text and label mark-up with four whole-string replacements each way, each
 * pass working on the previous pass's output.
 */
#include "toolkit/label/MarkupEscape.h"

#include "foundation/text/Strings.h"

namespace Ostrolux
{

std::wstring EscapeMarkup(std::wstring_view text)
{
    std::wstring result = ReplaceAll(text, L"&", L"&amp;");
    result = ReplaceAll(result, L"[", L"&#91;");
    result = ReplaceAll(result, L"]", L"&#93;");
    // Escaped so that a quote in the text cannot end a quoted link value early.
    return ReplaceAll(result, L"\"", L"&quot;");
}

std::wstring UnescapeMarkup(std::wstring_view text)
{
    std::wstring result = ReplaceAll(text, L"&#91;", L"[");
    result = ReplaceAll(result, L"&#93;", L"]");
    result = ReplaceAll(result, L"&amp;", L"&");
    return ReplaceAll(result, L"&quot;", L"\"");
}

} // namespace Ostrolux
