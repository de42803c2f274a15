/*
 * Runs tables of inputs against NumberFormat, which turns numbers into text and text back into
 * numbers. An object made with a decimal and a group separator serves formatReal and parseReal,
 * while parseInt, parseNav and truncToSlot are static and take no separators. The readers differ
 * in strictness: parseInt and parseReal report bad text through their bool result, whereas
 * parseNav returns whatever number the text begins with. fromLocale is checked against real
 * QLocale objects, and truncToSlot for its rounding direction and its range.
 */
#include "records/number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fs/kemdra_error.h"
#include "test_support.h"

namespace {

struct RealCase {
    const char* description;
    double value;
    const char* point;  // under a "." locale; "," replaces "." under a "," locale
};

class GeneralFormat : public ::testing::TestWithParam<RealCase> {};

TEST_P(GeneralFormat, WritesFifteenDigitsWithTheLocaleSeparator) {
    const RealCase& c = GetParam();
    EXPECT_EQ(NumberFormat('.', ',').formatReal(c.value), c.point) << c.description;
    // The comma form is derived from the same row, so a table entry is written once: "1234567.25"
    // becomes "1234567,25", while "1E+15" stays as it is.
    std::string comma = c.point;
    for (char& ch : comma)
        if (ch == '.') ch = ',';
    EXPECT_EQ(NumberFormat(',', ' ').formatReal(c.value), comma) << c.description;
}

// Pairs of rows pin the switch to exponent form. 0.0001 stays fixed but 1e-05 does not;
// 123456789012345 has fifteen digits and stays, 1e15 would need sixteen and becomes 1E+15.
// 1234567890123456 loses its last digit, and the 6 rounds the 5 before it up, giving ...346.
// Exponents have at least two digits, and negative zero loses its sign.
INSTANTIATE_TEST_SUITE_P(
    Cases, GeneralFormat,
    ::testing::Values(RealCase{"integral value", 1500, "1500"}, RealCase{"half", 0.5, "0.5"},
                      RealCase{"negative half", -0.5, "-0.5"},
                      RealCase{"small goes to exponent form", 1e-05, "1E-05"},
                      RealCase{"smallest fixed exponent", 0.0001, "0.0001"},
                      RealCase{"large goes to exponent form", 1e15, "1E+15"},
                      RealCase{"fifteen digits stay fixed", 123456789012345.0, "123456789012345"},
                      RealCase{"a third is cut at fifteen digits", 1.0 / 3.0, "0.333333333333333"},
                      RealCase{"trailing zeros dropped", 1600.50, "1600.5"},
                      RealCase{"coordinate", 55.75, "55.75"},
                      RealCase{"sixteen digits rounded", 1234567890123456.0,
                               "1.23456789012346E+15"},
                      RealCase{"three-digit exponent", 1e-300, "1E-300"},
                      RealCase{"zero", 0.0, "0"}, RealCase{"negative zero", -0.0, "0"},
                      RealCase{"no group separator", 1234567.25, "1234567.25"}),
    support::CaseName());

struct IntCase {
    const char* text;
    // When false, value is just a filler and is not compared.
    bool ok;
    std::int32_t value;
};

class IntegerReading : public ::testing::TestWithParam<IntCase> {};

TEST_P(IntegerReading, AcceptsBlanksAndOneSignOnly) {
    const IntCase& c = GetParam();
    // No accepted row expects -77, so a parse that reports success without storing a result is
    // caught.
    std::int32_t v = -77;
    EXPECT_EQ(NumberFormat::parseInt(c.text, v), c.ok) << '"' << c.text << '"';
    if (c.ok) {
        EXPECT_EQ(v, c.value) << c.text;
    }
}

// Both 32-bit limits are accepted and their neighbours one step outside refused; the twenty-digit
// row would overflow 64 bits as well. Leading zeros do not mean octal ("007" is 7), and a group
// separator is refused here although parseReal accepts one.
INSTANTIATE_TEST_SUITE_P(
    Cases, IntegerReading,
    ::testing::Values(IntCase{"42", true, 42}, IntCase{"  42 \t", true, 42},
                      IntCase{"-5", true, -5}, IntCase{"+7", true, 7}, IntCase{"007", true, 7},
                      IntCase{"2147483647", true, 2147483647},
                      IntCase{"-2147483648", true, std::numeric_limits<std::int32_t>::min()},
                      IntCase{"2147483648", false, 0}, IntCase{"-2147483649", false, 0},
                      IntCase{"99999999999999999999", false, 0}, IntCase{"42.0", false, 0},
                      IntCase{"", false, 0}, IntCase{"   ", false, 0}, IntCase{"1 2", false, 0},
                      IntCase{"0x10", false, 0}, IntCase{"--1", false, 0}, IntCase{"-", false, 0},
                      IntCase{"1,000", false, 0}));

TEST(IntegerReading, NamesTheProblem) {
    EXPECT_STREQ(NumberFormat::intProblem("42.0"), "is not an integer");
    // The blanks around the number must not turn a range problem into "is not an integer".
    EXPECT_STREQ(NumberFormat::intProblem(" -2147483649 "),
                 "is outside the range -2147483648 to 2147483647");
}

struct NavCase {
    const char* text;
    double value;
};

class NavigationReading : public ::testing::TestWithParam<NavCase> {};

// parseNav has no failure result: it reads the longest numeric start of the text and gives 0 when
// there is none. A caller therefore cannot tell "abc" from a real zero.
TEST_P(NavigationReading, ReadsLikeAtofWhateverTheLocale) {
    EXPECT_DOUBLE_EQ(NumberFormat::parseNav(GetParam().text), GetParam().value) << GetParam().text;
}

// The decimal separator is always a point, so "12,5" stops at the comma and gives 12. An exponent
// counts only with digits behind it: "1e" is 1, while "1.5E-2x" is 1.5 * 0.01 = 0.015. The word
// "inf" is not read as a number and gives 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, NavigationReading,
    ::testing::Values(NavCase{"12.5", 12.5}, NavCase{"12,5", 12.0}, NavCase{"  12.5abc", 12.5},
                      NavCase{"abc", 0.0}, NavCase{"", 0.0}, NavCase{"-0.25", -0.25},
                      NavCase{"+3", 3.0}, NavCase{"1e3", 1000.0}, NavCase{"1e", 1.0},
                      NavCase{"1.5E-2x", 0.015}, NavCase{".5", 0.5}, NavCase{"5.", 5.0},
                      NavCase{"-.", 0.0}, NavCase{"inf", 0.0}, NavCase{"\t55.75\r", 55.75}));

