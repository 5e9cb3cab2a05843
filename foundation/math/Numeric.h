#pragma once

// Floating-point helpers for hydro-acoustic and geographic values: the no-data convention,
// rounding, tolerant comparison, angle and longitude arithmetic, interpolation, decibels,
// small statistics over sample vectors, a few integer helpers and two special functions.

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace Ostrolux
{

// Raised by the limited decibel conversions for a value above DbLimit.
class EOverflow : public std::runtime_error
{
public:
    explicit EOverflow(const std::string& message) : std::runtime_error(message) {}
};

// ---- No-data and classification -------------------------------------------------------

// Marks a missing sample in the double helpers.
inline constexpr double NoDataValue = -std::numeric_limits<double>::infinity();
// Marks a missing sample in the float helpers.
inline constexpr float NoDataValueFloat = -std::numeric_limits<float>::infinity();
// The legacy no-data value, still accepted as input (in this and the next lower bit pattern).
inline constexpr double LegacyNoDataValue = -9.9e37;

// Decibel floor and ceilings of the no-data-aware conversions, and the limit of the checked ones.
inline constexpr double DbFloor = -999.0;
inline constexpr double DbCeiling = 999.0;
inline constexpr float DbCeilingFloat = 369.9f;
inline constexpr double DbLimit = 3080.0;

bool IsNaN(double x);
bool IsInfinity(double x);
// Minus infinity or either legacy -9.9e37 pattern.
bool IsNoData(double x);
// Minus infinity only.
bool IsNoData(float x);
// "-INF" (any case), or a text whose mantissa is -9.9 and whose exponent is 37 ("-9.9e37", "-9.9E+37").
bool IsNoDataText(const std::wstring& text);

// ---- Rounding ---------------------------------------------------------------------------

double RoundHalfAwayFromZero(double x);
float RoundHalfAwayFromZero(float x);
// x rounded to n decimals (0..14; more leaves x unchanged), half away from zero; only the
// fractional part is scaled so that large values stay exact. Never gives a negative zero.
double RoundToDecimals(double x, int n);
double RoundHalfAwayFromZeroCleaned(double x);
double RoundHalfUp(double x);
double RoundHalfUpCleaned(double x);
double RoundHalfDown(double x);
int RoundToIntHalfDown(double x);
int RoundToIntHalfUp(double x);
// x rounded half away from zero, and x truncated toward zero, as ints: saturated at the ends of the
// int range, NaN giving 0.
int RoundToIntHalfAwayFromZero(double x);
int TruncateToInt(double x);
double TruncateTowardZero(double x);
int CeilToInt(double x);
int FloorToInt(double x);
double FractionalPart(double x);
// The multiples of step around x, compared at 10 decimals (the "Above"/"AtOrAbove" forms) or
// exactly (the "Below" forms). NaN for a step that is not positive or a value that is not finite.
double NextMultipleAbove(double x, double step);
double NextMultipleAtOrAbove(double x, double step);
double PreviousMultipleBelow(double x, double step);
double PreviousMultipleAtOrBelow(double x, double step);
// The 2, 5 or 10 times a power of ten above x (x > 0), with the decimals needed to show it.
double NiceStepAbove(double x, int& decimals);
// The graticule step in degrees for a span in degrees, with the decimals of its minutes.
double ChooseLatLongGridStep(const double& span, int& decimals);

// ---- Comparison and guarded arithmetic --------------------------------------------------

bool IsNearlyEqual(double a, double b, double tolerance);
bool IsRelativelyEqual(double a, double b, double relative);
bool IsEqualAtDecimals(double a, double b, int n);
bool IsLessOrNearlyEqual(double x, double y);
bool IsDefinitelyLess(double x, double y);
bool IsBetween(double x, double a, double b);
double ZeroIfTiny(double x);
double NegateNoSignedZero(double x);
double SafeDivide(double a, double b);
double SafeAcos(double x);
double Pow10(double x);

// ---- Angles (degrees unless named otherwise) and positions ------------------------------

double NormalizeAngle360(double a);
double NormalizeAngle180(double a);
double NormalizeAnglePi(double a);
float NormalizeAnglePi(float a);
double AngleDifference360(double from, double to);
float AngleDifference360(float from, float to);
double AngleDifference2Pi(double from, double to);
double AddLongitudes(double a, double b);
float AddLongitudes(float a, float b);
double SubtractLongitudes(double a, double b);
double NmeaToDegrees(double v);
// y at x on the line through (x0, y0) and (x1, y1), longitudes taken across the 180° meridian.
double InterpolateAngular(double x0, double x1, double y0, double y1, double x);

// ---- Interpolation ----------------------------------------------------------------------

double InterpolateLinear(double x, double x0, double x1, double y0, double y1);
float InterpolateLinear(float x, float x0, float x1, float y0, float y1);
// y at x between the nearest samples below and above x (xs in any order); decibel values are
// interpolated as linear values when linear is false.
double InterpolateSamples(const std::vector<double>& xs, const std::vector<double>& ys, double x,
                          bool linear);

// ---- Decibels and statistics ------------------------------------------------------------

// Throws EOverflow above DbLimit.
double DbToLinear(double dB);
float DbToLinear(float dB);
double LinearToDb(double x);
float LinearToDb(float x);
double LinearToDbNoData(double x);
float LinearToDbNoData(float x);
double DbToLinearNoData(double dB);
float DbToLinearNoData(float dB);
// Converts every element; throws EOverflow at the first one above DbLimit, the ones before it converted.
void DbToLinearInPlace(std::vector<double>& values);
double NascToSa(double x);
double SaToNasc(double x);
double Mean(const std::vector<double>& values);
float Mean(const std::vector<float>& values);
double SumValues(const double* values, int count);
// The value at fraction (0..1) of the sorted values, interpolated between neighbours (as linear
// values when linear is false). Reorders the vector.
double Percentile(std::vector<double>& values, double fraction, bool linear);
float Percentile(std::vector<float>& values, double fraction, bool linear);
double Median(std::vector<double>& values);
double MedianDb(std::vector<double>& values);
int UpperBoundIndex(const double* values, int count, double x);
int BinIndex(double x, double min, double max, int count);

// ---- Integers and special functions -----------------------------------------------------

int CountSetBits(uint32_t v);
uint32_t HighestSetBitValue(int32_t v);
int HighestSetBitIndex(int32_t v);
uint32_t NextPowerOfTwo(uint32_t v);
double BesselJ1(double x);
double SineRatioOffset(double a, double b, double c, double d, double e, double f, double g);
double TangentProductOffset(double a, double b, double c, double d, double e);

} // namespace Ostrolux
