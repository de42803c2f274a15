#pragma once

// Distances on the WGS84 ellipsoid, for the survey track's distance along it.
namespace geodesic {

// The length in metres of the shortest path on the WGS84 ellipsoid between two
// points given in degrees, by Vincenty's inverse method (iterated to 1e-12
// radians, which is well below a millimetre). For two points nearly opposite
// each other on the earth the method need not converge; they are then
// measured on the sphere of the same mean radius, which errs by up to about
// half a percent and can only happen between positions some 19,900 km apart.
double distance(double lat1, double lon1, double lat2, double lon2);

}  // namespace geodesic
