/*
 * Implements the numeric helpers declared in the header: no-data tests for doubles, floats and
 * text, several rounding and truncation modes, stepping to multiples, tolerant comparisons, angle
 * and longitude arithmetic, interpolation, decibel conversions and small statistics. Many double
 * and float overloads share one file-local template body. RoundToDecimals underlies the tolerant
 * stepping, comparison and "Cleaned" rounding, and every rounding that returns int goes through
 * ToIntSaturated. Percentile reorders the caller's vector in place through nth_element, and the
 * double decibel paths of percentiles and interpolation go through DbToLinear, so they may throw
 * EOverflow.
 */
#include "foundation/math/Numeric.h"

#include "foundation/text/NumberParse.h"
#include "foundation/text/Strings.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <numeric>

namespace Ostrolux
{

namespace
{

constexpr double Pi = std::numbers::pi;
constexpr double DegreesToRadians = Pi / 180.0;
// Absolute tolerance shared by IsLessOrNearlyEqual, IsDefinitelyLess and ZeroIfTiny.
constexpr double ComparisonEpsilon = 1e-9;
constexpr double NascPerSa = 43101445.38491386; // 4 pi (metres per nautical mile)^2
// Text of the EOverflow thrown by DbToLinear(double).
const char* const DbOverflowMessage = "Floating point overflow, dB value too large.";

// The legacy no-data value as it was written by older code: the double nearest to -9.9e37 and
// the next double below it.
const double LegacyNoDataBelow = std::nextafter(LegacyNoDataValue, -std::numeric_limits<double>::infinity());

// (int) of a whole number, saturated at the int range; NaN gives 0. A plain cast of a value
// outside the range is undefined.
int ToIntSaturated(double whole)
{
    // NaN fails both range tests below and would reach the cast, so it is caught first.
    if (std::isnan(whole))
        return 0;
    // Both int limits are exactly representable as doubles, so these comparisons are exact; 3e9
    // gives the int maximum and -3e9 the minimum.
    if (whole <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (whole >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(whole);
}

// Steps value by delta while keepGoing(value) holds. Stops when a step no longer changes the
// value (a step too small for the magnitude), which would otherwise never end.
template <typename Predicate> double StepWhile(double value, double delta, Predicate keepGoing)
{
    while (keepGoing(value))
    {
        const double next = value + delta;
        // For example, value 1e17 with delta 1 gives next == value, so the loop ends there.
        if (next == value)
            break;
        value = next;
    }
    return value;
}

bool IsSteppable(double x, double step)
{
    // A zero, negative or non-finite step would make StepWhile stand still or walk the wrong way;
    // callers return NaN instead.
    return std::isfinite(x) && std::isfinite(step) && step > 0;
}

template <typename T> T InterpolateLinearT(T x, T x0, T x1, T y0, T y1)
{
    // Equal abscissae would divide by zero; the mean of the two ys is used, e.g. y0 1 and y1 3
    // give 2.
    if (x0 == x1)
        return (y0 + y1) * static_cast<T>(0.5);
    // Also extrapolates outside [x0, x1]; x 1.5 between (1, 10) and (2, 20) gives 10 * 0.5 + 10 =
    // 15.
    return (y1 - y0) * ((x - x0) / (x1 - x0)) + y0;
}

template <typename T> T NormalizeAnglePiT(T a)
{
    constexpr T pi = std::numbers::pi_v<T>;
    constexpr T twoPi = 2 * std::numbers::pi_v<T>;
    // The result lies in (-pi, pi]. For a = 4: fmod(4 + pi, 2pi) = 4 - pi, minus pi gives 4 - 2pi,
    // about -2.28.
    if (a > pi)
        return std::fmod(a + pi, twoPi) - pi;
    // -pi itself maps to pi, since fmod(2pi, 2pi) is 0.
    if (a <= -pi)
        return pi - std::fmod(pi - a, twoPi);
    return a;
}

template <typename T> T AddLongitudesT(T a, T b)
{
    const T sum = a + b;
    // Only sums above 180 are wrapped: 170 + 20 gives -170, while -170 + -20 stays -190.
    return sum > 180 ? sum - 360 : sum;
}

// Orders NaN after every number, so that selection over hostile sample data stays a strict
// weak ordering (the standard algorithms may run out of bounds otherwise).
template <typename T> bool LessNaNLast(T a, T b)
{
    // Two NaNs give false both ways, so all NaNs are equivalent to each other.
    return a < b || (!std::isnan(a) && std::isnan(b));
}

// Partially orders values so that the element at the percentile position (and the one after
// it, when the position falls between two) hold their sorted values. Returns that position.
template <typename T>
double SelectPercentileNeighbours(std::vector<T>& values, double fraction, std::size_t& index)
{
    // Fraction is clamped to [0, 1]; the negated test also sends NaN to 0.
    if (!(fraction > 0)) // also NaN
        fraction = 0;
    else if (fraction > 1)
        fraction = 1;
    // Callers must pass a non-empty vector, or size() - 1 wraps. Five values at fraction 0.3 give
    // position 1.2, index 1.
    const double position = static_cast<double>(values.size() - 1) * fraction;
    // The min keeps index inside the vector even if the product rounds up.
    index = std::min(static_cast<std::size_t>(position), values.size() - 1);
    const auto first = values.begin();
    // A whole position needs only one element in its sorted place.
    if (position == static_cast<double>(index))
    {
        std::nth_element(first, first + index, values.end(), LessNaNLast<T>);
        return position;
    }
    // Places the (index + 1)-th smallest at index + 1, with only values not greater than it before
    // it.
    std::nth_element(first, first + index + 1, values.end(), LessNaNLast<T>);
    // Those first index + 1 elements are the smallest ones, so their largest, selected into index,
    // is the sorted value at index.
    std::nth_element(first, first + index, first + index + 1, LessNaNLast<T>);
    return position;
}

// Percentile over doubles or floats; the decibel conversions are those of the element type (the
// double one with its limit).
template <typename T> T PercentileOf(std::vector<T>& values, double fraction, bool linear, T noData)
{
    if (values.empty())
        return noData;
    std::size_t i = 0;
    const double position = SelectPercentileNeighbours(values, fraction, i);
    // The fractional part of the position, 0.2 in the example above.
    const T t = static_cast<T>(position - static_cast<double>(i));
    // t is 0 whenever index is the last element, so values[i + 1] is only read when it exists.
    if (t == 0)
        return values[i];
    if (linear)
        return values[i] + (values[i + 1] - values[i]) * t;
    // Decibels are averaged as power: converted, interpolated, then converted back; a zero power
    // gives 0 instead of the log of zero.
    const T low = DbToLinear(values[i]);
    const T high = DbToLinear(values[i + 1]);
    const T interpolated = low + (high - low) * t;
    return interpolated == 0 ? T(0) : LinearToDb(interpolated);
}

// The y of the samples nearest below and above x, interpolated; see InterpolateSamples.
double InterpolateSamplesOver(const double* xs, const double* ys, std::size_t count, double x, bool linear)
{
    // No samples or a no-data x give NoDataValue.
    if (count == 0 || IsNoData(x))
        return NoDataValue;
    // A single sample is returned whatever x is.
    if (count == 1)
        return ys[0];

    // -1 marks that no sample has been found on that side yet.
    std::ptrdiff_t below = -1;
    std::ptrdiff_t above = -1;
    double belowDistance = 0;
    double aboveDistance = 0;
    for (std::size_t j = 0; j < count; ++j)
    {
        // An exact hit returns its y, the first such sample in order.
        if (xs[j] == x)
            return ys[j];
        const double d = xs[j] - x;
        const double distance = std::fabs(d);
        // The strict < keeps the first of equally near samples. xs {1, 3, 5} at x 4 pick 3 below
        // and 5 above.
        if (d < 0 && (below < 0 || distance < belowDistance))
        {
            below = static_cast<std::ptrdiff_t>(j);
            belowDistance = distance;
        }
        else if (d > 0 && (above < 0 || distance < aboveDistance))
        {
            above = static_cast<std::ptrdiff_t>(j);
            aboveDistance = distance;
        }
    }
    // Reached only when no distance compares as below or above, as for NaN samples.
    if (below < 0 && above < 0)
        return NoDataValue;
    // Beyond the samples on one side the nearest y is held, with no extrapolation.
    if (above < 0)
        return ys[below];
    if (below < 0)
        return ys[above];

    const double xb = xs[below];
    const double xa = xs[above];
    if (linear)
        return (x - xb) * (ys[above] - ys[below]) / (xa - xb) + ys[below];
    // DbToLinear throws EOverflow here for a y above DbLimit.
    const double lb = DbToLinear(ys[below]);
    const double la = DbToLinear(ys[above]);
    return LinearToDb((x - xb) * (la - lb) / (xa - xb) + lb);
}

} // namespace

// ---- No-data and classification -------------------------------------------------------

bool IsNaN(double x)
{
    return std::isnan(x);
}

bool IsInfinity(double x)
{
    return std::isinf(x);
}

bool IsNoData(double x)
{
    return x == NoDataValue || x == LegacyNoDataValue || x == LegacyNoDataBelow;
}

bool IsNoData(float x)
{
    return x == NoDataValueFloat;
}

bool IsNoDataText(const std::wstring& text)
{
    // Upper case lets "-inf" and "e" match as well.
    const std::wstring upper = ToUpper(text);
    if (upper == L"-INF")
        return true;
    const size_t e = upper.find(L'E');
    if (e == std::wstring::npos)
        return false;
    int32_t exponent = 0;
    // The exponent must parse as an integer equal to 37, so "-99E36", the same number, is
    // rejected.
    if (ParseNumber(std::wstring_view(upper).substr(e + 1), exponent).Status != VParseResult::Ok ||
        exponent != 37)
        return false;
    double mantissa = 0;
    // The mantissa is compared as a double, so "-9.90" matches as well as "-9.9".
    return ParseNumber(std::wstring_view(upper).substr(0, e), mantissa).Status == VParseResult::Ok &&
           mantissa == -9.9;
}

// ---- Rounding ---------------------------------------------------------------------------

double RoundHalfAwayFromZero(double x)
{
    // 2.5 gives 3 and -2.5 gives ceil(-3.0) = -3.
    return x >= 0 ? std::floor(x + 0.5) : std::ceil(x - 0.5);
}

float RoundHalfAwayFromZero(float x)
{
    return x >= 0 ? std::floor(x + 0.5f) : std::ceil(x - 0.5f);
}

double RoundToDecimals(double x, int n)
{
    static constexpr double powersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6, 1e7,
                                             1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14};
    // More than 14 decimals, NaN and infinities return x unchanged.
    if (n > 14 || !std::isfinite(x))
        return x;
    // A negative n rounds to a whole number, not to tens.
    if (n < 0)
        n = 0;
    // Negatives are rounded by magnitude so halves go away from zero; r == 0 returns +0, so
    // -0.0000001 at 3 decimals gives 0, not -0.
    if (x < 0)
    {
        const double r = RoundToDecimals(-x, n);
        return r == 0 ? 0.0 : -r;
    }
    const double p = powersOfTen[n];
    const double f = std::floor(x);
    // Only the fraction is scaled: 3.125 at 2 decimals gives 3 + round(12.5) / 100 = 3.13.
    return f + RoundHalfAwayFromZero((x - f) * p) / p;
}

double RoundHalfAwayFromZeroCleaned(double x)
{
    // Rounding to 6 decimals first removes representation noise: 2.4999999999 becomes 2.5, then 3.
    return RoundHalfAwayFromZero(RoundToDecimals(x, 6));
}

double RoundHalfUp(double x)
{
    // Halves go toward plus infinity: -2.5 gives -2.
    return std::floor(x + 0.5);
}

double RoundHalfUpCleaned(double x)
{
    return std::floor(RoundToDecimals(x, 6) + 0.5);
}

double RoundHalfDown(double x)
{
    // Halves go toward minus infinity: 2.5 gives 2, -2.5 gives -3.
    return std::ceil(x - 0.5);
}

int RoundToIntHalfDown(double x)
{
    const double f = std::floor(x);
    // Agrees with RoundHalfDown: 2.5 gives 2 and -2.5 gives -3 (floor -3, remainder 0.5 not above
    // 0.5). NaN reaches ToIntSaturated and gives 0.
    return ToIntSaturated(x - f > 0.5 ? f + 1 : f);
}

int RoundToIntHalfUp(double x)
{
    const double f = std::floor(x);
    // 2.5 gives 3 and -2.5 gives -2.
    return ToIntSaturated(x - f >= 0.5 ? f + 1 : f);
}

int RoundToIntHalfAwayFromZero(double x)
{
    return ToIntSaturated(RoundHalfAwayFromZero(x));
}

int TruncateToInt(double x)
{
    return ToIntSaturated(TruncateTowardZero(x));
}

double TruncateTowardZero(double x)
{
    // -2.7 gives -2, 2.7 gives 2.
    return x < 0 ? std::ceil(x) : std::floor(x);
}

int CeilToInt(double x)
{
    return ToIntSaturated(std::ceil(x));
}

int FloorToInt(double x)
{
    return ToIntSaturated(std::floor(x));
}

double FractionalPart(double x)
{
    if (std::isnan(x))
        return x;
    // The fraction keeps the sign of x: -2.25 gives -0.25.
    return x >= 0 ? x - std::floor(x) : -FractionalPart(-x);
}

double NextMultipleAbove(double x, double step)
{
    if (!IsSteppable(x, step))
        return std::numeric_limits<double>::quiet_NaN();
    const double limit = RoundToDecimals(x, 10);
    // Starts at the ceiling multiple, then steps up while it rounds at 10 decimals to x or below.
    // x 0.3, step 0.1: the start 0.30000000000000004 equals 0.3 there, so about 0.4 results.
    return StepWhile(std::ceil(x / step) * step, step,
                     [limit](double m) { return !(RoundToDecimals(m, 10) > limit); });
}

double NextMultipleAtOrAbove(double x, double step)
{
    if (!IsSteppable(x, step))
        return std::numeric_limits<double>::quiet_NaN();
    const double limit = RoundToDecimals(x, 10);
    // The same start and rounding, but a multiple equal to x at 10 decimals is kept: x 0.3 gives
    // about 0.3.
    return StepWhile(std::ceil(x / step) * step, step,
                     [limit](double m) { return RoundToDecimals(m, 10) < limit; });
}

double PreviousMultipleBelow(double x, double step)
{
    if (!IsSteppable(x, step))
        return std::numeric_limits<double>::quiet_NaN();
    // Compared exactly: x 0.5, step 0.5 starts at 0.5, which is not below x, so 0 results.
    return StepWhile(std::floor(x / step) * step, -step, [x](double m) { return m >= x; });
}

double PreviousMultipleAtOrBelow(double x, double step)
{
    if (!IsSteppable(x, step))
        return std::numeric_limits<double>::quiet_NaN();
    // x 0.5, step 0.5 keeps 0.5.
    return StepWhile(std::floor(x / step) * step, -step, [x](double m) { return m > x; });
}

double NiceStepAbove(double x, int& decimals)
{
    static const double log10Of2 = std::log10(2.0);
    static const double log10Of5 = std::log10(5.0);
    // Non-positive, NaN and infinite x give NaN with 0 decimals.
    if (!(x > 0) || !std::isfinite(x))
    {
        decimals = 0;
        return std::numeric_limits<double>::quiet_NaN();
    }
    const double l = std::log10(x);
    double k = std::floor(l);
    const double r = l - k;
    double mantissaLog = 0;
    // The fractional decade picks the mantissa: x 0.03 has k -2 and r about 0.477, between the
    // logs of 2 and 5, so 0.05 with 2 decimals results.
    if (r < log10Of2)
        mantissaLog = log10Of2;
    else if (r < log10Of5)
        mantissaLog = log10Of5;
    else
        k += 1;
    // x 300 gives 500 with max(0, -2) = 0 decimals.
    decimals = std::max(0, static_cast<int>(std::ceil(-0.01 - k)));
    return Pow10(mantissaLog + k);
}

double ChooseLatLongGridStep(const double& span, int& decimals)
{
    struct Rung
    {
        double Degrees;
        int Decimals;
    };
    // Minute rungs are held in degrees.
    static const Rung ladder[] = {
        {0.000001 / 60, 6},
        {0.00001 / 60, 5},
        {0.0001 / 60, 4},
        {0.001 / 60, 3},
        {0.002 / 60, 3},
        {0.01 / 60, 2},
        {0.02 / 60, 2},
        {0.05 / 60, 2},
        {0.1 / 60, 1},
        {0.2 / 60, 1},
        {0.5 / 60, 1},
        {1.0 / 60, 1},
        {1.5 / 60, 1},
        {2.0 / 60, 1},
        {3.0 / 60, 1},
        {4.0 / 60, 1},
        {5.0 / 60, 1},
        {6.0 / 60, 1},
        {10.0 / 60, 1},
        {20.0 / 60, 1},
        {30.0 / 60, 1},
        {1, 1},
        {1.5, 1},
        {2, 1},
        {3, 1},
        {4, 1},
        {5, 1},
        {6, 1},
        {10, 1},
        {15, 1},
        {20, 1},
        {25, 1},
        {30, 1},
        {45, 1},
        {60, 1},
        {90, 1},
        {120, 1},
        {150, 1},
    };
    decimals = 1;
    for (const Rung& rung : ladder)
    {
        // The first rung at or above the span wins: span 0.3 passes 10/60 and takes 20/60, 20
        // minutes, with 1 decimal.
        if (span <= rung.Degrees)
        {
            decimals = rung.Decimals;
            return rung.Degrees;
        }
    }
    // Spans above 150 degrees, and NaN, take 180 with the decimals of 1 set above.
    return 180;
}

// ---- Comparison and guarded arithmetic --------------------------------------------------

bool IsNearlyEqual(double a, double b, double tolerance)
{
    // The equality test covers equal infinities, whose difference is NaN.
    return a == b || std::fabs(a - b) <= tolerance;
}

bool IsRelativelyEqual(double a, double b, double relative)
{
    // Tolerance scales with the larger magnitude: 100 and 101 at 0.01 allow 1.01, so true.
    return a == b || std::fabs(a - b) <= std::max(std::fabs(a), std::fabs(b)) * relative;
}

bool IsEqualAtDecimals(double a, double b, int n)
{
    // Close values straddling a half differ: 0.1249 and 0.125 at 2 decimals give 0.12 and 0.13.
    return RoundToDecimals(a, n) == RoundToDecimals(b, n);
}

bool IsLessOrNearlyEqual(double x, double y)
{
    // True when y is at least x, or x exceeds y by at most 1e-9.
    return y >= x || std::fabs(x - y) <= ComparisonEpsilon;
}

bool IsDefinitelyLess(double x, double y)
{
    // True only when x is below y by more than 1e-9.
    return x < y && std::fabs(y - x) > ComparisonEpsilon;
}

bool IsBetween(double x, double a, double b)
{
    // Order of the bounds does not matter; NaN in x gives false.
    return std::min(a, b) <= x && x <= std::max(a, b);
}

double ZeroIfTiny(double x)
{
    return std::fabs(x) <= ComparisonEpsilon ? 0.0 : x;
}

double NegateNoSignedZero(double x)
{
    // Zero of either sign gives +0.
    return x == 0 ? 0.0 : -x;
}

double SafeDivide(double a, double b)
{
    // A zero numerator or divisor gives 0, so 0/0 and x/0 never produce NaN or infinity.
    return a == 0 || b == 0 ? 0.0 : a / b;
}

double SafeAcos(double x)
{
    // Arguments pushed just outside [-1, 1], e.g. by rounding, are clamped: 1.0000001 gives 0.
    if (x >= -1 && x <= 1)
        return std::acos(x);
    return x < -1 ? Pi : 0.0;
}

double Pow10(double x)
{
    // 10 to the power x for any real x, through the natural exponential.
    return std::exp(x * std::numbers::ln10);
}

// ---- Angles and positions ---------------------------------------------------------------

double NormalizeAngle360(double a)
{
    const double r = std::fmod(a, 360.0);
    // fmod keeps the sign of a, so negatives are shifted once: -90 gives 270.
    return r < 0 ? r + 360.0 : r;
}

double NormalizeAngle180(double a)
{
    // 190 gives fmod(370, 360) - 180 = -170, and -190 gives 170; values from -180 to 180 are
    // returned as they are.
    if (a > 180)
        return std::fmod(a + 180.0, 360.0) - 180.0;
    if (a < -180)
        return 180.0 - std::fmod(180.0 - a, 360.0);
    return a;
}

double NormalizeAnglePi(double a)
{
    return NormalizeAnglePiT(a);
}

float NormalizeAnglePi(float a)
{
    return NormalizeAnglePiT(a);
}

double AngleDifference360(double from, double to)
{
    const double d = to - from;
    // Differences that vanish at 7 decimals count as no turn, so a tiny negative d gives 0 rather
    // than almost 360.
    if (RoundToDecimals(d, 7) == 0)
        return 0.0;
    // One turn is added: from 350 to 10, d = -340 gives 20.
    return d < 0 ? d + 360.0 : d;
}

float AngleDifference360(float from, float to)
{
    const float d = to - from;
    // The float form has no tolerance: from 350 to 10 gives 20.
    return d < 0 ? d + 360.0f : d;
}

double AngleDifference2Pi(double from, double to)
{
    constexpr double twoPi = 2 * Pi;
    double d = to - from;
    // Infinite or NaN differences give NaN; the loops below would never end on infinity.
    if (!std::isfinite(d))
        return std::numeric_limits<double>::quiet_NaN();
    // Whole turns at once for far-out values, which one turn at a time would take forever to reduce.
    if (std::fabs(d) > 64 * twoPi)
        d = std::fmod(d, twoPi);
    // Brings d into [0, 2pi].
    while (d < 0)
        d += twoPi;
    while (d > twoPi)
        d -= twoPi;
    return d;
}

double AddLongitudes(double a, double b)
{
    return AddLongitudesT(a, b);
}

float AddLongitudes(float a, float b)
{
    return AddLongitudesT(a, b);
}

double SubtractLongitudes(double a, double b)
{
    const double d = a - b;
    // 10 - 350 = -340 gives 20, while 350 - 10 stays 340.
    return d <= -180 ? d + 360.0 : d;
}

double NmeaToDegrees(double v)
{
    // Degrees and minutes packed as DDMM.mmm: 4807.038 gives 48 + 7.038 / 60, about 48.1173, the
    // sign kept.
    const double m = std::fabs(v) / 100.0;
    const double whole = std::floor(m);
    const double degrees = whole + (m - whole) * 100.0 / 60.0;
    return v < 0 ? -degrees : degrees;
}

double InterpolateAngular(double x0, double x1, double y0, double y1, double x)
{
    // Only the current NoDataValue is tested here.
    if (x0 == NoDataValue || x1 == NoDataValue || x == NoDataValue)
        return NoDataValue;
    // A sample pair of opposite signs moves its negative one into 0..360: -170 and 170 become 190
    // and 170.
    if (x0 < 0 && x1 > 0)
        x0 = NormalizeAngle360(x0);
    else if (x1 < 0 && x0 > 0)
        x1 = NormalizeAngle360(x1);
    // x is taken into the samples' range: east of 180° when one of them lies in the east.
    if (x < 0 && (x0 > 0 || x1 > 0))
        x = NormalizeAngle360(x);
    const double xs[] = {x0, x1};
    const double ys[] = {y0, y1};
    // With samples 190 and 170 and x -175 taken to 185, the result lies three quarters of the way
    // from y at 170. Outside the two samples the nearest y is held.
    return InterpolateSamplesOver(xs, ys, 2, x, true);
}

// ---- Interpolation ----------------------------------------------------------------------

double InterpolateLinear(double x, double x0, double x1, double y0, double y1)
{
    return InterpolateLinearT(x, x0, x1, y0, y1);
}

float InterpolateLinear(float x, float x0, float x1, float y0, float y1)
{
    return InterpolateLinearT(x, x0, x1, y0, y1);
}

double InterpolateSamples(const std::vector<double>& xs, const std::vector<double>& ys, double x, bool linear)
{
    // Mismatched lengths give NoDataValue.
    if (xs.size() != ys.size())
        return NoDataValue;
    return InterpolateSamplesOver(xs.data(), ys.data(), xs.size(), x, linear);
}

// ---- Decibels and statistics ------------------------------------------------------------

double DbToLinear(double dB)
{
    // 20 dB gives 100.
    if (dB > DbLimit)
        throw EOverflow(DbOverflowMessage);
    return std::pow(10.0, dB / 10.0);
}

float DbToLinear(float dB)
{
    // Computed in double with no limit; large dB give a float infinity.
    return static_cast<float>(std::pow(10.0, static_cast<double>(dB) / 10.0));
}

double LinearToDb(double x)
{
    // Zero gives 0 dB rather than minus infinity.
    return x == 0 ? 0.0 : 10.0 * std::log10(x);
}

float LinearToDb(float x)
{
    return 10.0f * std::log10(x);
}

double LinearToDbNoData(double x)
{
    // Non-positive values give DbFloor, e.g. 0 gives -999; either no-data value, legacy included,
    // gives NoDataValue.
    if (x <= 0)
        return IsNoData(x) ? NoDataValue : DbFloor;
    return 10.0 * std::log10(x);
}

float LinearToDbNoData(float x)
{
    if (x <= 0)
        return IsNoData(x) ? NoDataValueFloat : static_cast<float>(DbFloor);
    return 10.0f * std::log10(x);
}

double DbToLinearNoData(double dB)
{
    // At or below the floor: no-data stays no-data, other values give 0.
    if (dB <= DbFloor)
        return IsNoData(dB) ? NoDataValue : 0.0;
    // At or above the ceiling the result is held at 10^99.9; 30 dB gives 1000.
    if (dB >= DbCeiling)
        return std::pow(10.0, DbCeiling / 10.0);
    return std::pow(10.0, dB / 10.0);
}

float DbToLinearNoData(float dB)
{
    if (dB <= static_cast<float>(DbFloor))
        return IsNoData(dB) ? NoDataValueFloat : 0.0f;
    // Above the float ceiling a fixed 9.9e36f is returned.
    if (dB >= DbCeilingFloat)
        return 9.9e36f;
    return DbToLinear(dB);
}

void DbToLinearInPlace(std::vector<double>& values)
{
    for (double& v : values)
        v = DbToLinear(v);
}

double NascToSa(double x)
{
    return x / NascPerSa;
}

double SaToNasc(double x)
{
    return x * NascPerSa;
}

double Mean(const std::vector<double>& values)
{
    if (values.empty())
        return NoDataValue;
    // Starting at 0.0 keeps the sum in double; empty input gives NoDataValue.
    return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

float Mean(const std::vector<float>& values)
{
    if (values.empty())
        return NoDataValueFloat;
    // The float form sums in float.
    float sum = 0;
    for (float v : values)
        sum += v;
    return sum / static_cast<float>(values.size());
}

double SumValues(const double* values, int count)
{
    double sum = 0;
    // A count of 0 or less gives 0.
    for (int i = 0; i < count; ++i)
        sum += values[i];
    return sum;
}

double Percentile(std::vector<double>& values, double fraction, bool linear)
{
    return PercentileOf(values, fraction, linear, NoDataValue);
}

float Percentile(std::vector<float>& values, double fraction, bool linear)
{
    return PercentileOf(values, fraction, linear, NoDataValueFloat);
}

double Median(std::vector<double>& values)
{
    // Even counts average the middle pair: {1, 2, 3, 4} gives position 1.5, so 2.5.
    return Percentile(values, 0.5, true);
}

double MedianDb(std::vector<double>& values)
{
    return Percentile(values, 0.5, false);
}

int UpperBoundIndex(const double* values, int count, double x)
{
    if (count <= 0)
        return 0;
    // values must be sorted ascending. The index of the first value above x, held at the last
    // index: {1, 2, 3} gives 2 for x 2, 0 for x 0 and 2 for x 5.
    const int index = static_cast<int>(std::upper_bound(values, values + count, x) - values);
    return index == count ? count - 1 : index;
}

int BinIndex(double x, double min, double max, int count)
{
    // The negated tests also turn away NaN in any of the three values.
    if (!(min < max) || count <= 0 || !(x >= min && x <= max))
        return -1;
    // min 0, max 10, 5 bins: x 7 gives 3.5, bin 3.
    const double bin = count * (x - min) / (max - min);
    // x 10 gives 5, so x equal to max lands in the last bin, 4.
    if (!(bin < count - 1)) // also NaN when the range overflows
        return count - 1;
    return static_cast<int>(bin);
}

// ---- Integers and special functions -----------------------------------------------------

int CountSetBits(uint32_t v)
{
    return std::popcount(v);
}

uint32_t HighestSetBitValue(int32_t v)
{
    // 12 gives 8; zero gives 1, and a negative value, read as unsigned, gives 2^31.
    return v == 0 ? 1u : std::bit_floor(static_cast<uint32_t>(v));
}

int HighestSetBitIndex(int32_t v)
{
    // 12 gives 3; zero gives 1, the same as 2 or 3.
    return v == 0 ? 1 : 31 - std::countl_zero(static_cast<uint32_t>(v));
}

uint32_t NextPowerOfTwo(uint32_t v)
{
    if (v == 0)
        return 1;
    if (std::has_single_bit(v))
        return v;
    // 5 gives 8.
    return std::bit_floor(v) << 1; // 0 when v is above 2^31: no 32-bit power of two is above it
}

double BesselJ1(double x)
{
    // No-data input passes through.
    if (IsNoData(x))
        return NoDataValue;
    const double ax = std::fabs(x);
    // Below 8 a rational polynomial in x squared is used; above, an asymptotic form in z = 8 /
    // |x|.
    if (ax < 8.0)
    {
        const double y = x * x;
        const double numerator =
            x * (72362614232.0 +
                 y * (-7895059235.0 +
                      y * (242396853.1 + y * (-2972611.439 + y * (15704.4826 + y * -30.16036606)))));
        const double denominator =
            144725228442.0 +
            y * (2300535178.0 + y * (18583304.74 + y * (99447.43394 + y * (376.9991397 + y * 1.0))));
        return numerator / denominator;
    }
    const double z = 8.0 / ax;
    const double y = z * z;
    const double xx = ax - 2.356194490192345;
    const double p =
        1.0 + y * (0.00183105 + y * (-3.516396496e-5 + y * (2.457520174e-6 + y * -2.40337019e-7)));
    const double q = 0.04687499995 +
                     y * (-0.0002002690873 + y * (8.449199096e-6 + y * (-8.8228987e-7 + y * 1.05787412e-7)));
    const double result = std::sqrt(0.636619772 / ax) * (std::cos(xx) * p - z * std::sin(xx) * q);
    // The asymptotic form uses |x|; the function is odd, so the sign of x is restored.
    return x < 0 ? -result : result;
}

double SineRatioOffset(double a, double b, double c, double d, double e, double f, double g)
{
    const double k = DegreesToRadians;
    // Angles are in degrees, turned into radians by k; only the magnitude of the product counts,
    // so for b of 0 or more the result is never below a.
    return a +
           b * std::fabs(std::cos((e + g) / 2 * k) * std::sin((c - d) * k) / std::cos(((f - d) / 2 - c) * k));
}

double TangentProductOffset(double a, double b, double c, double d, double e)
{
    const double k = DegreesToRadians;
    // For b of 0 or more the result is never above a.
    return a - b * std::fabs(std::tan((c - (d + e) / 2) * k) * std::cos((d - e) / 2 * k));
}

} // namespace Ostrolux