TEST(NavigationReading, OverflowGivesInfinity) {
    // Too large a number comes back as infinity, not as an error, so code using the result has to
    // expect a value that is not finite.
    EXPECT_TRUE(std::isinf(NumberFormat::parseNav("1e999")));
    EXPECT_EQ(NumberFormat::parseNav("1e-999"), 0.0);
}

struct LocaleRealCase {
    const char* description;
    char decimal, group;
    const char* text;
    bool ok;
    double value;
};

class LocaleRealReading : public ::testing::TestWithParam<LocaleRealCase> {};

TEST_P(LocaleRealReading, FollowsTheLocale) {
    const LocaleRealCase& c = GetParam();
    // Differs from every accepted row's value, so an untouched result shows.
    double v = -1;
    EXPECT_EQ(NumberFormat(c.decimal, c.group).parseReal(std::string_view(c.text), v), c.ok)
        << c.description;
    if (c.ok) {
        EXPECT_DOUBLE_EQ(v, c.value) << c.description;
    }
}

// parseReal takes the whole text or nothing: "12a" and "1E" fail here, though parseNav would read
// 12 and 1 from them. Group separators are skipped, so "1,500.5" is 1500.5. With a blank as group
// separator the UTF-8 no-break space (C2 A0) counts too; its literal is split because a hex escape
// would otherwise swallow the digits that follow.
INSTANTIATE_TEST_SUITE_P(
    Cases, LocaleRealReading,
    ::testing::Values(
        LocaleRealCase{"point", '.', ',', "600.7", true, 600.7},
        LocaleRealCase{"comma", ',', ' ', "600,7", true, 600.7},
        LocaleRealCase{"point in a comma locale is not a number", ',', ' ', "600.7", false, 0},
        LocaleRealCase{"blanks and sign", '.', ',', "  -0.5 ", true, -0.5},
        LocaleRealCase{"plus sign", '.', ',', "+2", true, 2},
        LocaleRealCase{"group separators", '.', ',', "1,500.5", true, 1500.5},
        LocaleRealCase{"exponent", '.', ',', "1.5E+3", true, 1500},
        LocaleRealCase{"trailing separator", '.', ',', "2.", true, 2},
        LocaleRealCase{"empty", '.', ',', "", false, 0},
        LocaleRealCase{"lone sign", '.', ',', "-", false, 0},
        LocaleRealCase{"letters", '.', ',', "12a", false, 0},
        LocaleRealCase{"exponent without digits", '.', ',', "1E", false, 0},
        LocaleRealCase{"no-break space groups", ',', ' ',
                       "1\xC2\xA0"
                       "500,5",
                       true, 1500.5},
        LocaleRealCase{"what the writer wrote reads back", ',', ' ', "1E-05", true, 1e-05}),
    support::CaseName());

