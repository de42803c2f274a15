/*
 * Turns the arguments of kemdra-batch into one of three outcomes: a text to print (help or
 * version), a usage error, or a checked request. Parsing first takes --wait out of the arguments,
 * then hands the rest to Qt's parser, and then builds the request step by step: command, root,
 * progress level, allowed options, project, drawing slots and at last the command's own operands.
 * A step that finds a mistake throws a UsageProblem, which the outermost step turns into the error
 * text. Two tables, one of the commands and one of the drawing options, feed the parsing, the
 * checks and the messages. Nothing is drawn, merged or deleted here.
 */
#include "batch/batch_command_line.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <charconv>
#include <set>
#include <string>

#include "fs/kemdra_error.h"
#include "fs/plain_file.h"
#include "pictures/canvas_writer.h"
#include "records/channel_codes.h"
#include "records/control_record.h"
#include "records/number_format.h"

#ifndef KEMDRA_VERSION
// Lets the file compile when the build passes no version; --version then prints "kemdra-batch
// unknown".
#define KEMDRA_VERSION "unknown"
#endif

namespace {

using Command = BatchRequest::Command;

// One row per command. The name is matched exactly against the first operand, and name and usage
// together make the "Usage:" line shown after a mistake.
struct CommandInfo {
    const char* name;
    Command command;
    const char* usage;  // what follows the command's name
};

// A new row here is not enough for a new command: allowedOptions() gives a command it does not
// list no options of its own, and the switch at the end of readRequest() must read its operands.
// The long help text is written by hand and needs its own entry too.
constexpr CommandInfo kCommands[] = {
    {"generate", Command::Generate,
     "P [--all-in-one] [--without-first] [--settings FILE] [drawing options]"},
    {"merge", Command::Merge,
     "P CODE... [--without-first] [--archive] [--settings FILE] [drawing options]"},
    {"archive", Command::Archive, "P"},
    {"delete", Command::Delete, "P N... | P --sha256 HEX..."},
    {"listing", Command::Listing, "P N"},
    {"track", Command::Track, "P [--format csv|geojson|geojson-line|kml|gpx|gpkg] [-o FILE|-]"},
    {"export", Command::Export, "P --to DIR"},
    {"soundings", Command::Soundings,
     "P [--channels CODE,...] [--format csv|gpkg] [-o FILE] [--without-first] [drawing options]"},
};

// The drawing options: each sets one control slot as the parameter panel's box
// or radio button does. Numbers are truncated toward zero like the panel's.
struct SlotOption {
    // Without the dashes, as the parser and allowedOptions() want it; messages and help put "--"
    // in front.
    const char* name;
    Slot slot;
    const char* description;
    std::optional<std::int32_t> flagValue;  // a radio button: no value, sets this
};

// Two radio buttons of one group are two rows with the same slot and different flag values:
// --nopoz sets Placement to 1 and --poz sets it to 0. Code that walks this table therefore meets
// Placement and TrackScale twice. The order of the rows is the order in the help and in
// settingsAsOptions().
const SlotOption kSlotOptions[] = {
    {"velocity", Slot::Velocity, "\"V, m/s\": wave velocity, metres per second.", std::nullopt},
    {"step", Slot::Step, "\"Step, cm\": distance between positions, centimetres.", std::nullopt},
    {"x", Slot::Width, "\"X\": picture width, pixels.", std::nullopt},
    {"y", Slot::Height, "\"Y\": picture height, pixels.", std::nullopt},
    {"y0", Slot::ReferenceLine, "\"Y0\": reference line above the lower edge, pixels.",
     std::nullopt},
    {"ystar", Slot::Exaggeration, "\"Y*\": vertical exaggeration of depths.", std::nullopt},
    {"nopoz", Slot::Placement, "\"NoPoz\": one step per position file.", 1},
    {"poz", Slot::Placement, "\"Poz\": steps from the position counters.", 0},
    {"scale-track", Slot::TrackScale, "\"Scale Track\": the track follows the exaggeration \"Y*\".",
     0},
    {"no-scale-track", Slot::TrackScale, "The track is drawn without exaggeration.", 1},
};

// Options each command takes, beyond --root.
const std::set<QString>& allowedOptions(Command c) {
    // Built once, at the first call, and copied into the sets of generate, merge and soundings
    // below, so it must stay declared before them. As it is filled from kSlotOptions, a new
    // drawing option is allowed for all three without a change here.
    static const auto drawing = [] {
        std::set<QString> s;
        for (const SlotOption& o : kSlotOptions) s.insert(QLatin1String(o.name));
        s.insert(QStringLiteral("settings"));
        return s;
    }();
    static const std::set<QString> generate = [] {
        auto s = drawing;
        s.insert(QStringLiteral("all-in-one"));
        s.insert(QStringLiteral("without-first"));
        return s;
    }();
    static const std::set<QString> merge = [] {
        auto s = drawing;
        s.insert(QStringLiteral("without-first"));
        s.insert(QStringLiteral("archive"));
        return s;
    }();
    static const std::set<QString> none;
    // The names must be spelled as the parser reports them, so the output option is "o", its
    // single registered name.
    static const std::set<QString> track{QStringLiteral("format"), QStringLiteral("o")};
    static const std::set<QString> exportTo{QStringLiteral("to")};
    static const std::set<QString> deletion{QStringLiteral("sha256")};
    static const std::set<QString> soundings = [] {
        auto s = drawing;
        s.insert(QStringLiteral("without-first"));
        s.insert(QStringLiteral("channels"));
        s.insert(QStringLiteral("format"));
        s.insert(QStringLiteral("o"));
        return s;
    }();
    switch (c) {
        case Command::Generate:
            return generate;
        case Command::Merge:
            return merge;
        case Command::Track:
            return track;
        case Command::Export:
            return exportTo;
        case Command::Delete:
            return deletion;
        case Command::Soundings:
            return soundings;
        // Archive and Listing end here: beyond the general options they take none, so "archive 7
        // --x 800" is refused.
        default:
            return none;
    }
}

// A whole number of the command line: digits with an optional sign, nothing else.
std::optional<std::int32_t> wholeNumber(const QString& text) {
    std::int32_t value = 0;
    // A failed parse becomes an empty result, and the caller words the message, since only it
    // knows which number was meant.
    if (!NumberFormat::parseInt(text.toStdString(), value)) return std::nullopt;
    return value;
}

// A number for a control slot: "." as decimal point whatever the locale, so that
// the same script gives the same pictures on every machine; truncated toward zero.
std::optional<std::int32_t> slotNumber(const QString& text) {
    const std::string s = text.trimmed().toStdString();
    if (s.empty()) return std::nullopt;
    double value = 0;
    // std::from_chars takes a minus sign but no plus sign, so a leading "+" is stepped over:
    // "+2.7" is read from the "2" and gives 2.
    const char* begin = s.data() + (s[0] == '+' ? 1 : 0);
    const auto [end, ec] = std::from_chars(begin, s.data() + s.size(), value);
    // The number must reach the end of the text. "1,5" stops at the comma and "12m" at the letter,
    // and both are refused rather than read as 1 and 12.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    try {
        // A value that truncToSlot() refuses with a KemdraError is reported like a text that is no
        // number, through the same empty result.
        return NumberFormat::truncToSlot(value);
    } catch (const KemdraError&) {
        return std::nullopt;
    }
}

