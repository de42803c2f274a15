/*
 * Builds a whole SQLite database in memory and returns its file image as a string. build() opens
 * the connection, fixes the byte-relevant settings, begins one transaction, creates the catalogue
 * tables, then has addLayer() make each layer's table, rows and catalogue entries, and serializes
 * after the commit. Statements and the connection sit in owning pointers, so an error thrown
 * halfway releases them and leaves no partial output. Coordinates pass through Envelope twice: per
 * line for the geometry header, per layer for the catalogue's extent.
 */
#include "records/geo_package.h"

#include <sqlite3.h>

#include <QString>
#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include "fs/kemdra_error.h"

namespace geopackage {

namespace {

constexpr int kApplicationId = 0x47504B47;  // "GPKG"
constexpr int kUserVersion = 10300;         // GeoPackage 1.3
constexpr int kWgs84 = 4326;

// sqlite3_close refuses to close while a statement is still unfinalized, so a Statement must end
// before its Database. Those in addLayer() do, as locals of a function that build() calls.
struct DatabaseCloser {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;

// sqlite3_errmsg describes the latest call on the connection, so call this straight after the
// failing one, before anything else uses db.
[[noreturn]] void fail(sqlite3* db, const char* what) {
    throw KemdraError(QStringLiteral("Cannot make the GeoPackage (%1: %2)")
                          .arg(QLatin1String(what), QString::fromUtf8(sqlite3_errmsg(db))));
}

// Runs one or several statements separated by semicolons and stops at the first that fails. The
// message belongs to SQLite's allocator, hence the copy into text before sqlite3_free.
void exec(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const QString text = QString::fromUtf8(error ? error : "unknown");
        sqlite3_free(error);
        throw KemdraError(QStringLiteral("Cannot make the GeoPackage (%1)").arg(text));
    }
}

// A name as SQL quotes it.
std::string quoted(const std::string& name) {
    // An inner quote is doubled: a"b becomes "a""b". Names cannot be bound as parameters, so each
    // layer or field name put into SQL text has to pass through here.
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + '"';
}

// Appends the value's raw bytes, so T decides the width in the file. Callers with integer literals
// name the type for that reason.
template <class T>
void put(std::string& out, T value) {
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);  // little-endian on every target Kemdra builds for
    out.append(bytes, sizeof bytes);
}

struct Envelope {
    // Starts inside out, minimum at +infinity and maximum at -infinity, so the first coordinate
    // sets both. The later members are computed from minX, which must stay declared first.
    double minX = std::numeric_limits<double>::infinity(), maxX = -minX, minY = minX, maxY = -minX;
    void add(const Coordinate& c) {
        minX = std::min(minX, c.first);
        maxX = std::max(maxX, c.first);
        minY = std::min(minY, c.second);
        maxY = std::max(maxY, c.second);
    }
    // A single point gives minX == maxX, which counts as filled; only an envelope that took in no
    // coordinate is empty.
    bool empty() const { return minX > maxX; }
};

// GeoPackage binary: "GP", version 0, flags (little-endian, envelope kind),
// the coordinate system, the envelope, then the geometry as WKB.
std::string blob(const Layer::Row& row, Layer::Geometry kind) {
    // A point takes 29 bytes: 8 of header, 1 for the byte order, 4 for the type and 16 for the
    // coordinates. A line of two points takes 81, with 32 more for the envelope, 4 for the count
    // and 16 for the second point.
    std::string out = "GP";
    out += char(0);
    const bool line = kind == Layer::Geometry::LineString;
    out += char(line ? 0x03 : 0x01);  // bit 0: little-endian; bits 1-3: envelope [x, y] for lines
    put<std::int32_t>(out, kWgs84);
    if (line) {
        Envelope e;
        for (const Coordinate& c : row.shape) e.add(c);
        // The header wants both x bounds before the y bounds, unlike the min_x, min_y, max_x,
        // max_y order of gpkg_contents.
        put(out, e.minX);
        put(out, e.maxX);
        put(out, e.minY);
        put(out, e.maxY);
    }
    out += char(1);  // WKB little-endian
    if (line) {
        put<std::uint32_t>(out, 2);
        put<std::uint32_t>(out, std::uint32_t(row.shape.size()));
    } else {
        // A WKB point carries no count, so its row must hold exactly one coordinate; the loop
        // below would append any further one.
        put<std::uint32_t>(out, 1);
    }
    for (const Coordinate& c : row.shape) {
        put(out, c.first);
        put(out, c.second);
    }
    return out;
}

const char* sqlType(Type t) {
    switch (t) {
        case Type::Integer:
            return "MEDIUMINT";
        case Type::Real:
            return "REAL";
        case Type::Text:
            return "TEXT";
        case Type::DateTime:
            return "DATETIME";
    }
    return "TEXT";
}

void createTables(sqlite3* db) {
    exec(db, "PRAGMA application_id = " + std::to_string(kApplicationId) +
                 "; PRAGMA user_version = " + std::to_string(kUserVersion) + ";");
    exec(db,
         "CREATE TABLE gpkg_spatial_ref_sys (srs_name TEXT NOT NULL, srs_id INTEGER PRIMARY KEY, "
         "organization TEXT NOT NULL, organization_coordsys_id INTEGER NOT NULL, definition TEXT "
         "NOT NULL, description TEXT);"
         "INSERT INTO gpkg_spatial_ref_sys VALUES ('Undefined cartesian SRS', -1, 'NONE', -1, "
         "'undefined', 'undefined cartesian coordinate reference system');"
         "INSERT INTO gpkg_spatial_ref_sys VALUES ('Undefined geographic SRS', 0, 'NONE', 0, "
         "'undefined', 'undefined geographic coordinate reference system');"
         "INSERT INTO gpkg_spatial_ref_sys VALUES ('WGS 84 geodetic', 4326, 'EPSG', 4326, "
         "'GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\",6378137,298.257223563,"
         "AUTHORITY[\"EPSG\",\"7030\"]],AUTHORITY[\"EPSG\",\"6326\"]],PRIMEM[\"Greenwich\",0,"
         "AUTHORITY[\"EPSG\",\"8901\"]],UNIT[\"degree\",0.0174532925199433,AUTHORITY[\"EPSG\","
         "\"9122\"]],AXIS[\"Latitude\",NORTH],AXIS[\"Longitude\",EAST],AUTHORITY[\"EPSG\","
         "\"4326\"]]', 'longitude/latitude coordinates in decimal degrees on the WGS 84 "
         "spheroid');"
         "CREATE TABLE gpkg_contents (table_name TEXT NOT NULL PRIMARY KEY, data_type TEXT NOT "
         "NULL, identifier TEXT UNIQUE, description TEXT DEFAULT '', last_change DATETIME NOT NULL "
         "DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now')), min_x DOUBLE, min_y DOUBLE, max_x "
         "DOUBLE, max_y DOUBLE, srs_id INTEGER, CONSTRAINT fk_gc_r_srs_id FOREIGN KEY (srs_id) "
         "REFERENCES gpkg_spatial_ref_sys(srs_id));"
         "CREATE TABLE gpkg_geometry_columns (table_name TEXT NOT NULL, column_name TEXT NOT "
         "NULL, geometry_type_name TEXT NOT NULL, srs_id INTEGER NOT NULL, z TINYINT NOT NULL, m "
         "TINYINT NOT NULL, CONSTRAINT pk_geom_cols PRIMARY KEY (table_name, column_name), "
         "CONSTRAINT uk_gc_table_name UNIQUE (table_name), CONSTRAINT fk_gc_tn FOREIGN KEY "
         "(table_name) REFERENCES gpkg_contents(table_name), CONSTRAINT fk_gc_srs FOREIGN KEY "
         "(srs_id) REFERENCES gpkg_spatial_ref_sys (srs_id));");
}

struct StatementFree {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFree>;

// The caller owns the result. Only the first statement of sql would be compiled, so pass one at a
// time.
Statement prepare(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &s, nullptr) != SQLITE_OK)
        fail(db, "prepare");
    return Statement(s);
}

