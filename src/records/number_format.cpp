#include "records/number_format.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "fs/kemdra_error.h"

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// from_chars leaves the value alone when it lies outside a double; the C
// library's answer is infinity for an overflow and zero for an underflow.
// (strtod itself is avoided: it follows the process locale's decimal point.)
double outOfRange(std::string_view number) {
    const bool negative = !number.empty() && number.front() == '-';
    const auto e = number.find_first_of("eE");
    // The sign right after the e decides: "1e-400" gives 0, "1e400" gives infinity, and a leading
    // minus carries over to either.
    const bool tiny = e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-';
    const double magnitude = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    return negative ? -magnitude : magnitude;
}

// Powers of ten that a double holds exactly.
constexpr double kExactTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                 1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The whole of [b, e) as a plain decimal: a sign, digits, the point and
// digits, nothing else; at most 15 significant digits and 22 after the point.
// Such a number is its digits as an integer (below 2^53, so exact) divided by
// an exact power of ten, and the one division rounds correctly: the very
// double from_chars gives, for the lines (coordinates, angles) that a pass
// and a drawing read millions of. False, and out untouched, for anything else.
bool plainDecimal(const char* b, const char* e, char point, double& out) {
    const bool negative = b < e && *b == '-';
    if (b < e && (*b == '-' || *b == '+')) ++b;
    const char* p = b;
    while (p < e && *p == '0') ++p;  // leading zeros count for nothing
    const char* first = p;
    std::uint64_t mantissa = 0;  // wraps only past 15 digits, refused below
    for (unsigned digit; p < e && (digit = unsigned(*p) - '0') < 10u; ++p)
        mantissa = mantissa * 10 + digit;
    std::ptrdiff_t significant = p - first;
    std::ptrdiff_t fraction = 0;
    bool digits = p > b;
    if (p < e && *p == point) {
        const char* afterPoint = ++p;
        if (significant == 0)
            while (p < e && *p == '0') ++p;
        first = p;
        for (unsigned digit; p < e && (digit = unsigned(*p) - '0') < 10u; ++p)
            mantissa = mantissa * 10 + digit;
        significant += p - first;
        fraction = p - afterPoint;
        digits = digits || fraction > 0;
    }
    if (p != e || !digits || significant > 15 || fraction > 22) return false;
    const double v = double(mantissa) / kExactTens[fraction];
    out = negative ? -v : v;
    return true;
}

}  // namespace

NumberFormat::NumberFormat(char decimalPoint, char groupSeparator)
    : decimal_(decimalPoint), group_(groupSeparator) {}

NumberFormat NumberFormat::fromLocale(const QLocale& locale) {
    const QString dp = locale.decimalPoint();
    const QString gs = locale.groupSeparator();
    // parseReal compares single bytes, so only a one-character ASCII separator can be taken over;
    // any other decimal point becomes '.'.
    char decimal = (dp.size() == 1 && dp.at(0).unicode() < 128) ? char(dp.at(0).unicode()) : '.';
    // A group separator outside ASCII (a no-break space, say) is read as a blank.
    char group = (gs.size() == 1 && gs.at(0).unicode() < 128) ? char(gs.at(0).unicode()) : ' ';
    // The two must differ, because parseReal tests for the group separator first: with ',' as
    // both, "1,5" would lose its comma and read as 15.
    if (group == decimal) group = decimal == ',' ? ' ' : ',';
    return NumberFormat(decimal, group);
}

NumberFormat NumberFormat::system() {
    return fromLocale(QLocale::system());
}

void NumberFormat::appendReal(std::string& out, double value) const {
    if (value == 0.0) {  // also drops the sign of a negative zero
        out.push_back('0');
        return;
    }
    // NaN and the infinities are spelled out here because to_chars has its own words for them.
    // parseReal refuses these words, so such a value does not survive being written and read back.
    if (std::isnan(value)) {
        out += "NaN";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-Infinity" : "Infinity";
        return;
    }
    char buf[64];
    // At 15 digits the longest result is a little over 20 characters, so the buffer cannot run out
    // and res.ec needs no check. 0.1 + 0.2 comes out as 0.3; a value that needs 16 or 17 digits is
    // rounded.
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    // to_chars writes "1e-05"/"1e+15"; the general format wants a capital E.
    for (char* p = buf; p != res.ptr; ++p) {
        if (*p == 'e')
            *p = 'E';
        else if (*p == '.')
            *p = decimal_;
    }
    out.append(buf, res.ptr);
}

std::string NumberFormat::formatReal(double value) const {
    std::string s;
    appendReal(s, value);
    return s;
}

