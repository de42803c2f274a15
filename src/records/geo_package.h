#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

// A GeoPackage (OGC 12-128r18, version 1.3) of feature layers in WGS84
// (EPSG:4326), made whole in memory with SQLite and handed back as the bytes
// of the file, so that it is written as every other output is (whole, through
// a temporary name, or to standard output). What the standard requires is
// there: the application id "GPKG" and user version 10300, the tables
// gpkg_spatial_ref_sys (with its three required rows), gpkg_contents with
// each layer's extent, and gpkg_geometry_columns; each layer a table with an
// integer primary key fid, its geometry column geom in GeoPackage binary
// (little-endian WKB behind the header, with an envelope for lines) and its
// typed columns.
namespace geopackage {

enum class Type { Integer, Real, Text, DateTime };

struct Field {
    std::string name;
    Type type;
};

// A value of a row; none is NULL. A DateTime is ISO 8601 text in UTC
// (2022-03-05T09:07:00.000Z).
using Value = std::variant<std::monostate, std::int64_t, double, std::string>;

// Longitude, latitude.
using Coordinate = std::pair<double, double>;

struct Layer {
    std::string name;
    enum class Geometry { Point, LineString } geometry = Geometry::Point;
    std::vector<Field> fields;
    struct Row {
        std::vector<Coordinate> shape;  // one coordinate for a point
        std::vector<Value> values;      // one per field
    };
    std::vector<Row> rows;
};

// The file of the layers; lastChange (ISO 8601 in UTC) goes into every
// layer's gpkg_contents row, so that the same layers make the same bytes.
// Throws KemdraError when SQLite fails.
std::string build(const std::vector<Layer>& layers, const std::string& lastChange);

}  // namespace geopackage