void addLayer(sqlite3* db, const Layer& layer, const std::string& lastChange) {
    const bool line = layer.geometry == Layer::Geometry::LineString;
    const std::string table = quoted(layer.name);
    std::string create = "CREATE TABLE " + table +
                         " (fid INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, geom " +
                         (line ? "LINESTRING" : "POINT");
    // Columns and marks grow together: one field n gives (geom, "n") VALUES (?,?). fid is left
    // out, so SQLite numbers the rows from 1 in their order.
    std::string insert = "INSERT INTO " + table + " (geom";
    std::string marks = "?";
    for (const Field& f : layer.fields) {
        create += ", " + quoted(f.name) + ' ' + sqlType(f.type);
        insert += ", " + quoted(f.name);
        marks += ",?";
    }
    exec(db, create + ");");
    const Statement row = prepare(db, insert + ") VALUES (" + marks + ");");
    Envelope extent;
    for (const Layer::Row& r : layer.rows) {
        for (const Coordinate& c : r.shape) extent.add(c);
        sqlite3_stmt* s = row.get();
        // A statement that has run must be reset before it takes new values. Reset keeps the old
        // bindings, which is why every parameter is bound again for each row, NULL included.
        sqlite3_reset(s);
        // A row without a place has no geometry (NULL), never a point at 0, 0.
        if (r.shape.empty()) {
            sqlite3_bind_null(s, 1);
        } else {
            const std::string geometry = blob(r, layer.geometry);
            // SQLITE_TRANSIENT makes SQLite copy the bytes; geometry is gone before sqlite3_step
            // runs.
            sqlite3_bind_blob(s, 1, geometry.data(), int(geometry.size()), SQLITE_TRANSIENT);
        }
        for (size_t i = 0; i < layer.fields.size(); ++i) {
            // Parameters count from 1 and the first is geom, so field 0 goes to parameter 2.
            const int at = int(i) + 2;
            // A row with fewer values than fields gets NULL for the rest; surplus values are
            // ignored.
            const Value& v = i < r.values.size() ? r.values[i] : Value{};
            if (const auto* n = std::get_if<std::int64_t>(&v))
                sqlite3_bind_int64(s, at, *n);
            else if (const auto* d = std::get_if<double>(&v))
                sqlite3_bind_double(s, at, *d);
            else if (const auto* t = std::get_if<std::string>(&v))
                sqlite3_bind_text(s, at, t->data(), int(t->size()), SQLITE_TRANSIENT);
            else
                sqlite3_bind_null(s, at);
        }
        if (sqlite3_step(s) != SQLITE_DONE) fail(db, "insert");
    }
    const Statement contents = prepare(
        db,
        "INSERT INTO gpkg_contents (table_name, data_type, identifier, min_x, min_y, max_x, "
        "max_y, srs_id, last_change) VALUES (?, 'features', ?, ?, ?, ?, ?, 4326, ?);");
    sqlite3_stmt* s = contents.get();
    sqlite3_bind_text(s, 1, layer.name.data(), int(layer.name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 2, layer.name.data(), int(layer.name.size()), SQLITE_TRANSIENT);
    // Without any coordinate in the layer, parameters 3 to 6 stay unbound, which SQLite stores as
    // NULL.
    if (!extent.empty()) {
        sqlite3_bind_double(s, 3, extent.minX);
        sqlite3_bind_double(s, 4, extent.minY);
        sqlite3_bind_double(s, 5, extent.maxX);
        sqlite3_bind_double(s, 6, extent.maxY);
    }
    sqlite3_bind_text(s, 7, lastChange.data(), int(lastChange.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(s) != SQLITE_DONE) fail(db, "contents");
    // Comes after the gpkg_contents row because this table's foreign key refers to it. The two
    // zeros say that the geometries have neither z nor m values.
    const Statement columns =
        prepare(db, "INSERT INTO gpkg_geometry_columns VALUES (?, 'geom', ?, 4326, 0, 0);");
    s = columns.get();
    const char* type = line ? "LINESTRING" : "POINT";
    sqlite3_bind_text(s, 1, layer.name.data(), int(layer.name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 2, type, -1, SQLITE_STATIC);
    if (sqlite3_step(s) != SQLITE_DONE) fail(db, "geometry columns");
}

}  // namespace

std::string build(const std::vector<Layer>& layers, const std::string& lastChange) {
    sqlite3* raw = nullptr;
    const int opened =
        sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // Takes ownership before the check: SQLite can hand back a connection even when opening fails,
    // and it must still be closed.
    const Database db(raw);
    if (opened != SQLITE_OK) fail(raw, "open");
    // Every setting that shows in the file's bytes is given here, not left to
    // how the SQLite at hand was built: Debian's zeroes the room of deleted
    // content (secure_delete), the amalgamation built for Windows did not, and
    // the same GeoPackage came out with other bytes in a page's free space.
    exec(db.get(),
         "PRAGMA page_size = 4096; PRAGMA secure_delete = ON; PRAGMA auto_vacuum = NONE; BEGIN;");
    createTables(db.get());
    for (const Layer& layer : layers) addLayer(db.get(), layer, lastChange);
    exec(db.get(), "COMMIT;");
    sqlite3_int64 size = 0;
    // With flags 0 SQLite returns a copy that the caller must release with sqlite3_free. The
    // string is built with an explicit size because the image contains zero bytes.
    unsigned char* bytes = sqlite3_serialize(db.get(), "main", &size, 0);
    if (!bytes) fail(db.get(), "serialize");
    std::string out(reinterpret_cast<const char*>(bytes), size_t(size));
    sqlite3_free(bytes);
    return out;
}

}  // namespace geopackage
