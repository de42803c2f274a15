#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <functional>

#include "fs/kemdra_error.h"
#include "positions/preparation_pass.h"
#include "records/channel_codes.h"
#include "test_support.h"

// The preparation pass reads and parses the position files on a second thread,
// a few files ahead of the blocks it writes. Whatever the files hold, it must
// leave exactly what reading and saving them one by one leaves: the same
// prepared files, the same failure, and the same state, down to the record of
// a file that fails part-way (its lines before the failing one, the file
// before it behind them).
namespace {

using support::PositionFixture;

constexpr int kProject = 7;

// Every value differs from file to file, so that a record left from any other
// file (the one before, or one a slot of the read-ahead held earlier) shows.
PositionFixture fileNumber(int n) {
    PositionFixture fx;
    for (int f = 0; f < Field::kCount; ++f) fx.setAll(f, 1000 * (n + 1) + f);
    fx.fields[1][2][3][0] = -7 * n;
    fx.nav = {std::to_string(n % 90),          "1",  "101325", "2", std::to_string(50 + n) + ".25",
              std::to_string(-(n + 1)) + ".5", "150"};
    return fx;
}

std::string withLine(int n, int line, const std::string& text) {
    auto all = fileNumber(n).lines();
    all[size_t(line - 1)] = text;
    std::string s;
    for (const auto& l : all) s += l + "\r\n";
    return s;
}

std::string firstLines(int n, int count) {
    const auto all = fileNumber(n).lines();
    std::string s;
    for (int i = 0; i < count; ++i) s += all[size_t(i)] + "\r\n";
    return s;
}

struct ReadAheadCase {
    const char* description;
    int files;
    // Changes the project's files once they are written.
    std::function<void(const support::WorkRoot&)> arrange;
    const char* message;  // a part of the failure's message; nullptr: no failure
};

// What a pass leaves behind: the state of the processor, the prepared files
// and the message, with the work root's path taken out.
struct Outcome {
    std::int32_t factual, numFiles, nowpoz, prevpoz, difpoz;
    std::vector<std::int32_t> record;
    std::vector<double> nav, info;
    double gps[4];
    std::vector<std::string> prepared;
    std::string message;

