#include <gtest/gtest.h>

#include "fs/kemdra_error.h"
#include "test_support.h"

namespace {

using support::PositionFixture;

std::string joinLines(const std::vector<std::string>& lines, size_t count,
                      const char* end = "\r\n") {
    std::string s;
    for (size_t i = 0; i < count && i < lines.size(); ++i) s += lines[i] + end;
    return s;
}

struct ReaderCase {
    const char* description;
    std::function<std::string(std::vector<std::string>)> make;  // from the 799 fixture lines
    const char* failure;                                        // nullptr: reads
};

class PositionReading : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(PositionReading, ReadsOrStopsWithTheLine) {
    PositionData position;
    const ReaderCase& c = GetParam();
    support::Rig rig;
    ControlRecord record = kControlDefaults;
    record[Slot::Project] = 7;
    rig.handOver(record);
    PositionFixture fx;
    fx.fields[0][0][0][0] = 120;
    fx.fields[0][0][1][0] = 7;
    fx.fields[2][2][3][21] = 9;
    rig.root.writeFile("In/7/3.txt", c.make(fx.lines()));
    if (!c.failure) {
        rig.proc.ReadFile(3, position);
        EXPECT_EQ(position.inarrey[0][0][0][0], 120) << c.description;
        EXPECT_EQ(position.inarrey[0][0][1][0], 7) << c.description;
        EXPECT_EQ(position.inarrey[2][2][3][21], 9) << c.description;
        EXPECT_EQ(position.georead[0], 180) << c.description;
        EXPECT_EQ(position.georead[4], 55.5) << c.description;
        return;
    }
    try {
        rig.proc.ReadFile(3, position);
        ADD_FAILURE() << c.description << ": read without failure";
    } catch (const KemdraError& e) {
        EXPECT_NE(std::string(e.what()).find(c.failure), std::string::npos)
            << c.description << ": " << e.what();
        EXPECT_NE(std::string(e.what()).find("3.txt"), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PositionReading,
    ::testing::Values(
        ReaderCase{"799 CR LF lines", [](auto l) { return joinLines(l, 799); }, nullptr},
        ReaderCase{"850 lines: the rest is ignored",
                   [](auto l) {
                       for (int i = 0; i < 51; ++i) l.push_back("junk");
                       return joinLines(l, 850);
                   },
                   nullptr},
        ReaderCase{"byte-order mark", [](auto l) { return "\xEF\xBB\xBF" + joinLines(l, 799); },
                   nullptr},
        ReaderCase{"CR-only line ends", [](auto l) { return joinLines(l, 799, "\r"); }, nullptr},
        ReaderCase{"LF line ends, no end on the last line",
                   [](auto l) {
                       std::string s = joinLines(l, 799, "\n");
                       s.pop_back();
                       return s;
                   },
                   nullptr},
        ReaderCase{"42.0 on line 16",
                   [](auto l) {
                       l[15] = "42.0";
                       return joinLines(l, 799);
                   },
                   "line 16: \"42.0\" is not an integer"},
        ReaderCase{"beyond 32 bits on line 2",
                   [](auto l) {
                       l[1] = "2147483648";
                       return joinLines(l, 799);
                   },
                   "line 2: \"2147483648\" is outside the range"},
        ReaderCase{"empty integer line",
                   [](auto l) {
                       l[99] = "";
                       return joinLines(l, 799);
                   },
                   "line 100: \"\" is not an integer"},
        ReaderCase{"two numbers on line 4",
                   [](auto l) {
                       l[3] = "1 2";
                       return joinLines(l, 799);
                   },
                   "line 4: \"1 2\" is not an integer"},
        ReaderCase{"hexadecimal on line 5",
                   [](auto l) {
                       l[4] = "0x10";
                       return joinLines(l, 799);
                   },
                   "line 5: \"0x10\" is not an integer"},
        ReaderCase{"two signs on line 6",
                   [](auto l) {
                       l[5] = "+-1";
                       return joinLines(l, 799);
                   },
                   "line 6: \"+-1\" is not an integer"},
        ReaderCase{"eleven digits on line 7",
                   [](auto l) {
                       l[6] = "00000000042";
                       return joinLines(l, 799);
                   },
                   nullptr},
        ReaderCase{"below 32 bits on line 8",
                   [](auto l) {
                       l[7] = " -2147483649 ";
                       return joinLines(l, 799);
                   },
                   "line 8: \" -2147483649 \" is outside the range"},
        ReaderCase{"a real in the navigation values' place of an integer",
                   [](auto l) {
                       l[791] = "1e3";
                       return joinLines(l, 799);
                   },
                   "line 792: \"1e3\" is not an integer"},
        ReaderCase{"700 lines", [](auto l) { return joinLines(l, 700); }, "line 793"},
        ReaderCase{"ends among the navigation values", [](auto l) { return joinLines(l, 796); },
                   "line 797"},
        ReaderCase{"empty file", [](auto) { return std::string(); }, "line 793"}),
    support::CaseName());

TEST(PositionReading, IntegerLinesAndNavigationLines) {
    PositionData position;
    support::Rig rig;
    PositionFixture fx;
    fx.fields[0][0][0][15] = 42;
    fx.nav[0] = "  12.5abc";
    fx.nav[4] = "55,75";
    fx.nav[5] = "abc";
    auto lines = fx.lines();
    lines[15] = "  42  ";
    std::string text;
    for (auto& l : lines) text += l + "\n";
    rig.root.writeFile("In/0/0.txt", text);
    rig.proc.ReadFile(0, position);
    EXPECT_EQ(position.inarrey[0][0][0][15], 42);
    EXPECT_EQ(position.georead[0], 12.5);
    EXPECT_EQ(position.georead[4], 55.0);
    EXPECT_EQ(position.georead[5], 0.0);
}

TEST(PositionReading, ShortFileZeroesMissingIntegersAndKeepsOldNavigation) {
    PositionData position;
    support::Rig rig;
    PositionFixture fx;
    fx.setAll(3, 5);
    rig.root.writePosition(0, 0, fx);
    rig.proc.ReadFile(0, position);
    auto lines = fx.lines();
    lines[0] = "8";
    rig.root.writeFile("In/0/1.txt", joinLines(lines, 700));
    EXPECT_THROW(rig.proc.ReadFile(1, position), KemdraError);
    EXPECT_EQ(position.inarrey[0][0][0][0], 8);
    EXPECT_EQ(position.inarrey[2][2][3][3], 0);  // line 700 + ... read as 0
    EXPECT_EQ(position.georead[4], 55.5);        // the previous file's value stays
}

TEST(PositionReading, MissingFileKeepsThePreviousRecord) {
    PositionData position;
    support::Rig rig;
    PositionFixture fx;
    fx.setAll(0, 11);
    rig.root.writePosition(0, 0, fx);
    rig.proc.ReadFile(0, position);
    try {
        rig.proc.ReadFile(5, position);
        FAIL();
    } catch (const KemdraError& e) {
        EXPECT_NE(std::string(e.what()).find("5.txt"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("does not exist"), std::string::npos) << e.what();
    }
    EXPECT_EQ(position.inarrey[1][1][1][0], 11);
}

}  // namespace
