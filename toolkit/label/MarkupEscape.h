#pragma once

// The character escapes of the label mark-up: "&amp;", "&#91;", "&#93;" and "&quot;" stand for "&",
// "[", "]" and the double quote. Plain text enters mark-up only through EscapeMarkup; the label
// unescapes every text run and attribute value it reads.

#include <string>
#include <string_view>

namespace Ostrolux
{

// "&" first, then "[", "]" and the double quote, each step over the result of the one before, so the
// "&" of an escape is never escaped again.
std::wstring EscapeMarkup(std::wstring_view text);

// "&#91;", then "&#93;", then "&amp;", then "&quot;", each step over the result of the one before:
// "&amp;#91;" becomes "&#91;", while "&amp;quot;" becomes a double quote.
std::wstring UnescapeMarkup(std::wstring_view text);

} // namespace Ostrolux