    Outcome(const support::Rig& rig, const PassResult& found, std::string failure)
        : factual(found.counters.factual),
          numFiles(found.counters.numFiles),
          nowpoz(found.counters.nowpoz),
          prevpoz(found.counters.prevpoz),
          difpoz(found.counters.difpoz),
          record(&found.position.inarrey[0][0][0][0],
                 &found.position.inarrey[0][0][0][0] + 3 * 3 * 4 * 22),
          nav(std::begin(found.position.georead), std::end(found.position.georead)),
          info(std::begin(found.firstLast.Infoarr), std::end(found.firstLast.Infoarr)),
          gps{found.firstLast.gpslat1, found.firstLast.gpslng1, found.firstLast.gpslat2,
              found.firstLast.gpslng2} {
        for (const char* code : Namearr)
            prepared.push_back(support::readBytes(rig.root.paths().preparedFile(code)));
        // Messages name files the system's way: "\\" between names on Windows.
        for (const QString& form : {rig.root.path(), QDir::toNativeSeparators(rig.root.path())}) {
            const std::string root = form.toStdString();
            for (size_t at; (at = failure.find(root)) != std::string::npos;)
                failure.replace(at, root.size(), "<root>");
        }
        message = failure;
    }
};

struct Survey {
    support::Rig rig;
    explicit Survey(const ReadAheadCase& c) {
        rig.openProject(kProject);
        rig.proc.setProgressSink(nullptr);
        for (int n = 0; n < c.files; ++n) rig.root.writePosition(kProject, n, fileNumber(n));
        c.arrange(rig.root);
    }
};

Outcome pass(const ReadAheadCase& c) {
    Survey s(c);
    std::string failure;
    PassResult found;
    try {
        s.rig.proc.GenFile(found);
    } catch (const KemdraError& e) {
        failure = e.what();
    }
    return Outcome(s.rig, found, failure);
}

// The pass as it was before it read ahead: each file read, then its blocks
// appended, one after the other.
Outcome oneByOne(const ReadAheadCase& c) {
    Survey s(c);
    Processor& p = s.rig.proc;
    std::string failure;
    PassResult found;
    found.counters.numFiles = c.files;
    try {
        p.ReadVar();
        for (std::int32_t n = 0; n < c.files; ++n) {
            found.counters.factual = n;
            p.ReadFile(n, found.position);
            p.SaveFile(found);
        }
    } catch (const KemdraError& e) {
        failure = e.what();
    }
    return Outcome(s.rig, found, failure);
}

class ReadAhead : public ::testing::TestWithParam<ReadAheadCase> {};

TEST_P(ReadAhead, LeavesWhatReadingOneByOneLeaves) {
    const ReadAheadCase& c = GetParam();
    const Outcome got = pass(c);
    const Outcome want = oneByOne(c);
    if (c.message) {
        EXPECT_NE(got.message.find(c.message), std::string::npos) << got.message;
        // A missing file is named by the pass with the count of files; the
        // reader alone gives the system's reason.
        if (std::string(c.message).find("does not exist") == std::string::npos) {
            EXPECT_EQ(got.message, want.message);
        }
    } else {
        EXPECT_EQ(got.message, "");
        EXPECT_EQ(want.message, "");
    }
    EXPECT_EQ(got.factual, want.factual);
    EXPECT_EQ(got.numFiles, want.numFiles);
    EXPECT_EQ(got.nowpoz, want.nowpoz);
    EXPECT_EQ(got.prevpoz, want.prevpoz);
    EXPECT_EQ(got.difpoz, want.difpoz);
    EXPECT_EQ(got.record, want.record);
    EXPECT_EQ(got.nav, want.nav);
    EXPECT_EQ(got.info, want.info);
    EXPECT_TRUE(std::equal(std::begin(got.gps), std::end(got.gps), std::begin(want.gps)));
    for (size_t i = 0; i < got.prepared.size(); ++i)
        EXPECT_EQ(got.prepared[i], want.prepared[i]) << Namearr[i];
}

void write(const support::WorkRoot& r, int n, const std::string& bytes) {
    r.writeFile(QStringLiteral("In/%1/%2.txt").arg(kProject).arg(n), bytes);
}

// Beyond the files the pass reads ahead, and past the first reuse of a slot.
const int kFar = int(PreparationPass::kFilesAhead) + 3;
const int kMany = 2 * int(PreparationPass::kFilesAhead) + 5;
// The first file read into a slot that an earlier file held.
const int kReused = int(PreparationPass::kFilesAhead);

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadAhead,
    ::testing::Values(
        ReadAheadCase{"every file good", kMany, [](auto&) {}, nullptr},
        ReadAheadCase{"a single file", 1, [](auto&) {}, nullptr},
        ReadAheadCase{"bad integer half-way through the first file", kMany,
                      [](auto& r) { write(r, 0, withLine(0, 400, "12x")); }, "line 400"},
        ReadAheadCase{"bad integer half-way through a file far on", kMany,
                      [](auto& r) { write(r, kFar, withLine(kFar, 300, "3.5")); }, "line 300"},
        ReadAheadCase{"bad first line in the first file that reuses a slot", kMany,
                      [](auto& r) { write(r, kReused, withLine(kReused, 1, "-")); }, "line 1"},
        ReadAheadCase{"bad last channel line in the file before it", kMany,
                      [](auto& r) { write(r, kReused - 1, withLine(kReused - 1, 792, "+")); },
                      "line 792"},
        ReadAheadCase{"integer out of range in the last file", kMany,
                      [](auto& r) { write(r, kMany - 1, withLine(kMany - 1, 17, "99999999999")); },
                      "line 17"},
        ReadAheadCase{"navigation value not finite far on", kMany,
                      [](auto& r) { write(r, kFar, withLine(kFar, 793, "1e400")); },
                      "is not a finite number"},
        ReadAheadCase{"file cut short before its navigation values", kMany,
                      [](auto& r) { write(r, kFar, firstLines(kFar, 795)); }, "line 796"},
        ReadAheadCase{"file cut short within its channel records", kMany,
                      [](auto& r) { write(r, kFar, firstLines(kFar, 250)); }, "line 793"},
        ReadAheadCase{"UTF-16 file far on", kMany,
                      [](auto& r) {
                          write(r, kFar,
                                std::string("\xFF\xFE"
                                            "1\0\r\0\n\0",
                                            8));
                      },
                      "UTF-16"},
        ReadAheadCase{"file missing far on", kMany,
                      [](auto& r) {
                          QFile::remove(r.paths().positionFile(kProject, kFar));
                          write(r, kMany, fileNumber(kMany).text());  // the count stays
                      },
                      "does not exist"},
        ReadAheadCase{"two bad files, the first one counts", kMany,
                      [](auto& r) {
                          write(r, kFar + 1, withLine(kFar + 1, 5, "x"));
                          write(r, kFar, withLine(kFar, 9, "y"));
                      },
                      "line 9"}),
    support::CaseName());

TEST(ReadAheadStops, WhenTheBlocksCannotBeWrittenThePassStopsAtOnce) {
    // The first prepared file cannot be opened (a folder holds its name), so
    // the pass fails at the first block while the reading thread is ahead of
    // it: the failure is the writing's, and the pass returns.
    ReadAheadCase c{"", 3 * int(PreparationPass::kFilesAhead), [](auto&) {}, nullptr};
    Survey s(c);
    ASSERT_TRUE(QDir().mkpath(s.rig.root.paths().preparedFile("000")));
    PassResult found;
    try {
        s.rig.proc.GenFile(found);
        FAIL();
    } catch (const KemdraError& e) {
        EXPECT_NE(std::string(e.what()).find("000.txt"), std::string::npos) << e.what();
    }
    EXPECT_EQ(found.counters.factual, 0);
    EXPECT_EQ(found.position.inarrey[0][0][0][Field::Position], 1000 + Field::Position);
    // A pass after it reads from the start again.
    ASSERT_TRUE(QDir().rmdir(s.rig.root.paths().preparedFile("000")));
    s.rig.proc.GenFile();
    EXPECT_EQ(support::readLines(s.rig.root.paths().preparedFile("000")).size(),
              22u * size_t(c.files));
}

}  // namespace
