/*
 * Checks the numeric helpers: no-data detection for values and text, rounding under several half
 * rules with saturating integer forms, multiples and grid steps, tolerant comparisons, angle
 * normalization and differences, interpolation, decibel conversions with an overflow limit,
 * statistics, bit helpers and two special functions. NoDataValue for doubles and -infinity for
 * floats are what many functions return on empty or invalid input. Double conversions from dB
 * throw EOverflow past their limit, while the float forms return infinity. ExpectSameDouble and
 * ExpectDbOverflow are the shared checks.
 */
#include "foundation/math/Numeric.h"

#include <climits>
#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

namespace Ostrolux
{

namespace
{

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Pi = std::numbers::pi;

// Compares doubles exactly, treating two NaNs as equal and telling +0 from -0.
void ExpectSameDouble(double actual, double expected)
{
    // NaN never equals itself, so it is checked with isnan. EXPECT_EQ alone would accept -0 for
    // +0, hence the signbit check.
    if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(actual)) << actual;
    else
    {
        EXPECT_EQ(actual, expected);
        EXPECT_EQ(std::signbit(actual), std::signbit(expected)) << actual;
    }
}

// Takes any callable. It passes only on EOverflow with exactly this message; returning normally is
// a failure, and other exceptions are not caught here.
void ExpectDbOverflow(auto&& call)
{
    try
    {
        call();
        ADD_FAILURE() << "no EOverflow";
    }
    catch (const EOverflow& e)
    {
        EXPECT_STREQ(e.what(), "Floating point overflow, dB value too large.");
    }
}

} // namespace

