#pragma once

// The texts of number fields, free of any window: how a value is written into an edit (its Tag
// carries the format), how an edit's text is read back with a range check, and the message that a
// wrong text gets. The widget side (EditValidation.h) finds the text, the Tag and the field's name and
// shows the message.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Ostrolux
{

// The most decimals a floating-point field shows: Tag % 100, or 15 for Tag 0 (a negative remainder
// counts as 0).
int32_t EditDecimals(int32_t tag);

// The value with at most EditDecimals(tag) decimals, 15 significant digits and at least one decimal
// ("3.0", "2.5").
std::wstring EditDoubleText(double value, int32_t tag);
// The value in decimal, without blanks. (Tag / 100 is a field width in the format, whose blanks are
// trimmed, so it does not change the text.)
std::wstring EditUnsignedText(uint32_t value, int32_t tag);
std::wstring EditSignedText(int32_t value, int32_t tag);
// The value in decimal ("%u").
std::wstring ControlNumberText(uint32_t value);

// The field's name from the caption of its label: every '&' removed when the label shows accelerator
// characters, then one trailing ':' removed.
std::wstring FieldNameFromLabel(std::wstring_view caption, bool showsAccelerators);
// What ends a message about the field: " for \"<name>\"." or, without a name, ".".
std::wstring FieldPart(const std::wstring& fieldName);

// A text read as a number: the value, or the message to show.
template <typename T> struct VNumberCheck
{
    std::optional<T> Value;
    std::wstring Message;
};

// A floating-point number (blanks around it allowed) within [min, max]. A text that is no number
// gives "Please enter a valid floating point value" and the field part; a number outside the range,
// not-a-number and the infinities included, gives "Please enter a floating point value in the range
// <min> to <max>" and the field part, the bounds written as EditDoubleText writes them. A blank text
// reads as 0.
VNumberCheck<double> CheckDoubleText(std::wstring_view text, double min, double max, int32_t tag,
                                     const std::wstring& fieldName);
// A 32-bit integer within [min, max]; a bound at its type's extreme is no bound. Any wrong text gives
// "Please enter an integer value in the range <min> to <max>" and the field part. A blank text reads
// as 0.
VNumberCheck<int32_t> CheckSignedText(std::wstring_view text, int32_t min, int32_t max,
                                      const std::wstring& fieldName);
VNumberCheck<uint32_t> CheckUnsignedText(std::wstring_view text, uint32_t min, uint32_t max,
                                         const std::wstring& fieldName);

} // namespace Ostrolux