// Whether path lies in the work root's own folders (In/, Project/, Out/) or is
// its lock file, links followed as far as they exist: a file of ours there
// would be taken for a record (a foreign file in Out/7/ shifts the archive's
// numbering, one in In/7/ counts as a position file).
bool insideWorkRoot(const QString& root, const QString& path) {
    // The output often does not exist yet, and canonicalFilePath() gives an empty string for such
    // a path. So the existing part is resolved alone and the rest put back behind it.
    auto real = [](const QString& p) {
        // The longest part of the path that exists, resolved, and the rest.
        QString head = QDir::cleanPath(QFileInfo(p).absoluteFilePath());
        QString tail;
        // Moves one path component at a time from head to tail until head exists. With /w/Out
        // present, /w/Out/new/a.csv ends as head "/w/Out" and tail "/new/a.csv".
        while (!head.isEmpty() && !QFileInfo::exists(head)) {
            const qsizetype cut = head.lastIndexOf(QLatin1Char('/'));
            // No slash, or only the leading one, is left: cutting there would empty head. The loop
            // ends with a head that does not exist, and it is then used unresolved.
            if (cut <= 0) break;
            tail = head.mid(cut) + tail;
            head = head.left(cut);
        }
        const QString canonical = QFileInfo(head).canonicalFilePath();
        return (canonical.isEmpty() ? head : canonical) + tail;
    };
    const QString target = real(path);
    // The root goes through the same resolution as the target. If only one of them were resolved,
    // a root reached through a link would not match its own files.
    const QString base = real(root);
    if (target == base + QStringLiteral("/Kemdra.lock")) return true;
    for (const char* folder : {"/In", "/Project", "/Out"}) {
        const QString f = base + QLatin1String(folder);
        // The slash is part of the comparison so that only whole folder names match: with base /w,
        // "/w/Out/a.csv" is inside, while "/w/Output/a.csv" is not.
        if (target == f || target.startsWith(f + QLatin1Char('/'))) return true;
    }
    return false;
}

// Both texts go into one arg() call, which fills %1 and %2 together, so a percent sign within the
// name or usage would not be taken for a placeholder.
QString commandUsage(const CommandInfo& info) {
    return QStringLiteral("kemdra-batch [--root DIR] %1 %2 [-q|-v]")
        .arg(QLatin1String(info.name), QLatin1String(info.usage));
}

}  // namespace

QString BatchCommandLine::versionText() {
    return QStringLiteral("kemdra-batch %1\n").arg(QLatin1String(KEMDRA_VERSION));
}

// Counts slots, not options: the set merges rows that share one, so the ten rows of the table give
// eight.
size_t BatchCommandLine::drawingSlotCount() {
    std::set<int> drawn;
    for (const SlotOption& o : kSlotOptions) drawn.insert(int(o.slot));
    return drawn.size();
}

