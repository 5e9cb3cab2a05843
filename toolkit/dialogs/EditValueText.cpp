/*
 * Formats number-field values as text and checks typed text back against a range, producing a
 * value or a ready-made message. The edit's Tag picks the number of decimals, and the field name
 * ends each message through FieldPart.
 */
#include "toolkit/dialogs/EditValueText.h"

#include "foundation/text/Format.h"
#include "foundation/text/NumberParse.h"
#include "foundation/text/NumberText.h"
#include "foundation/text/Strings.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Ostrolux
{

namespace
{

// Significant digits passed to FormatDouble for every field, whatever its Tag.
constexpr int SignificantDigits = 15;

// The integer check of both signednesses.
template <typename T>
VNumberCheck<T> CheckIntegerText(std::wstring_view text, T min, T max, const std::wstring& message)
{
    // A failed parse is caught by the parsed flag, whatever ParseNumber left in value. For
    // example, "-5" with range 0 to 10 parses but fails aboveMin, so the message is returned.
    T value = 0;
    const bool parsed = ParseNumber(text, value).Status == VParseResult::Ok;
    const bool aboveMin = min == std::numeric_limits<T>::min() || value >= min;
    const bool belowMax = max == std::numeric_limits<T>::max() || value <= max;
    if (parsed && aboveMin && belowMax)
        return {value, {}};
    return {std::nullopt, message};
}

} // namespace

int32_t EditDecimals(int32_t tag)
{
    // Tag 0 gives 15 and Tag 204 gives 4. Tag −3 has remainder −3, because C++ truncates toward
    // zero, and max turns that into 0.
    if (tag == 0)
        return 15;
    return std::max(0, tag % 100);
}

std::wstring EditDoubleText(double value, int32_t tag)
{
    return FormatDouble(value, EditDecimals(tag), SignificantDigits, 1);
}

std::wstring EditUnsignedText(uint32_t value, int32_t)
{
    return Format(L"%lu", value);
}

std::wstring EditSignedText(int32_t value, int32_t)
{
    return Format(L"%ld", value);
}

std::wstring ControlNumberText(uint32_t value)
{
    return Format(L"%u", value);
}

std::wstring FieldNameFromLabel(std::wstring_view caption, bool showsAccelerators)
{
    std::wstring name = showsAccelerators ? ReplaceAll(caption, L"&", L"") : std::wstring(caption);
    // Only one colon is dropped, so "Size::" gives "Size:"; with accelerators shown, "&Width:"
    // gives "Width".
    if (!name.empty() && name.back() == L':')
        name.pop_back();
    return name;
}

std::wstring FieldPart(const std::wstring& fieldName)
{
    // "Width" gives ` for "Width".`
    return fieldName.empty() ? std::wstring(L".") : L" for \"" + fieldName + L"\".";
}

VNumberCheck<double> CheckDoubleText(std::wstring_view text, double min, double max, int32_t tag,
                                     const std::wstring& fieldName)
{
    double value = 0;
    if (ParseNumber(text, value).Status != VParseResult::Ok)
        return {std::nullopt, L"Please enter a valid floating point value" + FieldPart(fieldName)};
    // Not-a-number fails both comparisons; it is out of every range.
    if (value >= min && value <= max && std::isfinite(value))
        return {value, {}};
    // Both bounds use the field's Tag and are trimmed, so the message shows them as the edit
    // would.
    return {std::nullopt, L"Please enter a floating point value in the range " +
                              Trim(EditDoubleText(min, tag)) + L" to " + Trim(EditDoubleText(max, tag)) +
                              FieldPart(fieldName)};
}

VNumberCheck<int32_t> CheckSignedText(std::wstring_view text, int32_t min, int32_t max,
                                      const std::wstring& fieldName)
{
    // The message is built even when the check passes.
    return CheckIntegerText<int32_t>(
        text, min, max,
        Format(L"Please enter an integer value in the range %ld to %ld", min, max) + FieldPart(fieldName));
}

VNumberCheck<uint32_t> CheckUnsignedText(std::wstring_view text, uint32_t min, uint32_t max,
                                         const std::wstring& fieldName)
{
    return CheckIntegerText<uint32_t>(
        text, min, max,
        Format(L"Please enter an integer value in the range %lu to %lu", min, max) + FieldPart(fieldName));
}

} // namespace Ostrolux
