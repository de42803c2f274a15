/*
 * Runs the preparation pass on small projects written into a test work root, then checks the
 * prepared text files, the counters and the first and last point it leaves. The pass cases turn
 * fixtures into position files, call GenFile and read the result back line by line. A prepared
 * file belongs to one three-digit record code and gains a block of 22 lines for each position
 * file, so a line is found at 22 times the file index plus its place in the block. The failure
 * cases also check what remains when the pass stops early.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <limits>
#include <string>

#include "fs/folder_ops.h"
#include "fs/kemdra_error.h"
#include "positions/preparation_pass.h"
#include "test_support.h"

namespace {

using support::PositionFixture;

std::vector<std::string> prepared(const support::Rig& rig, const char* code) {
    return support::readLines(rig.root.paths().preparedFile(code));
}

// Leaves a project ready for GenFile: the rig takes the number format, the project is opened, and
// the fixtures become files numbered from 0 in the order given. An empty list writes no position
// file, so a test that needs the empty folder makes it itself.
struct Project {
    support::Rig rig;
    explicit Project(const std::vector<PositionFixture>& files, int p = 7,
                     const NumberFormat& fmt = NumberFormat('.', ','))
        : rig(fmt) {
        rig.openProject(p);
        for (size_t n = 0; n < files.size(); ++n) rig.root.writePosition(p, int(n), files[n]);
    }
};

// Field 15 is the position counter. It gets the same value in every record, so that a test can
// then change one record and see whether the others follow.
PositionFixture withPosition(std::int32_t pos) {
    PositionFixture fx;
    fx.setAll(15, pos);
    return fx;
}

TEST(PreparationPass, ReadsEveryFileInOrderAndAppendsOneBlockEach) {
    PositionFixture a = withPosition(3), b = withPosition(5), c = withPosition(6);
    c.fields[0][0][0][16] = 9;
    Project pr({a, b, c});
    const PassResult found = pr.rig.proc.GenFile();
    EXPECT_EQ(found.counters.numFiles, 3);
    // factual is the index of the last file handled, counted from 0, so three files leave 2.
    EXPECT_EQ(found.counters.factual, 2);
    // The three digits of a code take 3, 3 and 4 values, which gives 36 prepared files.
    EXPECT_EQ(folders::files(pr.rig.root.paths().prepare()).size(), 36u);
    for (const char* code : Namearr) {
        const auto l = prepared(pr.rig, code);
        ASSERT_EQ(l.size(), 66u) << code;
        EXPECT_EQ(l[0], std::string(1, code[2])) << code;
        EXPECT_EQ(std::vector<std::string>(l.begin() + 1, l.begin() + 4),
                  (std::vector<std::string>{"0", "3", "3"}));
        EXPECT_EQ(std::vector<std::string>(l.begin() + 23, l.begin() + 26),
                  (std::vector<std::string>{"3", "5", "2"}));
        EXPECT_EQ(std::vector<std::string>(l.begin() + 45, l.begin() + 48),
                  (std::vector<std::string>{"5", "6", "1"}));
    }
    EXPECT_EQ(prepared(pr.rig, "000")[44 + 4], "9");
}

TEST(PreparationPass, CountersFollowEachRecordButPrevpozTheLastRecord) {
    PositionFixture first = withPosition(2), second = withPosition(6), third = withPosition(6);
    // Record 000 shows 4 - 2 = 2, while the records after it still count from 2 and show 6 - 2 =
    // 4. If prevpoz moved on with each record, 001 would read 4, 6, 2 instead.
    second.fields[0][0][0][15] = 4;
    Project pr({first, second, third});
    const PassResult found = pr.rig.proc.GenFile();
    const auto l000 = prepared(pr.rig, "000");
    EXPECT_EQ(std::vector<std::string>(l000.begin() + 23, l000.begin() + 26),
              (std::vector<std::string>{"2", "4", "2"}));
    for (const char* code : {"001", "113", "223"}) {
        const auto l = prepared(pr.rig, code);
        EXPECT_EQ(std::vector<std::string>(l.begin() + 23, l.begin() + 26),
                  (std::vector<std::string>{"2", "6", "4"}))
            << code;
    }
    // The next file starts from prevpoz 6, the Position of record 223.
    EXPECT_EQ(std::vector<std::string>(l000.begin() + 45, l000.begin() + 48),
              (std::vector<std::string>{"6", "6", "0"}));
    EXPECT_EQ(found.counters.nowpoz, 6);
    EXPECT_EQ(found.counters.prevpoz, 6);
}

struct CounterCase {
    std::string description;
    std::int32_t first, second;
    const char* firstDifference;
    const char* secondDifference;
};

class CounterDifference : public ::testing::TestWithParam<CounterCase> {};

// The counters are signed 32-bit, and so is their difference: it wraps around
// at the ends of the range like the counters themselves.
TEST_P(CounterDifference, IsTheWrappedSigned32BitDifference) {
    const CounterCase& c = GetParam();
    Project pr({withPosition(c.first), withPosition(c.second)});
    const PassResult found = pr.rig.proc.GenFile();
    for (const char* code : {"000", "223"}) {
        const auto l = prepared(pr.rig, code);
        ASSERT_EQ(l.size(), 44u);
        EXPECT_EQ(l[3], c.firstDifference) << code;
        // Lowest then highest has a true difference of 4294967295, which wraps to -1; the opposite
        // order gives -4294967295, which wraps to 1.
        EXPECT_EQ(l[22 + 3], c.secondDifference) << code;
    }
    EXPECT_EQ(std::to_string(found.counters.difpoz), c.secondDifference);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CounterDifference,
    ::testing::Values(
        CounterCase{"counting up", 3, 5, "3", "2"}, CounterCase{"counting down", 5, 3, "5", "-2"},
        CounterCase{"lowest then highest", -2147483647 - 1, 2147483647, "-2147483648", "-1"},
        CounterCase{"highest then lowest", 2147483647, -2147483647 - 1, "2147483647", "1"},
        CounterCase{"negative then highest", -1, 2147483647, "-1", "-2147483648"}),
    support::CaseName());

struct ProjectionCase {
    const char* angle;
    std::int32_t duration;
    const char* cosPart;
    const char* sinPart;
};

class Projection : public ::testing::TestWithParam<ProjectionCase> {};

TEST_P(Projection, TruncatesBothPartsWithTheSurveyFactor) {
    const ProjectionCase& c = GetParam();
    PositionFixture fx;
    fx.nav[0] = c.angle;
    fx.setAll(0, c.duration);
    Project pr({fx});
    pr.rig.proc.GenFile();
    const auto l = prepared(pr.rig, "012");
    EXPECT_EQ(l[12], c.cosPart) << c.angle;
    EXPECT_EQ(l[13], c.sinPart) << c.angle;
}

// Only a large duration shows the factor at 180 degrees: 1000 still has a sine part of 0, while
// -2147483648 gives -198972, a sine of about 0.0000927.
INSTANTIATE_TEST_SUITE_P(Cases, Projection,
                         ::testing::Values(ProjectionCase{"0", 1000, "1000", "0"},
                                           ProjectionCase{"30", 1000, "866", "499"},
                                           ProjectionCase{"90", 1000, "0", "999"},
                                           ProjectionCase{"180", 1000, "-999", "0"},
                                           ProjectionCase{"-30", 1000, "866", "-499"},
                                           ProjectionCase{"180", -2147483647 - 1, "2147483638",
                                                          "-198972"}));

TEST(PreparationPass, BlockLayoutCarriesEvenDurationsOnly) {
    PositionFixture fx;
    fx.nav = {"0", "1", "2", "3", "55.5", "37.25", "4"};
    // Fields 0 to 9 hold 100 to 1000. The expected block shows 100, 300, 500, 700 and 900, which
    // are the even fields, with zeros between them; at angle 0 the whole of field 0 goes to its
    // cosine line.
    for (int f = 0; f < 10; ++f) fx.fields[1][2][3][f] = 100 * (f + 1);
    for (int f = 16; f <= 20; ++f) fx.fields[1][2][3][f] = f;
    Project pr({fx}, 7, NumberFormat(',', ' '));
    pr.rig.proc.GenFile();
    const auto l = prepared(pr.rig, "123");
    const std::vector<std::string> expected = {
        "3", "0",   "0", "0",   "16", "17",  "18", "19",  "20", "55,5", "37,25",
        "0", "100", "0", "300", "0",  "500", "0",  "700", "0",  "900",  "0"};
    EXPECT_EQ(l, expected);
    // The blocks on either side keep their own date.
    for (const char* code : {"122", "200"}) {
        const auto other = prepared(pr.rig, code);
        ASSERT_EQ(other.size(), 22u);
        EXPECT_EQ(std::vector<std::string>(other.begin() + 4, other.begin() + 9),
                  std::vector<std::string>(5, "0"))
            << code;
    }
}

// Infoarr has two halves of eight, the first file's at 0 to 7 and the last file's at 8 to 15:
// fields 15 to 20 of record 000, then nav[4] and nav[5]. Field 20 of the last file is therefore at
// 8 + 5 = 13. The middle file must leave no trace.
TEST(PreparationPass, FirstAndLastPoint) {
    PositionFixture a, b, c;
    a.fields[0][0][0][15] = 10;
    a.fields[0][0][0][16] = 1;
    a.nav[4] = "55.5";
    a.nav[5] = "37.25";
    c.fields[0][0][0][15] = 30;
    c.fields[0][0][0][20] = 59;
    c.fields[0][0][1][20] = 7;  // another record: not taken
    c.nav[4] = "55.75";
    c.nav[5] = "37.5";
    Project pr({a, b, c});
    const PassResult found = pr.rig.proc.GenFile();
    const auto& info = found.firstLast.Infoarr;
    EXPECT_EQ(info[0], 10);
    EXPECT_EQ(info[1], 1);
    EXPECT_EQ(info[6], 55.5);
    EXPECT_EQ(info[7], 37.25);
    EXPECT_EQ(info[8], 30);
    EXPECT_EQ(info[13], 59);
    EXPECT_EQ(info[14], 55.75);
    EXPECT_EQ(info[15], 37.5);
    EXPECT_EQ(found.firstLast.gpslat1, 55.5);
    EXPECT_EQ(found.firstLast.gpslng2, 37.5);
}

TEST(PreparationPass, SingleFileIsFirstAndLast) {
    PositionFixture a;
    a.nav[4] = "60.125";
    Project pr({a});
    const PassResult found = pr.rig.proc.GenFile();
    EXPECT_EQ(found.firstLast.Infoarr[6], 60.125);
    EXPECT_EQ(found.firstLast.Infoarr[14], 60.125);
    EXPECT_EQ(found.firstLast.gpslat1, found.firstLast.gpslat2);
}

TEST(PreparationPass, FieldOneIsNotCarriedFieldTwoIs) {
    PositionFixture a;
    a.setAll(1, 500);
    Project plain({a});
    plain.rig.proc.GenFile();
    PositionFixture b;
    Project zero({b});
    zero.rig.proc.GenFile();
    // The two projects have work roots of their own, so whole prepared files can be compared: 500
    // in field 1 must change no line.
    EXPECT_EQ(prepared(plain.rig, "000"), prepared(zero.rig, "000"));
    PositionFixture c;
    c.setAll(2, 500);
    Project two({c});
    two.rig.proc.GenFile();
    EXPECT_EQ(prepared(two.rig, "000")[14], "-499");
}

TEST(PreparationPassFailures, StrayFileStopsAtTheMissingNumber) {
    Project pr({PositionFixture(), PositionFixture()});
    pr.rig.root.writeFile("In/7/desktop.ini", "[x]\r\n");
    PassResult found;
    try {
        pr.rig.proc.GenFile(found);
        FAIL();
    } catch (const KemdraError& e) {
        EXPECT_NE(std::string(e.what()).find("2.txt does not exist"), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(found.counters.numFiles, 3);
    EXPECT_EQ(prepared(pr.rig, "000").size(), 44u);
}

TEST(PreparationPassFailures, MissingEmptyAndSubfolders) {
    {
        support::Rig rig;
        rig.openProject(4);
        try {
            rig.proc.GenFile();
            FAIL();
        } catch (const KemdraError& e) {
            EXPECT_NE(std::string(e.what()).find("does not exist"), std::string::npos) << e.what();
        }
    }
    {
        Project pr({});
        // Without fixtures the folder is made here, so that this case meets an empty folder and
        // not a missing one. No files is a normal result, with nothing prepared.
        QDir().mkpath(pr.rig.root.paths().inProject(7));
        const PassResult found = pr.rig.proc.GenFile();
        EXPECT_EQ(found.counters.numFiles, 0);
        EXPECT_TRUE(folders::files(pr.rig.root.paths().prepare()).isEmpty());
    }
    {
        Project pr({PositionFixture()});
        // A subfolder must not count as a file: a count of 2 would send the pass looking for
        // 1.txt.
        QDir().mkpath(pr.rig.root.paths().inProject(7) + "/sub");
        const PassResult found = pr.rig.proc.GenFile();
        EXPECT_EQ(found.counters.numFiles, 1);
    }
}

TEST(PreparationPassFailures, MissingPrepareFolderStopsAtTheFirstFile) {
    Project pr({PositionFixture()});
    QDir(pr.rig.root.paths().prepare()).removeRecursively();
    EXPECT_THROW(pr.rig.proc.GenFile(), KemdraError);
}

// Every integer line reads as the plain decimal of its value, around each
// length the table writes two digits at a time and beyond, of either sign.
TEST(PreparationPass, IntegerLinesAreThePlainDecimalOfEveryLength) {
    // The extremes are listed apart from the loops, which push each value and its negative: the
    // lowest 64-bit value has no positive counterpart.
    std::vector<std::int64_t> values = {std::numeric_limits<std::int64_t>::min(),
                                        std::numeric_limits<std::int64_t>::max(),
                                        std::numeric_limits<std::int32_t>::min(),
                                        std::numeric_limits<std::int32_t>::max()};
    for (std::int64_t power = 1; power <= 100000000; power *= 10)
        for (std::int64_t v : {power - 1, power, power + 1, 2 * power + 7, 9 * power}) {
            values.push_back(v);
            values.push_back(-v);
        }
    for (std::int64_t v = -1200; v <= 1200; ++v) values.push_back(v);
    for (std::int64_t v : values) {
        // The longest line is the lowest value with 20 characters plus CR LF, 22 in all. The
        // returned end bounds the text, so no terminating zero is needed.
        char line[32];
        char* const end = putIntLine(line, v);
        EXPECT_EQ(std::string(line, end), std::to_string(v) + "\r\n");
    }
}

}  // namespace
