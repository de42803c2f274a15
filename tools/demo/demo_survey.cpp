#include "demo_survey.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kSoundSpeed = 1500.0;  // m/s, the program's default "V, m/s"
constexpr double kStartLat = 55.75;     // first point of the survey line
constexpr double kStartLng = 37.6;
constexpr double kHeading = 62.0;              // degrees from north
constexpr double kMetresPerDegree = 111320.0;  // along a meridian
constexpr int kEchoesPerRecord = 5;            // ten fields: onset and end of each echo

// Random numbers built from the raw output of std::mt19937, whose sequence the C++
// standard fixes; the standard distributions are not, and the same seed has to give
// the same files with every compiler.
class Random {
  public:
    explicit Random(unsigned seed) : gen_(seed) {}

    double unit() { return double(gen_()) * (1.0 / 4294967296.0); }  // [0, 1)
    double uniform(double lo, double hi) { return lo + (hi - lo) * unit(); }
    int integer(int lo, int hi) { return lo + int(unit() * double(hi - lo + 1)); }  // inclusive
    bool chance(double p) { return unit() < p; }
    // Roughly normal with mean 0 and the given standard deviation (four uniforms summed).
    double noise(double sigma) {
        double s = -2.0;
        for (int i = 0; i < 4; ++i) s += unit();
        return s * sigma * 1.7320508075688772;
    }

  private:
    std::mt19937 gen_;
};

void appendInt(std::string& out, std::int64_t v) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
    out += "\r\n";
}

// Always "." as decimal point, whatever the locale: the instrument writes it so.
void appendFixed(std::string& out, double v, int decimals) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    out.append(buf, r.ptr);
    out += "\r\n";
}

// The ground under the survey line, as a function of the distance along it.
struct Ground {
    static double bottom(double s) {
        return 13.0 + 6.0 * std::sin(2 * kPi * s / 230.0 + 0.4) +
               2.5 * std::sin(2 * kPi * s / 61.0 + 1.3);
    }
    // Depth below the bottom of the k-th layer (k = 0, 1, 2).
    static double layer(int k, double s) {
        const double first = 1.6 + 0.6 * std::sin(s / 41.0);
        if (k == 0) return first;
        const double second = first + 2.8 + 1.0 * std::sin(s / 67.0 + 2.0);
        if (k == 1) return second;
        return second + 4.5 + 1.5 * std::sin(s / 103.0 + 4.0);
    }
};

// One position of the survey: what is common to its 36 channel records.
struct Position {
    int counter = 1;
    QDateTime clock;
    int satellites = 9;
    double along = 0;  // metres along the survey line
    double cornerZ = 180;
    double direction = kHeading;
    double pressure = 101325;
    double height = 1.25;
    double lat = kStartLat;
    double lng = kStartLng;
    double altitude = 151.3;
};

class SurveyWriter {
  public:
    explicit SurveyWriter(unsigned seed) : rnd_(seed) {
        pos_.clock = QDateTime(QDate(2024, 6, 30), QTime(23, 20), Qt::UTC);
        text_.reserve(8192);
    }

    // Moves to position n and returns the text of its file.
    const std::string& next(int n) {
        advance(n);
        text_.clear();
        const double depth = Ground::bottom(pos_.along) + rnd_.noise(0.05);
        for (int p = 0; p < 3; ++p)
            for (int g = 0; g < 3; ++g)
                for (int c = 0; c < 4; ++c) record(p, g, c, depth);
        appendFixed(text_, pos_.cornerZ, 2);
        appendFixed(text_, pos_.direction, 1);
        appendFixed(text_, pos_.pressure, 1);
        appendFixed(text_, pos_.height, 2);
        appendFixed(text_, pos_.lat, 7);
        appendFixed(text_, pos_.lng, 7);
        appendFixed(text_, pos_.altitude, 1);
        return text_;
    }

  private:
    void advance(int n) {
        if (n > 0) {
            // Now and then the instrument skips a sounding: the counter then moves by 2,
            // and so do the clock and the boat.
            const int step = rnd_.chance(0.04) ? 2 : 1;
            pos_.counter += step;
            pos_.clock = pos_.clock.addSecs(qint64(step) * rnd_.integer(12, 20));
            pos_.along += step * rnd_.uniform(0.9, 1.1);
            if (rnd_.chance(0.08))
                pos_.satellites = std::clamp(pos_.satellites + (rnd_.chance(0.5) ? 1 : -1), 6, 12);
        }
        // The sounder hangs almost straight down (180 degrees) and swings a little.
        pos_.cornerZ = std::clamp(
            180.0 + 2.2 * std::sin(n / 23.0) + 1.2 * std::sin(n / 7.3 + 1.0) + rnd_.noise(0.4),
            175.5, 184.5);
        pos_.direction = std::fmod(kHeading + rnd_.noise(1.5) + 360.0, 360.0);
        pos_.pressure = 101325.0 + 35.0 * std::sin(n / 400.0) + rnd_.noise(4.0);
        pos_.height = 1.25 + 0.05 * std::sin(n / 13.0) + rnd_.noise(0.02);
        pos_.altitude = 151.3 + rnd_.noise(0.7);

        // A straight line with a little sideways wander of the boat and of the GPS fix.
        const double across = 0.4 * std::sin(pos_.along / 37.0) + rnd_.noise(0.15);
        const double h = kHeading * kPi / 180.0;
        const double north = pos_.along * std::cos(h) - across * std::sin(h);
        const double east = pos_.along * std::sin(h) + across * std::cos(h);
        pos_.lat = kStartLat + north / kMetresPerDegree;
        pos_.lng = kStartLng + east / (kMetresPerDegree * std::cos(kStartLat * kPi / 180.0));
    }