bool NumberFormat::parseReal(std::string_view text, double& out) const {
    std::string_view s = trimmed(text);
    if (plainDecimal(s.data(), s.data() + s.size(), decimal_, out)) return true;
    // The number is rewritten without group separators and with "." before
    // from_chars reads it. The rewrite is never longer than the text, so a buffer
    // on the stack serves every ordinary line: a picture run reads millions of
    // them and must not allocate for each.
    char onStack[128];
    std::string onHeap;
    char* norm = onStack;
    if (s.size() > sizeof onStack) {
        onHeap.resize(s.size());
        norm = onHeap.data();
    }
    size_t n = 0;
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) norm[n++] = s[i++];
    bool digits = false;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (isDigit(c)) {
            norm[n++] = c;
            digits = true;
        } else if (c == group_ && digits) {
            // a group separator between digits of the integral part is dropped
        } else if (group_ == ' ' && i + 1 < s.size() && (unsigned char)c == 0xC2 &&
                   (unsigned char)s[i + 1] == 0xA0 && digits) {
            // a no-break space (UTF-8) serves some locales as group separator
            ++i;
        } else {
            break;
        }
    }
    if (i < s.size() && s[i] == decimal_) {
        norm[n++] = '.';
        ++i;
        for (; i < s.size() && isDigit(s[i]); ++i) {
            norm[n++] = s[i];
            digits = true;
        }
    }
    if (!digits) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        norm[n++] = 'e';
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) norm[n++] = s[i++];
        bool expDigits = false;
        for (; i < s.size() && isDigit(s[i]); ++i) {
            norm[n++] = s[i];
            expDigits = true;
        }
        if (!expDigits) return false;
    }
    if (i != s.size()) return false;
    const char* b = norm;
    const char* e = norm + n;
    if (*b == '+') ++b;
    double v = 0;
    auto res = std::from_chars(b, e, v);
    if (res.ec == std::errc::result_out_of_range) {
        v = outOfRange(std::string_view(norm, n));
    } else if (res.ec != std::errc() || res.ptr != e) {
        return false;
    }
    out = v;
    return true;
}

bool NumberFormat::parseReal(const QString& text, double& out) const {
    const QByteArray u = text.toUtf8();
    return parseReal(std::string_view(u.constData(), size_t(u.size())), out);
}

void NumberFormat::appendInt(std::string& out, std::int64_t value) {
    // The longest 64-bit value, -9223372036854775808, takes 20 characters.
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, res.ptr);
}

std::string NumberFormat::formatInt(std::int64_t value) {
    std::string s;
    appendInt(s, value);
    return s;
}

bool NumberFormat::parseInt(std::string_view text, std::int32_t& out) {
    std::string_view s = trimmed(text);
    if (s.empty()) return false;
    bool negative = false;
    if (s.front() == '+' || s.front() == '-') {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return false;
    std::int64_t v = 0;
    for (char c : s) {
        if (!isDigit(c)) return false;
        v = v * 10 + (c - '0');
        // Checked after each digit, so v never grows far enough to overflow 64 bits, however long
        // the text. The one extra lets 2147483648 through for the negative case; without a minus
        // it is refused below.
        if (v > std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1) return false;
    }
    if (negative) v = -v;
    if (v > std::numeric_limits<std::int32_t>::max() ||
        v < std::numeric_limits<std::int32_t>::min())
        return false;
    out = std::int32_t(v);
    return true;
}

// Meant for a text parseInt has already refused: it looks only at the digits, so "3000000000" is
// named as out of range, but so would "42" be.
const char* NumberFormat::intProblem(std::string_view text) {
    std::string_view s = trimmed(text);
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) s.remove_prefix(1);
    bool allDigits = !s.empty();
    for (char c : s) allDigits = allDigits && isDigit(c);
    return allDigits ? "is outside the range -2147483648 to 2147483647" : "is not an integer";
}

bool NumberFormat::navHasNumber(std::string_view text) {
    size_t i = 0;
    const size_t n = text.size();
    while (i < n && isBlank(text[i])) ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    if (i < n && isDigit(text[i])) return true;
    // A point needs a digit behind it here, as in parseNav: "-.5" holds a number, "-." does not.
    // "5." was already accepted by its first digit.
    return i + 1 < n && text[i] == '.' && isDigit(text[i + 1]);
}

double NumberFormat::parseNav(std::string_view text) {
    size_t i = 0;
    const size_t n = text.size();
    while (i < n && isBlank(text[i])) ++i;
    const size_t start = i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    const size_t mantStart = i;
    while (i < n && isDigit(text[i])) ++i;
    bool digits = i > mantStart;
    if (i < n && text[i] == '.') {
        size_t j = i + 1;
        while (j < n && isDigit(text[j])) ++j;
        if (j > i + 1) digits = true;
        if (digits) i = j;
    }
    if (!digits) return 0.0;
    // An exponent counts only when digits follow it.
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        if (j < n && (text[j] == '+' || text[j] == '-')) ++j;
        size_t k = j;
        while (k < n && isDigit(text[k])) ++k;
        if (k > j) i = k;
    }
    // from_chars reads the prefix where it stands: the text needs no copy (a
    // pass reads seven of these lines for every position file).
    const std::string_view number = text.substr(start, i - start);
    double plain = 0.0;
    if (plainDecimal(number.data(), number.data() + number.size(), '.', plain)) return plain;
    const char* b = number.data();
    if (*b == '+') ++b;
    double v = 0.0;
    auto res = std::from_chars(b, number.data() + number.size(), v);
    if (res.ec == std::errc::result_out_of_range) v = outOfRange(number);
    return v;
}

std::int32_t NumberFormat::truncToSlot(double value) {
    const double t = std::trunc(value);
    // Written as a negated range test so that NaN, which fails every comparison, is refused too.
    // It must come before the cast, which is undefined for a value that does not fit. Truncating
    // first lets 2147483647.9 pass as 2147483647.
    if (!(t >= double(std::numeric_limits<std::int32_t>::min()) &&
          t <= double(std::numeric_limits<std::int32_t>::max()))) {
        throw KemdraError(QStringLiteral("%1 does not fit a setting: the value must lie between "
                                         "-2147483648 and 2147483647")
                              .arg(QString::fromStdString(NumberFormat().formatReal(value))));
    }
    return std::int32_t(t);
}
