/*
 * Pins down how NumberFormat turns numbers into text and back, mostly through tables whose rows
 * feed a parameterised test. Doubles are written with fifteen significant digits, read back under
 * a point or comma separator, and compared bit for bit where exactness matters. The locale reader
 * must consume the whole text, while the navigation reader takes the longest numeric prefix and
 * reports no failure. Further tables cover 32-bit integer reading, separators taken from a
 * QLocale, and truncation to 32 bits. Each test builds its own formats and values, so the tests
 * can run in any order.
 */
#include "records/number_format.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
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

// Formats the value under both separators, so a result that depends on the process locale instead
// of the constructor arguments would fail one of the two checks.
TEST_P(GeneralFormat, WritesFifteenDigitsWithTheLocaleSeparator) {
    const RealCase& c = GetParam();
    EXPECT_EQ(NumberFormat('.', ',').formatReal(c.value), c.point) << c.description;
    // Derived from the point form, so a row states its expected text once. A group separator would
    // show up as a mismatch in either format, since 1234567.25 must give "1234567.25" and
    // "1234567,25".
    std::string comma = c.point;
    for (char& ch : comma)
        if (ch == '.') ch = ',';
    EXPECT_EQ(NumberFormat(',', ' ').formatReal(c.value), comma) << c.description;
}

// The choice between fixed and exponent form follows the exponent after rounding to fifteen
// digits: -4 to 14 stays fixed. So 99999999999999.99 rounds up to 1E+14 and prints all its digits,
// 999999999999999.9 rounds up to 1E+15 and switches, and 9.9999999999999995e-05 rounds up to
// 0.0001 and leaves the exponent form. Rounding must start from the stored binary value: rounding
// the text 34.62237756832645 half up would end in 265, not the expected 264. The exponent has at
// least two digits, and negative zero loses its sign.
INSTANTIATE_TEST_SUITE_P(
    Cases, GeneralFormat,
    ::testing::Values(
        RealCase{"integral value", 1500, "1500"}, RealCase{"half", 0.5, "0.5"},
        RealCase{"negative half", -0.5, "-0.5"},
        RealCase{"small goes to exponent form", 1e-05, "1E-05"},
        RealCase{"smallest fixed exponent", 0.0001, "0.0001"},
        RealCase{"large goes to exponent form", 1e15, "1E+15"},
        RealCase{"fifteen digits stay fixed", 123456789012345.0, "123456789012345"},
        RealCase{"a third is cut at fifteen digits", 1.0 / 3.0, "0.333333333333333"},
        RealCase{"trailing zeros dropped", 1600.50, "1600.5"},
        RealCase{"coordinate", 55.75, "55.75"},
        RealCase{"sixteen digits rounded", 1234567890123456.0, "1.23456789012346E+15"},
        RealCase{"three-digit exponent", 1e-300, "1E-300"}, RealCase{"zero", 0.0, "0"},
        RealCase{"negative zero", -0.0, "0"},
        RealCase{"no group separator", 1234567.25, "1234567.25"},
        RealCase{"smallest subnormal", 4.9406564584124654e-324, "4.94065645841247E-324"},
        RealCase{"negative subnormal", -4.9406564584124654e-324, "-4.94065645841247E-324"},
        RealCase{"largest subnormal, its trailing zero dropped", 2.2250738585072009e-308,
                 "2.2250738585072E-308"},
        RealCase{"smallest normal", std::numeric_limits<double>::min(), "2.2250738585072E-308"},
        RealCase{"largest double", std::numeric_limits<double>::max(), "1.79769313486232E+308"},
        RealCase{"seventeen digits cut to fifteen", 0.1 + 0.2, "0.3"},
        RealCase{"seventeen digits rounded", 1.2345678901234567, "1.23456789012346"},
        RealCase{"the exact value, not its shortest text, is rounded", 34.62237756832645,
                 "34.6223775683264"},
        RealCase{"sixteen digits round up into fixed form", 123456789012345.6, "123456789012346"},
        RealCase{"rounding up reaches 1E+15", 999999999999999.9, "1E+15"},
        RealCase{"9.99999999999999951E+14 is 1E+15", 9.99999999999999951E+14, "1E+15"},
        RealCase{"largest fixed below 1E+15", 999999999999999.4, "999999999999999"},
        RealCase{"rounding up reaches 1E+14, still fixed", 99999999999999.99, "100000000000000"},
        RealCase{"rounding up leaves the exponent form", 9.9999999999999995e-05, "0.0001"},
        RealCase{"fifteen digits below 0.0001", 9.99999999999999E-05, "9.99999999999999E-05"},
        RealCase{"rounding up reaches 1E-05", 9.999999999999999e-06, "1E-05"},
        RealCase{"smallest 32-bit integer", -2147483648.0, "-2147483648"}),
    support::CaseName());