    // Two-way travel time in microseconds to a reflector at the given depth, for a
    // receiver set off from the transmitter and a sounder tilted from the vertical.
    double travelTime(double depth, double offset) const {
        const double tilt = (pos_.cornerZ - 180.0) * kPi / 180.0;
        const double slant = std::sqrt(depth * depth + offset * offset / 4.0) / std::cos(tilt);
        return 2.0 * slant / kSoundSpeed * 1e6;
    }

    void record(int p, int g, int c, double depth) {
        std::array<int, kEchoesPerRecord> onset{};
        int count = 0;
        // A lost sounding now and then: every echo field stays 0.
        if (!rnd_.chance(0.01)) {
            std::array<int, 8> found{};
            int n = 0;
            const double offset = 0.25 + 0.35 * c;
            // Keeps the echoes in order of arrival as they come.
            auto echo = [&](double t) {
                const int v = std::max(1, int(std::lround(t + rnd_.noise(12.0))));
                int i = n++;
                for (; i > 0 && found[i - 1] > v; --i) found[i] = found[i - 1];
                found[i] = v;
            };
            // High gain picks up the ringing of the transducer first: the operator drops
            // it with "Without first duration".
            if (g == 2 || (g == 1 && rnd_.chance(0.7))) echo(rnd_.uniform(350.0, 750.0));
            if (!rnd_.chance(0.02)) echo(travelTime(depth, offset));
            // Stronger pulses and higher gain reach deeper layers.
            for (int k = 0; k < 3; ++k)
                if (k < p + g && !rnd_.chance(0.15))
                    echo(travelTime(depth + Ground::layer(k, pos_.along), offset));
            if (p + g >= 3 && rnd_.chance(0.8)) echo(2.0 * travelTime(depth, offset));
            count = std::min(n, kEchoesPerRecord);
            std::copy(found.begin(), found.begin() + count, onset.begin());
        }
        const int pulseLength = 50 << p;  // microseconds
        for (int k = 0; k < kEchoesPerRecord; ++k) {
            appendInt(text_, onset[k]);
            appendInt(text_,
                      onset[k] ? onset[k] + 3 * pulseLength + 40 * g + rnd_.integer(0, 60) : 0);
        }
        const QDate day = pos_.clock.date();
        const QTime time = pos_.clock.time();
        appendInt(text_, pulseLength);   // Duration
        appendInt(text_, count);         // Count
        appendInt(text_, c + 1);         // Channel, counted from 1 by the instrument
        appendInt(text_, g + 1);         // Gain
        appendInt(text_, 1 << p);        // Pulses
        appendInt(text_, pos_.counter);  // Position
        appendInt(text_, day.day());
        appendInt(text_, day.month());
        appendInt(text_, day.year());
        appendInt(text_, time.hour());
        appendInt(text_, time.minute());
        appendInt(text_, pos_.satellites);
    }

    Random rnd_;
    Position pos_;
    std::string text_;
};

[[noreturn]] void fail(const QString& message) {
    throw std::runtime_error(message.toStdString());
}

}  // namespace

void writeDemoSurvey(const QString& workRoot, int project, int positions, unsigned seed) {
    if (project < 0)
        fail(QStringLiteral("The project number must be 0 or more, not %1").arg(project));
    if (positions < 1)
        fail(QStringLiteral("The number of positions must be 1 or more, not %1").arg(positions));

    const QString folder = QDir(workRoot).filePath(QStringLiteral("In/%1").arg(project));
    const QDir dir(folder);
    if (dir.exists() && !dir.entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty())
        fail(QStringLiteral(
                 "%1 already holds files: the demo survey is only written into a new or empty "
                 "project folder, so that no survey is overwritten")
                 .arg(QDir::toNativeSeparators(folder)));
    if (!QDir().mkpath(folder))
        fail(QStringLiteral("%1: cannot create the folder").arg(QDir::toNativeSeparators(folder)));

    SurveyWriter survey(seed);
    for (int n = 0; n < positions; ++n) {
        const std::string& text = survey.next(n);
        const QString path = folder + QStringLiteral("/%1.txt").arg(n);
        QFile file(path);
        // One write per file: a large demo is written at the speed of the disk.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(text.data(), qint64(text.size())) != qint64(text.size()) || !file.flush())
            fail(QStringLiteral("%1: cannot write the file (%2)")
                     .arg(QDir::toNativeSeparators(path), file.errorString()));
        file.close();
    }
}