// Writes settings back as the options that would set them, for instance "--velocity 100 --step 5
// --nopoz --scale-track" when just these four slots are chosen. Without a chosen set every drawing
// slot is written; with an empty one the result is an empty string.
QString BatchCommandLine::settingsAsOptions(const ControlRecord& settings,
                                            const std::optional<std::set<int>>& chosen) {
    QStringList options;
    for (const SlotOption& o : kSlotOptions) {
        if (chosen && !chosen->count(int(o.slot))) continue;
        const std::int32_t value = settings[o.slot];
        // A slot with a value is written with its number. Of a radio pair only the row whose flag
        // value equals the stored one is written, so Placement 0 gives --poz and skips --nopoz; a
        // stored value that neither row has gives no option at all.
        if (!o.flagValue)
            options << QStringLiteral("--%1 %2").arg(QLatin1String(o.name)).arg(value);
        else if (value == *o.flagValue)
            options << QStringLiteral("--") + QLatin1String(o.name);
    }
    return options.join(QLatin1Char(' '));
}

// The text up to the drawing options is fixed and has to be kept in step by hand with kCommands
// and addOptions(). The drawing options themselves come from the table, and the exit statuses
// follow them.
QString BatchCommandLine::helpText() {
    QString text = QStringLiteral(
        "Usage:\n"
        "  kemdra-batch [--root DIR] [--wait[=SECONDS]] [-q|-v] COMMAND P [arguments]\n"
        "\n"
        "Runs the window's processing commands on project P of the work root, without\n"
        "the window, writing the same files. One run at a time works on a work root:\n"
        "a second run, or a run beside the window, ends at once with status 75, or\n"
        "with --wait waits until the work root is free.\n"
        "\n"
        "Commands:\n"
        "  generate P        open P and draw its 36 channel pictures (\"Generate apart\";\n"
        "                    --all-in-one: \"Generate all in one\"; --without-first:\n"
        "                    \"Without first duration\")\n"
        "  merge P CODE...   open P, draw the channels apart, tick the channels CODE\n"
        "                    (000 to 223) and merge them into Project/!Merge/PrP.bmp;\n"
        "                    --archive: then \"Move to archive\" in the same run\n"
        "  archive P         \"Move to archive\": the last merge of P into Out/P/\n"
        "  delete P N...     \"Delete selected\": the archived pictures N of P; the same\n"
        "                    numbers again on an archive as that deletion left it\n"
        "                    delete nothing (status 3)\n"
        "  delete P --sha256 HEX...\n"
        "                    the archived pictures of P whose content has these\n"
        "                    SHA-256 digests (sha256sum Out/P/*.bmp); a digest no\n"
        "                    picture has is said and passed over (status 0)\n"
        "  listing P N       the listing of position file In/P/N.txt, to standard output\n"
        "  track P           the survey track of P: --format csv|geojson|geojson-line|\n"
        "                    kml|gpx|gpkg, to standard output or -o FILE (-o - is\n"
        "                    standard output; a link or a device is written through);\n"
        "                    without --format, -o's extension names it (.csv .geojson\n"
        "                    .kml .gpx .gpkg); a CSV file gets its .csvt and .prj beside\n"
        "  soundings P       every echo the pictures of P draw as a dot, one row each:\n"
        "                    --channels CODE,... (default all), --format csv|gpkg (or\n"
        "                    -o's extension; default csv), drawn with the project's\n"
        "                    stored settings and the drawing options given (not stored)\n"
        "  export P --to DIR every archived picture of P as PNG, the archived CSV and\n"
        "                    the track in every format, into DIR\n"
        "-o and --to must lie outside the work root's In/, Project/ and Out/. A GeoPackage\n"
        "is written to a file only. Tracks, soundings and the export's own files end\n"
        "their lines with LF; times are ISO 8601 in UTC (the satellite receiver's clock).\n"
        "\n"
        "Options:\n"
        "  --root DIR        the work root (default: $KEMDRA_ROOT, or %1 when that\n"
        "                    variable is not set)\n"
        "  --wait[=SECONDS]  wait while another Kemdra works on the work root, at most\n"
        "                    SECONDS (without: until it is free); Ctrl+C stops it\n"
        "  -q, --quiet       no progress\n"
        "  -v, --verbose     progress a line each tenth of the way when standard error\n"
        "                    is no terminal (a log); without it a log gets one line as\n"
        "                    each stage ends\n"
        "  --help, --version\n"
        "On a terminal the progress is one bar redrawn in place, without escape codes\n"
        "when TERM is dumb.\n"
        "\n"
        "Drawing options of generate, merge and soundings, set as the parameter panel\n"
        "sets them (numbers with \".\" as decimal point, truncated to whole numbers);\n"
        "what is not given keeps the value stored for the project, or the default. A\n"
        "stored value lasts until another project is opened on the work root (by any\n"
        "command but track, soundings and export, or in the window), which removes it:\n"
        "  --settings FILE   every drawing option from FILE, a control file of twelve\n"
        "                    lines as Project/!Cntr/P.txt holds them; the options\n"
        "                    given beside it win\n");
    // Filled in before the table's rows are added, so that arg() sees only the fixed text with its
    // single placeholder and never the descriptions.
    text = text.arg(QDir::toNativeSeparators(WorkPaths::defaultRoot()));
    for (const SlotOption& o : kSlotOptions) {
        const QString left = QStringLiteral("--") + QLatin1String(o.name) +
                             (o.flagValue ? QString() : QStringLiteral(" N"));
        // leftJustified() pads but does not cut: "--velocity N" is filled up to 18 characters, and
        // a longer name would push its description to the right instead of losing letters. The
        // longest now, "--no-scale-track", has 16.
        text += QStringLiteral("  ") + left.leftJustified(18) + QLatin1Char(' ') +
                QLatin1String(o.description) + QLatin1Char('\n');
    }
    text += QStringLiteral(
        "\n"
        "Exit status: 0 done, 1 the command failed (the message is on standard error),\n"
        "2 bad usage, 3 a delete by numbers that deleted nothing, as the archive is as\n"
        "the same deletion left it, 75 the work root is busy (another Kemdra works on\n"
        "it: try again later), 130 stopped by Ctrl+C (generate and merge stop at the\n"
        "next position file or picture and say where; a second Ctrl+C ends the program\n"
        "at once).\n");
    return text;
}