// What the writer writes reads back to the very double it was written from
// (every value of at most 15 significant digits), and the readers take longer
// texts exactly, as the C library does: a fast reader or writer that is off by
// one unit in the last place fails here.
struct RoundTripCase {
    const char* description;
    const char* text;     // under a "." locale
    double value;         // exactly what the text reads as
    const char* written;  // what the writer writes for the value
};

class RoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// Works on its own copy, so the caller's text stays in point form. Digits, sign and exponent are
// untouched: "1.2345E+19" becomes "1,2345E+19".
std::string withComma(std::string text) {
    for (char& ch : text)
        if (ch == '.') ch = ',';
    return text;
}

// Compares the bytes because == treats -0.0 and 0.0 as equal, which would hide a reader that drops
// the sign of "-0". There is no tolerance, so neighbouring doubles count as different.
bool sameDouble(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Reads the text, checks the bits, writes the value, then reads and writes that output once more.
// The second pass shows that the written form is stable even when it has fewer digits than the
// original text.
TEST_P(RoundTrip, ReadsExactlyAndWritesItsFifteenDigits) {
    const RoundTripCase& c = GetParam();
    for (const NumberFormat& fmt : {NumberFormat('.', ','), NumberFormat(',', ' ')}) {
        // The format itself tells which spelling of the row to use, so the input and the expected
        // output are converted together and stay comparable below.
        const bool comma = fmt.decimalPoint() == ',';
        const std::string text = comma ? withComma(c.text) : std::string(c.text);
        const std::string written = comma ? withComma(c.written) : std::string(c.written);
        // No row expects -1, so a reader that reports success without storing a value is caught.
        double read = -1;
        // Stops the test here on failure, since the later checks would work on a value that was
        // not read.
        ASSERT_TRUE(fmt.parseReal(std::string_view(text), read)) << c.description << ": " << text;
        EXPECT_TRUE(sameDouble(read, c.value)) << c.description << ": read " << read;
        EXPECT_EQ(fmt.formatReal(read), written) << c.description;
        double again = -1;
        ASSERT_TRUE(fmt.parseReal(std::string_view(written), again)) << c.description;
        EXPECT_EQ(fmt.formatReal(again), written) << c.description << ": written twice";
        // The original double can be demanded back only when writing lost no digits.
        // "0.30000000000000004" is written as "0.3", which reads as a different double, yet still
        // writes as "0.3" again.
        if (text == written) {
            EXPECT_TRUE(sameDouble(again, c.value)) << c.description << ": back " << again;
        }
    }
    // The navigation reader ("." whatever the locale) reads the same texts exactly.
    EXPECT_TRUE(sameDouble(NumberFormat::parseNav(c.text), c.value)) << c.description;
}

// Several rows depend on the spacing of doubles. Near 1E+15 they lie 0.125 apart, so
// 9.99999999999999951E+14, only 0.049 short, reads as 1E+15 itself. Subnormals lie about 4.94E-324
// apart, so 2E-324 is under half a step and reads as zero. At 1.23456789012345E-310 the fifteenth
// digit counts 1E-324, finer than that step, so the nearest double prints with 346 at the end.
INSTANTIATE_TEST_SUITE_P(
    Cases, RoundTrip,
    ::testing::Values(
        RoundTripCase{"coordinate", "55.7500224", 55.7500224, "55.7500224"},
        RoundTripCase{"fifteen digits", "0.333333333333333", 0.333333333333333,
                      "0.333333333333333"},
        RoundTripCase{"fifteen digits, large", "987654321098765", 987654321098765.0,
                      "987654321098765"},
        RoundTripCase{"seventeen digits read exactly", "0.30000000000000004", 0.1 + 0.2, "0.3"},
        RoundTripCase{"seventeen digits, a coordinate", "37.600068200000001", 37.600068200000001,
                      "37.6000682"},
        RoundTripCase{"negative zero", "-0", -0.0, "0"},
        RoundTripCase{"negative zero with decimals", "-0.000", -0.0, "0"},
        RoundTripCase{"fifteen digits behind leading zeros", "0.000123456789012345",
                      0.000123456789012345, "0.000123456789012345"},
        RoundTripCase{"more than 22 decimals", "0.00000000000000000000001234", 1.234e-23,
                      "1.234E-23"},
        RoundTripCase{"sixteen digits", "1234567890123456.7", 1234567890123456.7,
                      "1.23456789012346E+15"},
        RoundTripCase{"twenty digits with trailing zeros", "12345000000000000000",
                      12345000000000000000.0, "1.2345E+19"},
        RoundTripCase{"smallest subnormal", "4.94065645841247E-324", 4.9406564584124654e-324,
                      "4.94065645841247E-324"},
        RoundTripCase{"below half the smallest subnormal reads as zero", "2E-324", 0.0, "0"},
        RoundTripCase{"a subnormal has fewer digits than it shows", "1.23456789012345E-310",
                      1.23456789012345E-310, "1.23456789012346E-310"},
        RoundTripCase{"smallest normal", "2.2250738585072014E-308",
                      std::numeric_limits<double>::min(), "2.2250738585072E-308"},
        RoundTripCase{"largest fifteen-digit text below the largest double",
                      "1.79769313486231E+308", 1.79769313486231E+308, "1.79769313486231E+308"},
        RoundTripCase{"exponent threshold below", "1E-05", 1e-05, "1E-05"},
        RoundTripCase{"exponent threshold above", "1E+15", 1e15, "1E+15"},
        RoundTripCase{"largest fixed", "999999999999999", 999999999999999.0, "999999999999999"},
        RoundTripCase{"smallest fixed", "0.0001", 0.0001, "0.0001"},
        RoundTripCase{"rounds up at fifteen digits", "9.99999999999999951E+14", 1e15, "1E+15"},
        RoundTripCase{"smallest 32-bit integer", "-2147483648", -2147483648.0, "-2147483648"}),
    support::CaseName());

// Plain decimals of every length up to 17 digits, the point anywhere: the
// readers give the very double that the library's exact reader gives.
TEST(RoundTrip, PlainDecimalsReadAsTheExactReaderReadsThem) {
    // A fixed start makes the run repeat the same texts, so a failure can be reproduced. It must
    // not be zero: shifts and exclusive-ors of zero stay zero, and every text would be the same.
    std::uint64_t seed = 88172645463325252ull;
    // Captures the seed by reference, so each call advances the shared sequence. Adding or
    // reordering calls changes all the texts that follow.
    auto next = [&] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    const NumberFormat point('.', ','), comma(',', ' ');
    for (int i = 0; i < 20000; ++i) {
        // Gives 1 to 17 digits. Leading zeros are possible and count towards the length.
        const int length = 1 + int(next() % 17);
        std::string digits;
        for (int d = 0; d < length; ++d) digits.push_back(char('0' + next() % 10));
        // Ranges from 0 to the digit count inclusive. With the digits 123, position 0 gives
        // ".123", 1 gives "1.23" and 3 gives "123" with no point.
        const size_t at = size_t(next() % (digits.size() + 1));
        std::string text = (next() % 2 ? "-" : "") + digits.substr(0, at);
        if (at < digits.size()) text += "." + digits.substr(at);
        double exact = 0;
        // std::from_chars ignores the locale and rounds to the nearest double, which makes it a
        // fit reference. It takes a leading minus but no plus, so the generator produces only the
        // minus.
        const auto res = std::from_chars(text.data(), text.data() + text.size(), exact);
        ASSERT_EQ(res.ec, std::errc()) << text;
        double read = -1;
        ASSERT_TRUE(point.parseReal(std::string_view(text), read)) << text;
        EXPECT_TRUE(sameDouble(read, exact)) << text;
        EXPECT_TRUE(sameDouble(NumberFormat::parseNav(text), exact)) << text;
        ASSERT_TRUE(comma.parseReal(std::string_view(withComma(text)), read)) << text;
        // The comma text must give the same bits as the point text, including the sign of a zero
        // such as "-0,0".
        EXPECT_TRUE(sameDouble(read, exact)) << text;
    }
}

TEST(RoundTrip, TheLargestDoubleWrittenReadsAsInfinityAsInTheCLibrary) {
    // Fifteen digits round the largest double up past itself: its text reads
    // back as an overflow, which every reader here takes as infinity.
    const NumberFormat fmt('.', ',');
    double v = 0;
    // The text is "1.79769313486232E+308", above the largest double, about
    // 1.7976931348623157E+308. Overflow still counts as a successful read, so a caller that needs
    // a finite number has to test for infinity itself.
    ASSERT_TRUE(
        fmt.parseReal(std::string_view(fmt.formatReal(std::numeric_limits<double>::max())), v));
    EXPECT_TRUE(std::isinf(v));
}

struct IntCase {
    const char* text;
    bool ok;
    std::int32_t value;
};

class IntegerReading : public ::testing::TestWithParam<IntCase> {};

// The stored value is compared only for accepted texts, so the 0 in the refused rows is a filler
// and promises nothing about the output after a failure.
TEST_P(IntegerReading, AcceptsBlanksAndOneSignOnly) {
    const IntCase& c = GetParam();
    // No accepted row expects -77, so success without a stored value shows up.
    std::int32_t v = -77;
    EXPECT_EQ(NumberFormat::parseInt(c.text, v), c.ok) << '"' << c.text << '"';
    if (c.ok) {
        EXPECT_EQ(v, c.value) << c.text;
    }
}

// The limits are tried at the last accepted value and one step beyond: 2147483647 passes,
// 2147483648 fails. The twenty-digit row also exceeds 64 bits, so a wider accumulator alone does
// not settle the range check. "007" is decimal 7, and blanks may surround the number but not split
// it.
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

// Separates malformed text from a well-formed integer that does not fit. The blanks around the
// second text must not turn the range message into the other one.
TEST(IntegerReading, NamesTheProblem) {
    EXPECT_STREQ(NumberFormat::intProblem("42.0"), "is not an integer");
    EXPECT_STREQ(NumberFormat::intProblem(" -2147483649 "),
                 "is outside the range -2147483648 to 2147483647");
}

struct NavCase {
    const char* text;
    double value;
};

class NavigationReading : public ::testing::TestWithParam<NavCase> {};

// The comparison allows a few units in the last place, because this table is about where reading
// stops. Bit exactness of the same reader is checked by the round-trip tests.
TEST_P(NavigationReading, ReadsLikeAtofWhateverTheLocale) {
    EXPECT_DOUBLE_EQ(NumberFormat::parseNav(GetParam().text), GetParam().value) << GetParam().text;
}

// Reading stops at the first character that cannot continue the number: "12,5" gives 12 at the
// comma, and "1e" gives 1 because an exponent without digits is left unread. Text with no digits
// gives 0, so a caller cannot tell "abc" from a real zero. Unlike the C library's atof, "inf" also
// gives 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, NavigationReading,
    ::testing::Values(NavCase{"12.5", 12.5}, NavCase{"12,5", 12.0}, NavCase{"  12.5abc", 12.5},
                      NavCase{"abc", 0.0}, NavCase{"", 0.0}, NavCase{"-0.25", -0.25},
                      NavCase{"+3", 3.0}, NavCase{"1e3", 1000.0}, NavCase{"1e", 1.0},
                      NavCase{"1.5E-2x", 0.015}, NavCase{".5", 0.5}, NavCase{"5.", 5.0},
                      NavCase{"-.", 0.0}, NavCase{"inf", 0.0}, NavCase{"\t55.75\r", 55.75}));

