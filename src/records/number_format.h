#pragma once

#include <QLocale>
#include <QString>
#include <cstdint>
#include <string>
#include <string_view>

// Every conversion between numbers and text in one place.
//
// Integers are plain decimal. Reals use the general format of the operator's
// locale: up to 15 significant digits, trailing zeros dropped, the locale's
// decimal separator, no group separators, and exponent form (1E-05, 1E+15)
// outside the fixed range. Navigation values of position files alone are read
// locale-free, the way the C library's atof reads them.
class NumberFormat {
  public:
    explicit NumberFormat(char decimalPoint = '.', char groupSeparator = ',');
    static NumberFormat fromLocale(const QLocale& locale);
    static NumberFormat system();

    char decimalPoint() const { return decimal_; }
    char groupSeparator() const { return group_; }

    // General format, appended to out (fast path for the file writers).
    void appendReal(std::string& out, double value) const;
    std::string formatReal(double value) const;
    QString formatRealQ(double value) const { return QString::fromStdString(formatReal(value)); }

    // Reads a real of this locale: blanks around, a sign, group separators in the
    // integral part, the decimal separator, an exponent. False on anything else.
    bool parseReal(std::string_view text, double& out) const;
    bool parseReal(const QString& text, double& out) const;

    static void appendInt(std::string& out, std::int64_t value);
    static std::string formatInt(std::int64_t value);

    // Signed 32-bit decimal with blanks around and one leading sign; nothing else.
    static bool parseInt(std::string_view text, std::int32_t& out);
    // Why parseInt refused a text, for the message: "is not an integer" or
    // "is outside the range -2147483648 to 2147483647".
    static const char* intProblem(std::string_view text);

    // Locale-free atof: the longest decimal prefix after leading white space, 0.0
    // when there is none. A comma is no decimal separator here.
    static double parseNav(std::string_view text);
    // Whether parseNav finds a number in the text at all, rather than giving
    // its 0.0 for a text without one.
    static bool navHasNumber(std::string_view text);

    // A real going into a control slot is truncated toward zero. Throws when the
    // result does not fit a signed 32-bit integer (or is not a number).
    static std::int32_t truncToSlot(double value);

  private:
    char decimal_;
    char group_;
};