TEST(LocaleRealReading, LocaleSeparatorsComeFromQLocale) {
    const NumberFormat german =
        NumberFormat::fromLocale(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(german.decimalPoint(), ',');
    EXPECT_EQ(german.formatReal(12.5), "12,5");
    const NumberFormat english =
        NumberFormat::fromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(english.decimalPoint(), '.');
    const NumberFormat russian =
        NumberFormat::fromLocale(QLocale(QLocale::Russian, QLocale::Russia));
    EXPECT_EQ(russian.decimalPoint(), ',');
    double v = 0;
    EXPECT_TRUE(russian.parseReal(std::string_view("0,5"), v));
    // An exact comparison is fine, since 0.5 has an exact binary form.
    EXPECT_EQ(v, 0.5);
}

// Separators outside ASCII cannot stand in the files' bytes: a decimal
// separator falls back to ".", a group separator to a blank.
struct LocaleCase {
    std::string description;
    QLocale locale;
    char decimal;
    char group;
};

class LocaleSeparators : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(LocaleSeparators, AreTakenFromTheLocaleOrFallBackToAscii) {
    const NumberFormat fmt = NumberFormat::fromLocale(GetParam().locale);
    EXPECT_EQ(fmt.decimalPoint(), GetParam().decimal);
    EXPECT_EQ(fmt.groupSeparator(), GetParam().group);
}

// Each separator falls back by itself: Russian keeps its comma and only the group separator
// becomes a blank, while the Arabic row replaces both.
INSTANTIATE_TEST_SUITE_P(
    Locales, LocaleSeparators,
    ::testing::Values(LocaleCase{"English", QLocale(QLocale::English, QLocale::UnitedStates), '.',
                                 ','},
                      LocaleCase{"German", QLocale(QLocale::German, QLocale::Germany), ',', '.'},
                      LocaleCase{"Russian, a no-break space between groups",
                                 QLocale(QLocale::Russian, QLocale::Russia), ',', ' '},
                      LocaleCase{"Arabic, Arabic separators",
                                 QLocale(QLocale::Arabic, QLocale::Egypt), '.', ' '}),
    support::CaseName());

struct TruncCase {
    double value;
    std::int32_t slot;
};

class SlotTruncation : public ::testing::TestWithParam<TruncCase> {};

TEST_P(SlotTruncation, DropsTheFractionTowardZero) {
    EXPECT_EQ(NumberFormat::truncToSlot(GetParam().value), GetParam().slot);
}

// The range applies after the fraction is dropped, so 2147483647.9 still fits as 2147483647 and
// -2147483648.5 as the minimum. Truncation is not flooring: -50.7 gives -50, not -51.
INSTANTIATE_TEST_SUITE_P(
    Cases, SlotTruncation,
    ::testing::Values(TruncCase{1500.9, 1500}, TruncCase{-50.7, -50}, TruncCase{-0.5, 0},
                      TruncCase{600.7, 600}, TruncCase{2147483647.9, 2147483647},
                      TruncCase{-2147483648.5, std::numeric_limits<std::int32_t>::min()}));

// In C++, converting a double that does not fit to a 32-bit integer is undefined, so the check has
// to come before the cast. NaN needs its own row because it compares false with both limits and
// would slip through a plain "below or above" test.
TEST(SlotTruncation, ValuesBeyondThirtyTwoBitsAreRefused) {
    EXPECT_THROW(NumberFormat::truncToSlot(2147483648.0), KemdraError);
    EXPECT_THROW(NumberFormat::truncToSlot(-3e10), KemdraError);
    EXPECT_THROW(NumberFormat::truncToSlot(std::numeric_limits<double>::quiet_NaN()), KemdraError);
}

}  // namespace
