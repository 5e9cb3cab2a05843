#pragma once

// The maker's e-mail addresses, written once for both programs. Plain text that mentions one of them
// becomes a mail link when it is turned into mark-up (VMarkupText::FromPlainText).

namespace Ostrolux
{

inline constexpr wchar_t SupportEmailAddress[] = L"support@quorvane.example";
inline constexpr wchar_t SalesEmailAddress[] = L"sales@quorvane.example";

} // namespace Ostrolux
