/*
 * Solves the geodesic between two points by iterating on the longitude difference of an auxiliary
 * sphere, then turns the arc it settles on into metres along the ellipsoid. Arguments come in
 * degrees, and everything inside works in radians. When 200 rounds do not settle, a haversine on
 * the mean sphere gives the answer instead.
 */
#include "positions/geodesic.h"

#include <cmath>
#include <numbers>

namespace geodesic {

namespace {

constexpr double kA = 6378137.0;          // WGS84 semi-major axis, metres
constexpr double kF = 1 / 298.257223563;  // flattening
constexpr double kB = kA * (1 - kF);      // semi-minor axis
constexpr double kMeanRadius = (2 * kA + kB) / 3;
constexpr double kRadian = std::numbers::pi / 180;

double sphere(double lat1, double lon1, double lat2, double lon2) {
    const double p1 = lat1 * kRadian, p2 = lat2 * kRadian;
    const double dp = p2 - p1, dl = (lon2 - lon1) * kRadian;
    const double h = std::sin(dp / 2) * std::sin(dp / 2) +
                     std::cos(p1) * std::cos(p2) * std::sin(dl / 2) * std::sin(dl / 2);
    // Rounding can lift the root just above 1 for opposite points, where asin would return NaN;
    // hence the cap.
    return 2 * kMeanRadius * std::asin(std::min(1.0, std::sqrt(h)));
}

}  // namespace

double distance(double lat1, double lon1, double lat2, double lon2) {
    if (lat1 == lat2 && lon1 == lon2) return 0;
    // The difference needs no wrapping at the date line: from 179 to -179 it is -358 degrees,
    // whose sine and cosine are those of 2.
    const double L = (lon2 - lon1) * kRadian;
    // Reduced latitudes, which carry the flattening onto the sphere: 45 degrees becomes about
    // 44.904.
    const double U1 = std::atan((1 - kF) * std::tan(lat1 * kRadian));
    const double U2 = std::atan((1 - kF) * std::tan(lat2 * kRadian));
    const double sinU1 = std::sin(U1), cosU1 = std::cos(U1);
    const double sinU2 = std::sin(U2), cosU2 = std::cos(U2);
    double lambda = L;
    for (int i = 0; i < 200; ++i) {
        const double sinL = std::sin(lambda), cosL = std::cos(lambda);
        // hypot is never negative, so atan2 below yields an arc from 0 to pi, accurate for very
        // short and very long arcs alike.
        const double sinSigma = std::hypot(cosU2 * sinL, cosU1 * sinU2 - sinU1 * cosU2 * cosL);
        if (sinSigma == 0) return 0;  // the same point
        const double cosSigma = sinU1 * sinU2 + cosU1 * cosU2 * cosL;
        const double sigma = std::atan2(sinSigma, cosSigma);
        const double sinAlpha = cosU1 * cosU2 * sinL / sinSigma;
        const double cos2Alpha = 1 - sinAlpha * sinAlpha;
        // On the equator cos2Alpha is 0 and the term drops out.
        const double cos2SigmaM = cos2Alpha != 0 ? cosSigma - 2 * sinU1 * sinU2 / cos2Alpha : 0;
        const double C = kF / 16 * cos2Alpha * (4 + kF * (4 - 3 * cos2Alpha));
        const double previous = lambda;
        lambda =
            L + (1 - C) * kF * sinAlpha *
                    (sigma + C * sinSigma *
                                 (cos2SigmaM + C * cosSigma * (-1 + 2 * cos2SigmaM * cos2SigmaM)));
        if (std::abs(lambda - previous) < 1e-12) {
            // The arc used here belongs to the lambda before this last update, which differs from
            // the new one by less than 1e-12.
            const double u2 = cos2Alpha * (kA * kA - kB * kB) / (kB * kB);
            const double A = 1 + u2 / 16384 * (4096 + u2 * (-768 + u2 * (320 - 175 * u2)));
            const double B = u2 / 1024 * (256 + u2 * (-128 + u2 * (74 - 47 * u2)));
            const double dSigma =
                B * sinSigma *
                (cos2SigmaM + B / 4 *
                                  (cosSigma * (-1 + 2 * cos2SigmaM * cos2SigmaM) -
                                   B / 6 * cos2SigmaM * (-3 + 4 * sinSigma * sinSigma) *
                                       (-3 + 4 * cos2SigmaM * cos2SigmaM)));
            return kB * A * (sigma - dSigma);
        }
    }
    return sphere(lat1, lon1, lat2, lon2);
}

}  // namespace geodesic
