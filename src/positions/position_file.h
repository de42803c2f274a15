#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <string_view>

#include "records/position_record.h"

// One position file In/{p}/{n}.txt as the preparation pass and the survey
// track both read it: by the same rules, refused with the same words.
namespace positionfile {

// Throws KemdraError when path, one of the `count` position files of its
// project, is a folder or is missing.
void requirePresent(const QString& path, std::int32_t count);

// The text of the position file at path up to its line 799, read into storage
// (kept from one file to the next); one open, read and close, the file looked
// at only when that fails. Throws KemdraError naming the file: a folder in its
// place, missing (of `count` files), a line too long, or the system's reason.
std::string_view read(const QString& path, std::string& storage, std::int32_t count);

// Reads the position record from the text of a position file (up to its line
// 799): path only names the file in messages. Throws KemdraError at the first
// line it cannot read, with the values of the lines before it set.
void parse(const QString& path, std::string_view text, ChannelRecords& record, NavValues& nav);

// The quick way to the record of a small position file: the file read whole
// in one go and parsed with the length of each line checked. The text may go
// on past line 799. False where that way does not serve (a larger file, a file
// that cannot be read, any line the parse refuses): read() and parse() then
// give the record, or the failure by its usual words.
bool quickLoad(const QString& path, std::string& storage, std::string_view& text,
               ChannelRecords& record, NavValues& nav);

// read() then parse(), by quickLoad() where it serves; the text as read.
std::string_view load(const QString& path, std::string& storage, std::int32_t count,
                      ChannelRecords& record, NavValues& nav);

// The track's point of position file n: record 000 and the coordinates.
TrackPoint trackPoint(std::int32_t n, const ChannelRecords& record, const NavValues& nav);

// Whether the point of a position file (its text as read) names a place on
// earth: a finite latitude within 90 and longitude within 180 degrees, each
// read from a line that holds a number (the reader's 0 for a line without
// one is no place the survey went). Every track Kemdra writes leaves the
// others out.
bool placed(std::string_view text, const TrackPoint& point);

}  // namespace positionfile