// A bad command line does not make the constructor throw a UsageProblem: parse() catches it and
// keeps its text, so the caller has to look at which outcome was stored.
BatchCommandLine::BatchCommandLine(const QStringList& arguments, const QString& defaultRoot) {
    parse(arguments, defaultRoot);
}

namespace {

// A command line that asks for something kemdra-batch cannot do: what is
// wrong, and the command whose usage to show (none: the general hint).
struct UsageProblem {
    QString text;
    // Points into kCommands, which lives as long as the program, so it stays valid while the
    // exception travels up to parse().
    const CommandInfo* info = nullptr;
};

// --settings FILE: the drawing slots of a control file, read as the
// processing reads one. It is to give every drawing option, so a file of fewer
// than twelve lines (whose missing slots would read as 0) is refused.
void readSettingsFile(const QString& file, BatchRequest& r, const CommandInfo* info) {
    // An option given with an empty value, as --settings "", still counts as set for the parser,
    // so the empty name has to be caught here.
    if (file.isEmpty()) throw UsageProblem{QStringLiteral("--settings wants a file"), info};
    ControlRecord record = kControlDefaults;
    try {
        // At most 64 KiB are read, far more than twelve numbers need, so a wrong file named by
        // mistake is not loaded whole.
        const std::string text = textfile::readBounded(file, 1 << 16);
        qsizetype lines = std::count(text.begin(), text.end(), '\n');
        // A last line without a line end counts too: twelve numbers with eleven line ends between
        // them are twelve lines, and an empty file has none.
        if (!text.empty() && text.back() != '\n') ++lines;
        // Checked before readControlFile() runs, because the record alone would not show which
        // slots the file left out. More lines than slots are not refused by this test.
        if (lines < qsizetype(kSlotCount))
            throw KemdraError(QStringLiteral("it holds %1 lines, and a control file twelve, one "
                                             "number per control slot")
                                  .arg(lines));
        readControlFile(file, record);
    } catch (const KemdraError& e) {
        // Catches the line count error thrown just above as well as those of reading the file. All
        // become usage mistakes that name the file and show the command's usage.
        throw UsageProblem{
            QStringLiteral("--settings %1: %2").arg(file, QString::fromUtf8(e.what())), info};
    }
    // Only the drawing slots are taken over; the file's other slots are left out of the request.
    // The slots are not entered in givenSlots, since otherwise a --poz beside --settings would be
    // refused as the opposite of what the file holds.
    for (const SlotOption& o : kSlotOptions) r.slotValues[int(o.slot)] = record[o.slot];
    r.settingsFile = QFileInfo(file).absoluteFilePath();
}

// The options that set control slots, as the parameter panel sets them.
void readSlotOptions(const QCommandLineParser& parser, BatchRequest& r, const CommandInfo* info) {
    // The file must be read before the single options, whose values then overwrite the file's.
    // That is how an option given beside --settings wins.
    if (parser.isSet(QStringLiteral("settings")))
        readSettingsFile(parser.value(QStringLiteral("settings")), r, info);
    for (const SlotOption& o : kSlotOptions) {
        const QString option = QLatin1String(o.name);
        if (!parser.isSet(option)) continue;
        if (o.flagValue) {
            // A slot that is already given can here only come from the other button of the pair.
            // With --poz and --nopoz both present, the row nopoz sets the slot first and the row
            // poz then fails. The same flag given twice passes, as each row is looked at once.
            if (r.givenSlots.count(int(o.slot)))
                throw UsageProblem{
                    QStringLiteral("--%1 and its opposite were both given").arg(option), info};
            r.slotValues[int(o.slot)] = *o.flagValue;
            r.givenSlots.insert(int(o.slot));
            continue;
        }
        // When an option is repeated, Qt's parser returns the value given last.
        const QString text = parser.value(option);
        const auto value = slotNumber(text);
        if (!value)
            throw UsageProblem{QStringLiteral("--%1 wants a number, not \"%2\"").arg(option, text),
                               info};
        // Holds the truncated number: --x 800.9 is stored as 800, and the limits below are tested
        // on that.
        r.slotValues[int(o.slot)] = *value;
        r.givenSlots.insert(int(o.slot));
    }
    // The canvas limits, checked here rather than by the drawing: a size that
    // can never be drawn is a mistake of the command line, and must not reach
    // the project's control file.
    const std::pair<int, const char*> sides[] = {{int(Slot::Width), "x"}, {int(Slot::Height), "y"}};
    // Runs after all options are read, so sizes from a --settings file are held to the same
    // limits. A side that is in neither is skipped, because the request then says nothing about
    // it.
    for (const auto& [slot, side] : sides) {
        const auto value = r.slotValues.find(slot);
        if (value != r.slotValues.end() && (value->second < 1 || value->second > canvas::kMaxSide))
            throw UsageProblem{
                QStringLiteral("--%1 %2: a picture side must lie between 1 and %3 pixels")
                    .arg(QLatin1String(side))
                    .arg(value->second)
                    .arg(canvas::kMaxSide),
                info};
    }
    // The pixel count needs both sides. If only one is given, the other is the project's stored
    // value, which is not known while the command line is read, so the product is not tested here.
    if (r.slotValues.count(int(Slot::Width)) && r.slotValues.count(int(Slot::Height)) &&
        !canvas::sizeAllowed(r.slotValues[int(Slot::Width)], r.slotValues[int(Slot::Height)]))
        throw UsageProblem{QStringLiteral("--x %1 --y %2: a picture must not exceed %3 pixels")
                               .arg(r.slotValues[int(Slot::Width)])
                               .arg(r.slotValues[int(Slot::Height)])
                               .arg(canvas::kMaxPixels),
                           info};
}

// Called once the command and the project number have been taken out of args, so whatever is left
// is surplus; the first one is named.
void refuseMore(const QStringList& args, const CommandInfo* info) {
    if (!args.isEmpty())
        throw UsageProblem{QStringLiteral("unexpected \"%1\"").arg(args.first()), info};
}

// The code index of a channel code, one of the 36; what is wrong said after
// the prefix.
int channelOf(const QString& code, const QString& prefix, const CommandInfo* info) {
    // The result is the position in Namearr, not the code read as a number. The comparison is
    // exact, so "0" or " 000" does not stand for "000".
    for (int i = 0; i < int(Namearr.size()); ++i)
        if (code == QLatin1String(Namearr[size_t(i)])) return i;
    throw UsageProblem{prefix + QStringLiteral("\"%1\" is no channel code (000 to 223: pulse "
                                               "0-2, gain 0-2, channel 0-3)")
                                    .arg(code),
                       info};
}

// merge: the channel codes, each one of the 36.
void readChannels(const QStringList& args, BatchRequest& r, const CommandInfo* info) {
    if (args.isEmpty())
        throw UsageProblem{QStringLiteral("merge wants at least one channel code"), info};
    // The channels keep the order of the command line, and a code given twice is entered twice.
    // The first unknown code ends the reading.
    for (const QString& code : args) r.channels.push_back(channelOf(code, {}, info));
}

// delete: archived picture numbers from 1; listing: one position file number.
void readNumbers(const QStringList& args, BatchRequest& r, const CommandInfo* info) {
    // The two commands share this reader and differ in three points: the lowest number, how many
    // numbers may be given, and the wording.
    const bool deletion = r.command == Command::Delete;
    if (args.isEmpty())
        throw UsageProblem{QStringLiteral("%1 wants %2")
                               .arg(QLatin1String(info->name),
                                    deletion ? QStringLiteral("the numbers of archived pictures")
                                             : QStringLiteral("the number of a position file")),
                           info};
    if (!deletion && args.size() > 1)
        throw UsageProblem{QStringLiteral("listing takes one position file"), info};
    for (const QString& text : args) {
        const auto n = wholeNumber(text);
        // Archived pictures count from 1 and position files from 0, so "listing 7 0" is accepted
        // while "delete 7 0" is refused.
        if (!n || *n < (deletion ? 1 : 0))
            throw UsageProblem{QStringLiteral("\"%1\" is no %2")
                                   .arg(text, deletion ? QStringLiteral("archived picture number")
                                                       : QStringLiteral("position file number")),
                               info};
        r.numbers.push_back(*n);
    }
}

// The track's formats as a sentence names them: "csv, geojson, ... or gpx", from
// the track's own list, so that a message never leaves one out.
QString trackFormatNames() {
    QStringList names;
    for (SurveyTrack::Format f : SurveyTrack::formats()) names << SurveyTrack::name(f);
    // takeLast() needs a list with at least one entry, so SurveyTrack::formats() must not be
    // empty. Three names csv, kml and gpx give "csv, kml or gpx"; a single one stands alone,
    // without "or".
    const QString last = names.takeLast();
    return names.isEmpty() ? last
                           : names.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

// delete --sha256: the digests of the pictures, each 64 hexadecimal digits.
void readDigests(const QStringList& args, BatchRequest& r, const CommandInfo* info) {
    if (args.isEmpty())
        throw UsageProblem{QStringLiteral("delete --sha256 wants the SHA-256 digests of archived "
                                          "pictures"),
                           info};
    // Static, so the pattern is compiled once and not again for each digest.
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    for (const QString& text : args) {
        // Digests are compared and stored in lower case, so capital letters are accepted too; the
        // error message below quotes the text as it was typed.
        const QString digest = text.toLower();
        if (!hex.match(digest).hasMatch())
            throw UsageProblem{
                QStringLiteral("\"%1\" is no SHA-256 digest (64 hexadecimal digits)").arg(text),
                info};
        // The same digest twice, even in different case, is kept once, at its first place.
        if (!r.digests.contains(digest)) r.digests << digest;
    }
}

// track, soundings: the format (given, or named by -o's extension), and
// where the output goes.
void readOutput(const QCommandLineParser& parser, BatchRequest& r, const CommandInfo* info) {
    const bool soundings = r.command == Command::Soundings;
    // The value is empty both when -o is missing and when it is given as "", so the next test asks
    // isSet() to tell them apart.
    r.output = parser.value(QStringLiteral("o"));
    if (parser.isSet(QStringLiteral("o")) && r.output.isEmpty())
        throw UsageProblem{QStringLiteral("-o wants a file name"), info};
    // From here on an empty output means standard output, whether -o was left out or given as "-".
    // This has to come before the format is chosen, since "-" has no extension to go by.
    if (r.output == QLatin1String("-")) r.output.clear();  // standard output
    const QString formats = soundings ? QStringLiteral("csv or gpkg") : trackFormatNames();
    std::optional<SurveyTrack::Format> format;
    // A given --format goes before the extension: "--format kml -o a.csv" writes KML into a.csv.
    if (parser.isSet(QStringLiteral("format"))) {
        const QString text = parser.value(QStringLiteral("format"));
        format = SurveyTrack::formatNamed(text);
        if (!format)
            throw UsageProblem{QStringLiteral("unknown format \"%1\" (%2)").arg(text, formats),
                               info};
    } else if (!r.output.isEmpty()) {
        format = SurveyTrack::formatOfFile(r.output);
        // For soundings an extension that names no format is no mistake: format stays empty and
        // becomes csv below. A track has no default, so there it is refused.
        if (!format && !soundings)
            throw UsageProblem{QStringLiteral("-o %1: its extension names no format; give "
                                              "--format %2")
                                   .arg(r.output, formats),
                               info};
    } else if (!soundings) {
        // A track to standard output has neither a format nor a file name to take it from, and
        // this holds for "-o -" as well.
        throw UsageProblem{
            QStringLiteral("track wants --format %1, or -o FILE with its extension").arg(formats),
            info};
    }
    // Only soundings can arrive here without a format, as each path of track has set one or
    // thrown.
    r.format = format.value_or(SurveyTrack::Format::Csv);
    // SurveyTrack knows more formats than soundings can be written in. So "-o a.kml" is recognised
    // above, as KML, and refused here instead of quietly becoming csv.
    if (soundings && r.format != SurveyTrack::Format::Csv &&
        r.format != SurveyTrack::Format::GeoPackage)
        throw UsageProblem{QStringLiteral("soundings are written as csv or gpkg, not %1")
                               .arg(SurveyTrack::name(r.format)),
                           info};
    if (r.format == SurveyTrack::Format::GeoPackage && r.output.isEmpty())
        throw UsageProblem{QStringLiteral("a GeoPackage is a database file, not a stream: give "
                                          "-o FILE.gpkg"),
                           info};
    // Compares with r.root, which readRequest() must have set before it calls this function.
    // Standard output has no path to test.
    if (!r.output.isEmpty() && insideWorkRoot(r.root, r.output))
        throw UsageProblem{
            QStringLiteral("-o %1 lies in the work root's own folders; write the "
                           "%2 elsewhere")
                .arg(r.output, soundings ? QStringLiteral("soundings") : QStringLiteral("track")),
            info};
}

// soundings: the channels wanted, codes apart by commas.
void readSoundingChannels(const QCommandLineParser& parser, BatchRequest& r,
                          const CommandInfo* info) {
    // Without --channels the list stays empty, which the help describes as all channels.
    if (!parser.isSet(QStringLiteral("channels"))) return;
    // split() keeps empty parts, so "000,,001" or a trailing comma yields an empty code that
    // channelOf() refuses. Spaces around a code are trimmed, so "000, 001" in quotes is accepted.
    const QStringList codes = parser.value(QStringLiteral("channels")).split(QLatin1Char(','));
    for (const QString& code : codes)
        r.channels.push_back(channelOf(code.trimmed(), QStringLiteral("--channels: "), info));
}

// export: the folder, outside the work root.
void readExportFolder(const QCommandLineParser& parser, BatchRequest& r, const CommandInfo* info) {
    r.exportDir = parser.value(QStringLiteral("to"));
    // Covers both a missing --to and one with an empty value, as value() gives an empty string for
    // either.
    if (r.exportDir.isEmpty()) throw UsageProblem{QStringLiteral("export wants --to DIR"), info};
    if (insideWorkRoot(r.root, r.exportDir))
        throw UsageProblem{QStringLiteral("--to %1 lies in the work root's own folders; export "
                                          "elsewhere")
                               .arg(r.exportDir),
                           info};
}

// The options kemdra-batch knows, for the parser.
void addOptions(QCommandLineParser& parser) {
    // Options may stand behind the operands, as in "merge 7 000 --archive". The short descriptions
    // below are not what --help prints; that text comes from helpText().
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    parser.addOption({{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("help")});
    parser.addOption({QStringLiteral("version"), QStringLiteral("version")});
    parser.addOption({QStringLiteral("root"), QStringLiteral("work root"), QStringLiteral("DIR")});
    parser.addOption(
        {{QStringLiteral("q"), QStringLiteral("quiet")}, QStringLiteral("no progress")});
    parser.addOption({{QStringLiteral("v"), QStringLiteral("verbose")},
                      QStringLiteral("progress lines in a log")});
    parser.addOption({QStringLiteral("all-in-one"), QStringLiteral("all in one")});
    parser.addOption({QStringLiteral("without-first"), QStringLiteral("without first")});
    parser.addOption({QStringLiteral("archive"), QStringLiteral("archive after merge")});
    parser.addOption({QStringLiteral("format"), QStringLiteral("format"), QStringLiteral("F")});
    parser.addOption({QStringLiteral("o"), QStringLiteral("output"), QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("to"), QStringLiteral("folder"), QStringLiteral("DIR")});
    parser.addOption(
        {QStringLiteral("settings"), QStringLiteral("control file"), QStringLiteral("FILE")});
    // A flag without a value: the digests are ordinary operands after the project number, so
    // several can follow one --sha256.
    parser.addOption({QStringLiteral("sha256"), QStringLiteral("delete by digest")});
    parser.addOption(
        {QStringLiteral("channels"), QStringLiteral("channel codes"), QStringLiteral("CODES")});
    // The third argument, the value's name, is what makes Qt expect a value. Radio buttons must be
    // added without it, or --poz would swallow the next argument.
    for (const SlotOption& o : kSlotOptions) {
        if (o.flagValue)
            parser.addOption({QLatin1String(o.name), QLatin1String(o.description)});
        else
            parser.addOption(
                {QLatin1String(o.name), QLatin1String(o.description), QStringLiteral("N")});
    }
}

// The request of a command line the parser took: the command, the root and
// how much to say, the options it allows, the project, and its own operands.
BatchRequest readRequest(const QCommandLineParser& parser, const QString& defaultRoot) {
    QStringList args = parser.positionalArguments();
    // Until the command is known there is no usage line to show, so this problem and the unknown
    // command below carry no info and lead to the general hint.
    if (args.isEmpty()) throw UsageProblem{QStringLiteral("no command given")};
    const QString name = args.takeFirst();
    const CommandInfo* info = nullptr;
    for (const CommandInfo& c : kCommands)
        if (name == QLatin1String(c.name)) info = &c;
    if (!info) throw UsageProblem{QStringLiteral("unknown command \"%1\"").arg(name)};

    BatchRequest r;
    r.command = info->command;
    const QString root =
        parser.isSet(QStringLiteral("root")) ? parser.value(QStringLiteral("root")) : defaultRoot;
    // Reached by --root "" and also by an empty default root when --root is not given.
    if (root.isEmpty()) throw UsageProblem{QStringLiteral("--root wants a folder"), info};
    // Made absolute before the operands are read, since insideWorkRoot() tests -o and --to against
    // it.
    r.root = QDir::cleanPath(QFileInfo(root).absoluteFilePath());

    const bool quiet = parser.isSet(QStringLiteral("q"));
    const bool verbose = parser.isSet(QStringLiteral("v"));
    if (quiet && verbose) throw UsageProblem{QStringLiteral("-q and -v were both given"), info};
    r.talk = quiet     ? BatchRequest::Talk::Quiet
             : verbose ? BatchRequest::Talk::Verbose
                       : BatchRequest::Talk::Normal;

    // Options that belong to another command are a mistake worth saying.
    const std::set<QString>& allowed = allowedOptions(r.command);
    // optionNames() returns the names as they were typed, so both spellings of quiet and verbose
    // have to be listed. help and version need no entry, as parse() has returned before this point
    // when either is set.
    for (const QString& option : parser.optionNames()) {
        if (option == QLatin1String("root") || option == QLatin1String("q") ||
            option == QLatin1String("quiet") || option == QLatin1String("v") ||
            option == QLatin1String("verbose"))
            continue;
        if (!allowed.count(option))
            throw UsageProblem{
                // A one-letter option is shown with one dash and a longer one with two, so the
                // message repeats what was typed: "-o" or "--format".
                QStringLiteral("%1 does not take the option %2%3")
                    .arg(name, option.size() == 1 ? QStringLiteral("-") : QStringLiteral("--"),
                         option),
                info};
    }

    if (args.isEmpty())
        throw UsageProblem{QStringLiteral("%1 wants a project number P").arg(name), info};
    const QString projectText = args.takeFirst();
    const auto project = wholeNumber(projectText);
    if (!project || *project < 0)
        throw UsageProblem{QStringLiteral("\"%1\" is no project number").arg(projectText), info};
    r.project = *project;

    // Called for every command, but it finds nothing for those without drawing options: the loop
    // above has already refused such options there.
    readSlotOptions(parser, r, info);
    r.allInOne = parser.isSet(QStringLiteral("all-in-one"));
    r.withoutFirst = parser.isSet(QStringLiteral("without-first"));
    r.archiveAfterMerge = parser.isSet(QStringLiteral("archive"));

    // args now holds only what follows the project number. Each case either reads these operands
    // or refuses them, so that no surplus argument is passed over in silence.
    switch (r.command) {
        case Command::Generate:
        case Command::Archive:
            refuseMore(args, info);
            break;
        case Command::Merge:
            readChannels(args, r, info);
            break;
        case Command::Delete:
            // The request carries either digests or numbers, not both: with --sha256 each operand
            // must be a digest, and a plain "3" is refused.
            if (parser.isSet(QStringLiteral("sha256")))
                readDigests(args, r, info);
            else
                readNumbers(args, r, info);
            break;
        case Command::Listing:
            readNumbers(args, r, info);
            break;
        case Command::Track:
            refuseMore(args, info);
            readOutput(parser, r, info);
            break;
        case Command::Soundings:
            refuseMore(args, info);
            readSoundingChannels(parser, r, info);
            readOutput(parser, r, info);
            break;
        case Command::Export:
            refuseMore(args, info);
            readExportFolder(parser, r, info);
            break;
    }
    return r;
}

}  // namespace

namespace {

// --wait and --wait=SECONDS, taken out of the arguments before the parser
// sees them (it knows no option whose value may be left out).
std::optional<int> takeWait(QStringList& arguments) {
    // Stays empty when no --wait is given; -1 stands for waiting without a limit, and 0 or more is
    // the limit in seconds.
    std::optional<int> wait;
    // Starts at 1 because the first entry is the program's name. The loop has no step of its own:
    // only a kept argument moves i on, since removing one brings the next into its place.
    for (qsizetype i = 1; i < arguments.size();) {
        const QString& a = arguments[i];
        // What follows "--" is operands, so a "--wait" behind it is left alone.
        if (a == QLatin1String("--")) break;
        if (a == QLatin1String("--wait")) {
            wait = -1;
        } else if (a.startsWith(QLatin1String("--wait="))) {
            // "--wait=" is 7 characters long, so "--wait=30" leaves "30".
            const QString text = a.mid(7);
            const auto seconds = wholeNumber(text);
            // wholeNumber() allows a sign, so a minus is caught by its value and a plus by its
            // text. A --wait=-1 must not get through, because it would mean waiting without a
            // limit.
            if (!seconds || *seconds < 0 || text.startsWith(QLatin1Char('+')))
                throw UsageProblem{
                    QStringLiteral("--wait= wants whole seconds, not \"%1\"").arg(text)};
            wait = *seconds;
        } else {
            ++i;
            continue;
        }
        // Goes on searching after a hit, so every --wait is taken out and the last one counts:
        // "--wait=5 --wait" waits without a limit.
        arguments.removeAt(i);
    }
    return wait;
}

}  // namespace

// Stores a single outcome on each path: information_ for help and version, request_ for a command
// that passed all checks, or usageError_. Only UsageProblem is caught; any other exception goes on
// to the caller.
void BatchCommandLine::parse(const QStringList& givenArguments, const QString& defaultRoot) {
    QCommandLineParser parser;
    addOptions(parser);
    try {
        QStringList arguments = givenArguments;
        // Must run before parser.parse(), which would report --wait as an unknown option. A wrong
        // --wait value is therefore an error even beside --help.
        const std::optional<int> wait = takeWait(arguments);
        // parse() only returns false on a mistake, where Qt's process() would print its own
        // message and end the program. This keeps the wording and the exit status with the caller.
        if (!parser.parse(arguments)) throw UsageProblem{parser.errorText()};
        // Asked before readRequest(), so that --help works without a command or project. Given
        // together with --version, help is shown.
        if (parser.isSet(QStringLiteral("help"))) {
            information_ = helpText();
            return;
        }
        if (parser.isSet(QStringLiteral("version"))) {
            information_ = versionText();
            return;
        }
        // Assigned only when readRequest() returns, so a request that failed halfway is not left
        // behind.
        request_ = readRequest(parser, defaultRoot);
        request_->waitSeconds = wait;
    } catch (const UsageProblem& problem) {
        usageError_ = QStringLiteral("kemdra-batch: %1\n").arg(problem.text);
        // A problem tied to a command shows that command's usage line; one without, such as an
        // unknown option found by Qt's parser, points to --help.
        usageError_ += problem.info ? QStringLiteral("Usage: %1\n").arg(commandUsage(*problem.info))
                                    : QStringLiteral("Try kemdra-batch --help\n");
    }
}