// Out-of-range exponents saturate instead of failing: too large becomes infinity, too small
// becomes zero.
TEST(NavigationReading, OverflowGivesInfinity) {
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

// The return value is checked for every row, the number only for accepted ones. Unlike the
// navigation reader, leftovers make the read fail: "12a" and "1E" are refused here.
TEST_P(LocaleRealReading, FollowsTheLocale) {
    const LocaleRealCase& c = GetParam();
    double v = -1;
    EXPECT_EQ(NumberFormat(c.decimal, c.group).parseReal(std::string_view(c.text), v), c.ok)
        << c.description;
    if (c.ok) {
        EXPECT_DOUBLE_EQ(v, c.value) << c.description;
    }
}

// The no-break space is the two bytes C2 A0 in UTF-8 and is accepted although the group separator
// is given as a plain blank. Its literal is split because a hex escape takes in all following hex
// digits, so "\xA0500" would swallow the 500. A separator with no decimals after it, as in "2.",
// is accepted.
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

// Goes beyond the separator getters: a format built from a QLocale must also write and read with
// that separator.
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
    // Exact equality is fine here because 0.5 has an exact binary form.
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

// Checks both separators of one format together, since each has its own fallback.
TEST_P(LocaleSeparators, AreTakenFromTheLocaleOrFallBackToAscii) {
    const NumberFormat fmt = NumberFormat::fromLocale(GetParam().locale);
    EXPECT_EQ(fmt.decimalPoint(), GetParam().decimal);
    EXPECT_EQ(fmt.groupSeparator(), GetParam().group);
}

// Each row names language and country, so the machine's default locale has no influence. German
// swaps the English pair. Russian keeps its comma while its no-break space becomes a blank, and
// the Arabic row needs both fallbacks, giving "." and a blank.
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

// Truncation is toward zero, not downward: -50.7 gives -50, where rounding down would give -51.
TEST_P(SlotTruncation, DropsTheFractionTowardZero) {
    EXPECT_EQ(NumberFormat::truncToSlot(GetParam().value), GetParam().slot);
}

// The range applies to the truncated result, so 2147483647.9 and -2147483648.5 are accepted
// although both lie outside the 32-bit limits before the fraction is dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, SlotTruncation,
    ::testing::Values(TruncCase{1500.9, 1500}, TruncCase{-50.7, -50}, TruncCase{-0.5, 0},
                      TruncCase{600.7, 600}, TruncCase{2147483647.9, 2147483647},
                      TruncCase{-2147483648.5, std::numeric_limits<std::int32_t>::min()}));

// Converting an out-of-range double to an integer is undefined in C++, so the refusal has to come
// before the conversion. NaN needs its own row because every ordered comparison with it is false,
// and a test such as "below the minimum or above the maximum" would let it pass.
TEST(SlotTruncation, ValuesBeyondThirtyTwoBitsAreRefused) {
    EXPECT_THROW(NumberFormat::truncToSlot(2147483648.0), KemdraError);
    EXPECT_THROW(NumberFormat::truncToSlot(-3e10), KemdraError);
    EXPECT_THROW(NumberFormat::truncToSlot(std::numeric_limits<double>::quiet_NaN()), KemdraError);
}

}  // namespace