TEST(NoData, DoubleAcceptsMinusInfinityAndBothLegacyPatterns)
{
    // The double just below -9.9e37; the two asserts pin this neighbour down before the cases rely
    // on it.
    const double legacyBelow = -9.900000000000001e37;
    ASSERT_NE(legacyBelow, -9.9e37);
    ASSERT_EQ(legacyBelow, std::nextafter(-9.9e37, -Inf));

    struct Case
    {
        double x;
        bool expected;
    };
    // Only -infinity and the two legacy patterns match: one more step down, or one step toward
    // zero, is no longer no-data.
    const Case cases[] = {
        {-Inf, true},
        {-9.9e37, true},
        {legacyBelow, true},
        {std::nextafter(legacyBelow, -Inf), false},
        {std::nextafter(-9.9e37, 0.0), false},
        {Inf, false},
        {NaN, false},
        {0, false},
        {NoDataValue, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsNoData(c.x), c.expected) << c.x;

    // For floats only -infinity counts; the float nearest -9.9e37 does not.
    EXPECT_TRUE(IsNoData(-std::numeric_limits<float>::infinity()));
    EXPECT_FALSE(IsNoData(static_cast<float>(-9.9e37)));
    EXPECT_TRUE(IsNaN(NaN));
    EXPECT_FALSE(IsNaN(Inf));
    EXPECT_TRUE(IsInfinity(-Inf));
    EXPECT_FALSE(IsInfinity(1e308));
}

TEST(NoData, Text)
{
    struct Case
    {
        const wchar_t* text;
        bool expected;
    };
    // The matching is textual: -99E36 equals -9.9e37 as a number yet is rejected, as are trailing
    // characters and a comma.
    const Case cases[] = {
        {L"-inf", true},      {L"-INF", true},    {L"-9.9e37", true}, {L"-9.9E+37", true},
        {L"-9.90e037", true}, {L"-99E36", false}, {L"9.9e37", false}, {L"-9.9e38", false},
        {L"-9.9", false},     {L"inf", false},    {L"", false},       {L"-9.9e37x", false},
        {L"-9,9e37", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsNoDataText(c.text), c.expected) << c.text;
}

TEST(Rounding, RoundHalfAwayFromZero)
{
    // -0.49999 must give -0.0 with its sign, which ExpectSameDouble checks.
    const double cases[][2] = {{2.5, 3}, {-2.5, -3}, {0.49999, 0}, {-0.49999, -0.0},
                               {1.5, 2}, {-1.4, -1}, {0, 0}};
    for (const auto& c : cases)
        ExpectSameDouble(RoundHalfAwayFromZero(c[0]), c[1]);
    EXPECT_EQ(RoundHalfAwayFromZero(2.5f), 3.0f);
    EXPECT_EQ(RoundHalfAwayFromZero(-2.5f), -3.0f);
}

TEST(Rounding, RoundToDecimals)
{
    struct Case
    {
        double x;
        int n;
        double expected;
    };
    // 5.125 is exact in binary, so rounding half away from zero gives 5.13. At 15 decimals the
    // value comes back unchanged. Infinities and NaN pass through.
    const Case cases[] = {
        {5.125, 2, 5.13},
        {-5.125, 2, -5.13},
        {-0.0004, 3, 0.0}, // positive zero
        {1.23456789012345678, 15, 1.23456789012345678},
        {1.0236, 3, 1.024},
        {123456789012.5, 0, 123456789013.0},
        {Inf, 2, Inf},
        {-Inf, 2, -Inf},
        {NaN, 2, NaN},
        {7.6, -3, 8.0}, // a negative count rounds to whole numbers
    };
    for (const Case& c : cases)
        ExpectSameDouble(RoundToDecimals(c.x, c.n), c.expected);
}

TEST(Rounding, HalfRulesAndIntegers)
{
    struct Case
    {
        double x;
        double halfUp, halfDown, truncated;
        int intHalfUp, intHalfDown, ceilInt, floorInt;
    };
    // 2.5 splits the rules: half up gives 3 and half down gives 2. For -2.5, half up goes toward
    // +infinity to -2, and half down goes to -3.
    const Case cases[] = {
        {2.5, 3, 2, 2, 3, 2, 3, 2},         {-2.5, -2, -3, -2, -2, -3, -2, -3}, {2.6, 3, 3, 2, 3, 3, 3, 2},
        {-2.7, -3, -3, -2, -3, -3, -2, -3}, {0.0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(RoundHalfUp(c.x), c.halfUp) << c.x;
        EXPECT_EQ(RoundHalfDown(c.x), c.halfDown) << c.x;
        EXPECT_EQ(TruncateTowardZero(c.x), c.truncated) << c.x;
        EXPECT_EQ(RoundToIntHalfUp(c.x), c.intHalfUp) << c.x;
        EXPECT_EQ(RoundToIntHalfDown(c.x), c.intHalfDown) << c.x;
        EXPECT_EQ(CeilToInt(c.x), c.ceilInt) << c.x;
        EXPECT_EQ(FloorToInt(c.x), c.floorInt) << c.x;
    }
    // The cleaned forms first drop noise below the sixth decimal.
    EXPECT_EQ(RoundHalfAwayFromZero(2.4999999999), 2);
    // 2.4999999999 is cleaned to 2.5 before rounding, giving 3. -2.5000000001 is cleaned to -2.5,
    // which half up takes to -2.
    EXPECT_EQ(RoundHalfAwayFromZeroCleaned(2.4999999999), 3);
    EXPECT_EQ(RoundHalfUpCleaned(-2.5000000001), -2);
    // Values beyond the int range saturate instead of wrapping.
    EXPECT_EQ(FloorToInt(1e300), INT_MAX);
    EXPECT_EQ(CeilToInt(-1e300), INT_MIN);
    // NaN has no integer and maps to 0.
    EXPECT_EQ(RoundToIntHalfUp(NaN), 0);
}

TEST(Rounding, SaturatedIntegersAwayFromZeroAndTruncated)
{
    struct Case
    {
        double x;
        int awayFromZero;
        int truncated;
    };
    // -0.6 truncates to 0. Infinity saturates like 1e300, and NaN gives 0 in both forms.
    const Case cases[] = {
        {2.5, 3, 2},
        {-2.5, -3, -2},
        {2.4, 2, 2},
        {-0.6, -1, 0},
        {1e300, INT_MAX, INT_MAX},
        {-1e300, INT_MIN, INT_MIN},
        {Inf, INT_MAX, INT_MAX},
        {NaN, 0, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(RoundToIntHalfAwayFromZero(c.x), c.awayFromZero) << c.x;
        EXPECT_EQ(TruncateToInt(c.x), c.truncated) << c.x;
    }
}

TEST(Rounding, FractionalPart)
{
    EXPECT_EQ(FractionalPart(2.75), 0.75);
    // The fractional part keeps the sign of x.
    EXPECT_EQ(FractionalPart(-2.75), -0.75);
    EXPECT_EQ(FractionalPart(3.0), 0.0);
    EXPECT_TRUE(std::isnan(FractionalPart(NaN)));
}

TEST(Rounding, Multiples)
{
    struct Case
    {
        double x, step;
        double above, atOrAbove, below, atOrBelow;
    };
    // The Above form excludes x itself, so 10 gives 15, while AtOrAbove keeps 10. For -7 with step
    // 5, the neighbours are -5 and -10.
    const Case cases[] = {
        {10, 5, 15, 10, 5, 10},
        {7, 5, 10, 10, 5, 5},
        {-7, 5, -5, -5, -10, -10},
        // 0.3 / 0.1 is just below 3: the ten-decimal comparisons still find 0.3 itself, the exact
        // ones of the downward forms do not.
        {0.3, 0.1, 0.4, 0.3, 0.2, 0.2},
    };
    for (const Case& c : cases)
    {
        EXPECT_NEAR(NextMultipleAbove(c.x, c.step), c.above, 1e-12) << c.x;
        EXPECT_NEAR(NextMultipleAtOrAbove(c.x, c.step), c.atOrAbove, 1e-12) << c.x;
        EXPECT_NEAR(PreviousMultipleBelow(c.x, c.step), c.below, 1e-12) << c.x;
        EXPECT_NEAR(PreviousMultipleAtOrBelow(c.x, c.step), c.atOrBelow, 1e-12) << c.x;
    }
    // Steps that cannot advance end instead of looping forever.
    EXPECT_TRUE(std::isnan(NextMultipleAbove(10, 0)));
    // A negative step gives NaN, as do NaN and infinite inputs.
    EXPECT_TRUE(std::isnan(PreviousMultipleBelow(10, -1)));
    EXPECT_TRUE(std::isnan(NextMultipleAtOrAbove(NaN, 1)));
    EXPECT_TRUE(std::isnan(PreviousMultipleAtOrBelow(Inf, 1)));
    // 1e20 + 1 rounds back to 1e20, so the value comes back unchanged.
    EXPECT_EQ(NextMultipleAbove(1e20, 1), 1e20);
}

TEST(Rounding, NiceStepAbove)
{
    struct Case
    {
        double x;
        double step;
        int decimals;
    };
    // The steps climb through 1, 2 and 5 times a power of ten and always lie above x, so 2 gives 5
    // and 5 gives 10. decimals is the count needed to print the step, such as 3 for 0.002.
    const Case cases[] = {
        {1, 2, 0},    {1.99, 2, 0},    {2, 5, 0},     {4.9, 5, 0},        {5, 10, 0},
        {9.9, 10, 0}, {0.03, 0.05, 2}, {120, 200, 0}, {0.0015, 0.002, 3},
    };
    for (const Case& c : cases)
    {
        int decimals = -1;
        EXPECT_NEAR(NiceStepAbove(c.x, decimals), c.step, c.step * 1e-12) << c.x;
        EXPECT_EQ(decimals, c.decimals) << c.x;
    }
    int decimals = -1;
    // Zero has no step: the result is NaN and decimals is set to 0.
    EXPECT_TRUE(std::isnan(NiceStepAbove(0, decimals)));
    EXPECT_EQ(decimals, 0);
}

TEST(Rounding, ChooseLatLongGridStep)
{
    struct Case
    {
        double span;
        double step;
        int decimals;
    };
    // Steps are rungs in minutes of arc divided by 60. A span of 0.00001° is 0.0006', so the
    // 0.001' rung is chosen. Spans past 180 and NaN fall back to 180 with 1 decimal.
    const Case cases[] = {
        {0, 0.000001 / 60, 6},
        {0.00001, 1.6666666666666667e-05, 3}, // 0.001'
        {0.001 / 60, 0.001 / 60, 3},          // a rung itself
        {0.015 / 60, 0.02 / 60, 2},
        {0.02, 0.025, 1}, // 1.5'
        {0.9, 1, 1},
        {149, 150, 1},
        {200, 180, 1},
        {NaN, 180, 1},
    };
    for (const Case& c : cases)
    {
        int decimals = -1;
        EXPECT_DOUBLE_EQ(ChooseLatLongGridStep(c.span, decimals), c.step) << c.span;
        EXPECT_EQ(decimals, c.decimals) << c.span;
    }
}

TEST(Comparison, TolerantAndGuarded)
{
    // The tolerance bound itself counts as equal.
    EXPECT_TRUE(IsNearlyEqual(1.0, 1.5, 0.5));
    EXPECT_FALSE(IsNearlyEqual(1.0, 1.5, 0.25));
    EXPECT_TRUE(IsNearlyEqual(Inf, Inf, 0));
    EXPECT_TRUE(IsRelativelyEqual(1000, 1001, 0.001));
    EXPECT_FALSE(IsRelativelyEqual(1000, 1002, 0.001));
    // 1.234 and 1.2349 both round to 1.23, while 1.236 rounds to 1.24.
    EXPECT_TRUE(IsEqualAtDecimals(1.234, 1.2349, 2));
    EXPECT_FALSE(IsEqualAtDecimals(1.234, 1.236, 2));
    // The cases place the tolerance of these two between 1e-10 and 1e-8.
    EXPECT_TRUE(IsLessOrNearlyEqual(1 + 1e-10, 1));
    EXPECT_FALSE(IsLessOrNearlyEqual(1 + 1e-8, 1));
    EXPECT_TRUE(IsDefinitelyLess(1, 1 + 1e-8));
    EXPECT_FALSE(IsDefinitelyLess(1, 1 + 1e-10));
    // The bounds may come in either order and are included.
    EXPECT_TRUE(IsBetween(5, 10, 0));
    EXPECT_TRUE(IsBetween(10, 0, 10));
    EXPECT_FALSE(IsBetween(10.5, 10, 0));
    // 1e-9 is zeroed while 2e-9 is kept.
    EXPECT_EQ(ZeroIfTiny(1e-9), 0);
    EXPECT_EQ(ZeroIfTiny(2e-9), 2e-9);
    // Either zero comes back as +0.
    ExpectSameDouble(NegateNoSignedZero(0.0), 0.0);
    ExpectSameDouble(NegateNoSignedZero(-0.0), 0.0);
    EXPECT_EQ(NegateNoSignedZero(2), -2);

    // Any zero divisor gives 0, including 1 / 0.
    const double divisions[][3] = {{6, 3, 2}, {0, 0, 0}, {1, 0, 0}, {0, 5, 0}, {-1, 4, -0.25}};
    for (const auto& d : divisions)
        EXPECT_EQ(SafeDivide(d[0], d[1]), d[2]) << d[0] << " / " << d[1];

    // The input is clamped to [-1, 1], so 1.0000001 gives 0 and -2 gives π. NaN gives 0.
    EXPECT_EQ(SafeAcos(1.0000001), 0);
    EXPECT_EQ(SafeAcos(-2), Pi);
    EXPECT_EQ(SafeAcos(NaN), 0);
    EXPECT_DOUBLE_EQ(SafeAcos(0.5), Pi / 3);
    EXPECT_NEAR(Pow10(2), 100, 1e-12);
    // 10^-1.5 = 1 / (10 × sqrt 10).
    EXPECT_NEAR(Pow10(-1.5), 0.031622776601683794, 1e-15);
}

TEST(Angles, Normalize)
{
    // The results lie in [0, 360): 720 becomes 0.
    const double angles360[][2] = {{-10, 350}, {720, 0}, {370, 10}, {359.5, 359.5}};
    for (const auto& a : angles360)
        EXPECT_EQ(NormalizeAngle360(a[0]), a[1]) << a[0];
    // ±180 stay as given, but 540 wraps to -180 and -540 wraps to 180.
    const double angles180[][2] = {{-180, -180}, {180, 180},  {540, -180},
                                   {190, -170},  {-190, 170}, {-540, 180}};
    for (const auto& a : angles180)
        EXPECT_EQ(NormalizeAngle180(a[0]), a[1]) << a[0];
    // -π maps to π.
    EXPECT_EQ(NormalizeAnglePi(-Pi), Pi);
    EXPECT_EQ(NormalizeAnglePi(Pi), Pi);
    EXPECT_NEAR(NormalizeAnglePi(3 * Pi / 2), -Pi / 2, 1e-15);
    EXPECT_EQ(NormalizeAnglePi(-std::numbers::pi_v<float>), std::numbers::pi_v<float>);
}

TEST(Angles, Differences)
{
    struct Case
    {
        double from, to, expected;
    };
    // The first case shows a difference this small coming back as exactly 0.
    const Case cases[] = {
        {10, 10.00000001, 0}, {350, 10, 20}, {10, -370, -20}, {10, 350, 340}, {0, 0, 0},
    };
    for (const Case& c : cases)
        ExpectSameDouble(AngleDifference360(c.from, c.to), c.expected);
    EXPECT_EQ(AngleDifference360(350.0f, 10.0f), 20.0f);
    EXPECT_GT(AngleDifference360(10.0f, 10.0000005f), 0.0f); // no rounding in the float form

    // The results lie in [0, 2π], with 2π itself possible. 0 to -π/2 gives 3π/2, and an infinite
    // angle gives NaN.
    EXPECT_NEAR(AngleDifference2Pi(0, -Pi / 2), 3 * Pi / 2, 1e-15);
    EXPECT_NEAR(AngleDifference2Pi(0, 5 * Pi), Pi, 1e-14);
    EXPECT_EQ(AngleDifference2Pi(0, 2 * Pi), 2 * Pi);
    const double far = AngleDifference2Pi(0, 1e300);
    EXPECT_TRUE(far >= 0 && far <= 2 * Pi);
    EXPECT_TRUE(std::isnan(AngleDifference2Pi(0, Inf)));

    // 170 + 20 = 190 wraps to -170, while 180 stays. -170 - 10 = -180 comes back as 180.
    EXPECT_EQ(AddLongitudes(170.0, 20.0), -170);
    EXPECT_EQ(AddLongitudes(170.0, 10.0), 180);
    EXPECT_EQ(AddLongitudes(170.0f, 20.0f), -170.0f);
    EXPECT_EQ(SubtractLongitudes(-170, 10), 180);
    EXPECT_EQ(SubtractLongitudes(10, 20), -10);
    EXPECT_EQ(SubtractLongitudes(-100, 79), -179);
}

TEST(Angles, NmeaToDegrees)
{
    // The value is degrees times 100 plus minutes: 5230.5 is 52° 30.5'. The sign applies to both
    // parts, so -12030 gives -120.5.
    const double cases[][2] = {{5230.5, 52 + 30.5 / 60}, {-12030.0, -120.5}, {0, 0}, {59.99, 59.99 / 60}};
    for (const auto& c : cases)
        EXPECT_NEAR(NmeaToDegrees(c[0]), c[1], 1e-12) << c[0];
}

TEST(Interpolation, Linear)
{
    // The result extrapolates beyond x1 (15 gives 150). Equal x0 and x1 give the mean of the two
    // ys.
    EXPECT_EQ(InterpolateLinear(5.0, 0.0, 10.0, 0.0, 100.0), 50);
    EXPECT_EQ(InterpolateLinear(15.0, 0.0, 10.0, 0.0, 100.0), 150);
    EXPECT_EQ(InterpolateLinear(3.0, 2.0, 2.0, 10.0, 20.0), 15);
    EXPECT_EQ(InterpolateLinear(3.0f, 2.0f, 2.0f, 10.0f, 20.0f), 15.0f);
}

TEST(Interpolation, Samples)
{
    struct Case
    {
        std::vector<double> xs, ys;
        double x;
        double expected;
    };
    // With equal distances the earlier pair wins: 4 and 6 map to 1 and 2, giving 1.5 at x 5. The
    // NaN sample is skipped, so 0.5 lies between (0,0) and (1,10).
    const Case cases[] = {
        {{0, 10}, {0, 100}, 2.5, 25},
        {{10, 0}, {100, 0}, 2.5, 25},                 // any order
        {{0, 10, 20}, {1, 2, 3}, 30, 3},              // beyond the outermost: its y
        {{0, 10, 20}, {1, 2, 3}, -5, 1},              //
        {{4, 6, 4, 6}, {1, 2, 3, 4}, 5, 1.5},         // equal distances: the earlier samples
        {{0, 5, 10}, {1, 7, 3}, 5, 7},                // an exact match ends the scan
        {{3}, {42}, 100, 42},                         // one sample, whatever x is
        {{}, {}, 1, NoDataValue},                     //
        {{0, 1}, {0}, 1, NoDataValue},                // counts differ
        {{0, 1}, {0, 1}, -9.9e37, NoDataValue},       //
        {{0, 1}, {0, 1}, NoDataValue, NoDataValue},   //
        {{0, NaN, 1}, {0, 50, 10}, 0.5, 5},           // NaN positions never match
        {{0, 2}, {10, 20}, 1, 10 * std::log10(55.0)}, // see below: linear = false
    };
    // The last case needs linear = false and is run separately.
    for (size_t i = 0; i + 1 < std::size(cases); ++i)
        EXPECT_DOUBLE_EQ(InterpolateSamples(cases[i].xs, cases[i].ys, cases[i].x, true), cases[i].expected)
            << i;
    const Case& db = cases[std::size(cases) - 1];
    // 10 and 20 dB are 10 and 100 linear; their midpoint 55 converts back to 10 log10 55.
    EXPECT_DOUBLE_EQ(InterpolateSamples(db.xs, db.ys, db.x, false), db.expected);
    EXPECT_EQ(InterpolateSamples({0, 2}, {-Inf, -Inf}, 1, false), 0); // zero linear value gives 0 dB
    // 3081 dB is past the double limit of 3080, so the conversion throws.
    ExpectDbOverflow([] { InterpolateSamples({0, 2}, {10, 3081}, 1, false); });
}

TEST(Interpolation, Angular)
{
    struct Case
    {
        double x0, x1, y0, y1, x, expected;
    };
    // 170 to -170 is treated as 170 to 190, so 180 is the midpoint and -175 becomes 185.
    const Case cases[] = {
        {170, -170, 0, 10, 180, 5},    // across the 180° meridian
        {170, -170, 0, 10, -175, 7.5}, // a negative x is taken east of it
        {-170, 170, 10, 0, -180, 5},      {10, 20, 1, 2, 15, 1.5},
        {-20, -10, 2, 1, -15, 1.5}, // all west: nothing moves
        {170, 175, 0, 1, -178, 1},  // x east of the meridian, beyond the last sample
        {-Inf, 10, 0, 1, 5, NoDataValue}, {0, 10, 0, 1, -Inf, NoDataValue},
    };
    // -178 becomes 182, past x1 = 175, and gives y1 instead of an extrapolated value.
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(InterpolateAngular(c.x0, c.x1, c.y0, c.y1, c.x), c.expected) << c.x0 << " " << c.x;
}

TEST(Decibels, LimitedConversion)
{
    EXPECT_DOUBLE_EQ(DbToLinear(20.0), 100);
    // 3080 dB is 1e308, the largest value accepted; just above it throws.
    EXPECT_DOUBLE_EQ(DbToLinear(3080.0), 1e308);
    ExpectDbOverflow([] { DbToLinear(3080.0001); });
    EXPECT_EQ(DbToLinear(4000.0f), std::numeric_limits<float>::infinity()); // float: no limit
    EXPECT_FLOAT_EQ(DbToLinear(10.0f), 10.0f);

    // Values convert in order: 10 and 20 become 10 and 100, then 4000 throws, leaving 4000 and 30
    // untouched.
    std::vector<double> values = {10, 20, 4000, 30};
    ExpectDbOverflow([&] { DbToLinearInPlace(values); });
    EXPECT_EQ(values, (std::vector<double>{10, 100, 4000, 30}));

    // A linear 0 gives 0 dB for doubles but -infinity for floats.
    EXPECT_EQ(LinearToDb(0.0), 0);
    EXPECT_DOUBLE_EQ(LinearToDb(1000.0), 30);
    EXPECT_EQ(LinearToDb(0.0f), -std::numeric_limits<float>::infinity());
    // The factor is 4π times MetresPerNauticalMile squared, checked exactly and by formula;
    // NascToSa inverts it.
    EXPECT_EQ(SaToNasc(1), 43101445.38491386);
    EXPECT_DOUBLE_EQ(SaToNasc(1), 4 * Pi * 1852.0000118 * 1852.0000118);
    EXPECT_DOUBLE_EQ(NascToSa(SaToNasc(0.5)), 0.5);
}

TEST(Decibels, NoDataAwareConversions)
{
    // 999 dB is the ceiling, with linear value 10^99.9, and -999 is the floor. Zero or negative
    // linear values give -999, and dB at or below -999 give 0. Both no-data values map to
    // -infinity, and NaN passes through.
    const double ceiling = std::pow(10.0, 99.9);
    const double toDb[][2] = {{0, -999}, {-5, -999}, {-Inf, -Inf}, {-9.9e37, -Inf}, {100, 20}, {NaN, NaN}};
    for (const auto& c : toDb)
        ExpectSameDouble(LinearToDbNoData(c[0]), c[1]);
    const double toLinear[][2] = {{-999, 0},       {-1500, 0},     {-Inf, -Inf}, {-9.9e37, -Inf},
                                  {1000, ceiling}, {999, ceiling}, {20, 100},    {NaN, NaN}};
    for (const auto& c : toLinear)
    {
        // NaN, infinity and zero are compared exactly with sign; the others are compared within
        // DOUBLE_EQ.
        if (std::isnan(c[1]) || std::isinf(c[1]) || c[1] == 0)
            ExpectSameDouble(DbToLinearNoData(c[0]), c[1]);
        else
            EXPECT_DOUBLE_EQ(DbToLinearNoData(c[0]), c[1]) << c[0];
    }

    constexpr float fInf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(LinearToDbNoData(0.0f), -999.0f);
    EXPECT_EQ(LinearToDbNoData(-fInf), -fInf);
    // Since floats have no legacy pattern, the float nearest -9.9e37 is handled as an ordinary
    // non-positive value and gives the -999 floor.
    EXPECT_EQ(LinearToDbNoData(static_cast<float>(-9.9e37)), -999.0f); // no legacy value in float
    EXPECT_FLOAT_EQ(LinearToDbNoData(100.0f), 20.0f);
    EXPECT_EQ(DbToLinearNoData(-fInf), -fInf);
    EXPECT_EQ(DbToLinearNoData(-999.0f), 0.0f);
    // The float ceiling 9.9e36 is already reached at 369.9 dB.
    EXPECT_EQ(DbToLinearNoData(369.9f), 9.9e36f);
    EXPECT_EQ(DbToLinearNoData(5000.0f), 9.9e36f);
    EXPECT_FLOAT_EQ(DbToLinearNoData(10.0f), 10.0f);
}

TEST(Statistics, MeanAndSum)
{
    // An empty vector gives NoDataValue for doubles and -infinity for floats.
    EXPECT_EQ(Mean(std::vector<double>{}), NoDataValue);
    EXPECT_EQ(Mean(std::vector<double>{1, 2, 6}), 3);
    EXPECT_EQ(Mean(std::vector<float>{}), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(Mean(std::vector<float>{1, 2}), 1.5f);
    const double values[] = {1, 2, 3};
    EXPECT_EQ(SumValues(values, 3), 6);
    EXPECT_EQ(SumValues(values, 0), 0);
    // A negative count gives 0, like zero.
    EXPECT_EQ(SumValues(values, -1), 0);
}

TEST(Statistics, Percentile)
{
    struct Case
    {
        std::vector<double> values;
        double fraction;
        bool linear;
        double expected;
    };
    // With fraction 0.1 of the sorted values {1,3,5,7,9}, the position is 0.1 × 4 = 0.4, giving 1
    // + 0.4 × 2 = 1.8. In dB mode the two neighbours are averaged as linear powers and converted
    // back.
    const Case cases[] = {
        {{3, 1, 2}, 0.5, true, 2},
        {{3, 1, 2}, 0.5, false, 2}, // on a sample: returned unchanged in either mode
        {{4, 1, 3, 2}, 0.5, true, 2.5},
        {{1, 2}, 0.5, false, 10 * std::log10((std::pow(10, 0.1) + std::pow(10, 0.2)) / 2)},
        {{5, 1, 9, 3, 7}, 0.0, true, 1},
        {{5, 1, 9, 3, 7}, 1.0, true, 9},
        {{5, 1, 9, 3, 7}, 0.1, true, 1.8},
        {{-Inf, -Inf}, 0.5, false, 0}, // the linear values are exactly 0
        {{}, 0.5, true, NoDataValue},
    };
    for (const Case& c : cases)
    {
        // Each call gets a fresh copy, so one case cannot change another's values.
        std::vector<double> values = c.values;
        EXPECT_DOUBLE_EQ(Percentile(values, c.fraction, c.linear), c.expected) << c.fraction;
    }

    std::vector<double> values = {3, 1, 2};
    EXPECT_EQ(Median(values), 2);
    values = {1, 2};
    EXPECT_DOUBLE_EQ(MedianDb(values), cases[3].expected);
    values = {3080, 3081};
    ExpectDbOverflow([&] { MedianDb(values); });

    // NaN samples must not break the selection.
    std::vector<double> withNaN(100, NaN);
    for (int i = 0; i < 50; ++i)
        withNaN[i * 2] = i;
    EXPECT_DOUBLE_EQ(Percentile(withNaN, 0.25, true), 24.75);

    std::vector<float> floats;
    EXPECT_EQ(Percentile(floats, 0.5, true), -std::numeric_limits<float>::infinity());
    floats = {40, 4000};
    // 4000 dB gives infinity in float where a double would throw.
    EXPECT_EQ(Percentile(floats, 0.5, false), std::numeric_limits<float>::infinity()); // no limit in float
    floats = {3, 1, 2, 4};
    EXPECT_FLOAT_EQ(Percentile(floats, 0.5, true), 2.5f);
}

TEST(Statistics, UpperBoundAndBins)
{
    const double values[] = {1, 2, 3};
    // The result is the index of the first value above x, capped at count - 1, so 3 and 10 both
    // give 2. A count of 0 gives 0.
    const std::pair<double, int> bounds[] = {{0, 0}, {1, 1}, {2.5, 2}, {3, 2}, {10, 2}};
    for (const auto& [x, index] : bounds)
        EXPECT_EQ(UpperBoundIndex(values, 3, x), index) << x;
    EXPECT_EQ(UpperBoundIndex(values, 0, 1), 0);

    struct Case
    {
        double x, min, max;
        int count;
        int expected;
    };
    // The bins are (max - min) / count wide, so 5 in 0..10 falls in bin 5. Values outside the
    // range, an empty or reversed range, a zero count and NaN all give -1.
    const Case cases[] = {
        {10, 0, 10, 10, 9}, // max falls in the last bin
        {0, 0, 10, 10, 0},     {5, 0, 10, 10, 5},
        {9.99, 0, 10, 10, 9},  {-0.1, 0, 10, 10, -1},
        {10.1, 0, 10, 10, -1}, {5, 10, 10, 10, -1},
        {5, 10, 0, 10, -1},    {5, 0, 10, 0, -1},
        {NaN, 0, 10, 10, -1},  {1e308, -1e308, 1e308, 10, 9}, // the range overflows
    };
    for (const Case& c : cases)
        EXPECT_EQ(BinIndex(c.x, c.min, c.max, c.count), c.expected)
            << c.x << " in " << c.min << ".." << c.max;
}

TEST(Integers, Bits)
{
    EXPECT_EQ(CountSetBits(0), 0);
    EXPECT_EQ(CountSetBits(0xFFFFFFFFu), 32);
    EXPECT_EQ(CountSetBits(0x80000001u), 2);

    // 0 gives 1. -1 has every bit set, so its top bit 0x80000000 comes back.
    const std::pair<int32_t, uint32_t> values[] = {
        {0, 1}, {1, 1}, {100, 64}, {-1, 0x80000000u}, {INT32_MAX, 1u << 30}};
    for (const auto& [v, expected] : values)
        EXPECT_EQ(HighestSetBitValue(v), expected) << v;
    // 0 gives index 1, the same as 2. 100 gives 6, since 64 = 2^6.
    const std::pair<int32_t, int> indexes[] = {{0, 1}, {1, 0}, {2, 1}, {100, 6}, {-5, 31}};
    for (const auto& [v, expected] : indexes)
        EXPECT_EQ(HighestSetBitIndex(v), expected) << v;
    // The result is the smallest power of two at or above v, with 0 giving 1.
    const std::pair<uint32_t, uint32_t> powers[] = {
        {0, 1}, {1, 1}, {64, 64}, {65, 128}, {0x80000000u, 0x80000000u}};
    for (const auto& [v, expected] : powers)
        EXPECT_EQ(NextPowerOfTwo(v), expected) << v;
}

TEST(SpecialFunctions, BesselJ1)
{
    // Reference values of J1; the rational approximation is good to about 1e-8.
    const double cases[][2] = {{0, 0},
                               {1, 0.44005058574493355},
                               {2.5, 0.49709410246427416},
                               {-1, -0.44005058574493355},
                               {10, 0.043472746168861436},
                               {-20, -0.06683312417584993}};
    // J1 is odd, so -1 gives -J1(1). The 1e-7 tolerance sits above the approximation's error.
    for (const auto& c : cases)
        EXPECT_NEAR(BesselJ1(c[0]), c[1], 1e-7) << c[0];
    // Both no-data inputs give NoDataValue.
    EXPECT_EQ(BesselJ1(-9.9e37), NoDataValue);
    EXPECT_EQ(BesselJ1(-Inf), NoDataValue);
}

TEST(SpecialFunctions, Offsets)
{
    // a + b |cos(0) sin(30°) / cos(-30°)|
    EXPECT_NEAR(SineRatioOffset(1, 2, 30, 0, 0, 0, 0), 1 + 2 * 0.5 / std::sqrt(0.75), 1e-12);
    // a - b |tan(45°) cos(0)|
    EXPECT_NEAR(TangentProductOffset(10, 2, 45, 0, 0), 8, 1e-12);
    EXPECT_NEAR(TangentProductOffset(10, 2, 50, 10, 0),
                10 - 2 * std::tan(45 * Pi / 180) * std::cos(5 * Pi / 180), 1e-12);
}

} // namespace Ostrolux
