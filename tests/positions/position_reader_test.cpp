#include <gtest/gtest.h>

#include <cstring>

#include "fs/kemdra_error.h"
#include "positions/position_file.h"
#include "records/number_format.h"
#include "test_support.h"

namespace {

using support::PositionFixture;

// Stops at count or at the end of the list, whichever comes first. A count below the list's size
// is how the cases below cut a file short.
std::string joinLines(const std::vector<std::string>& lines, size_t count,
                      const char* end = "\r\n") {
    std::string s;
    for (size_t i = 0; i < count && i < lines.size(); ++i) s += lines[i] + end;
    return s;
}

struct ReaderCase {
    const char* description;
    // Takes the lines by value, so a case can change or extend its own copy.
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

// Each integer line of a position file, whichever way it is read (the file
// read whole, or its lines found first; a line's digits taken eight at a time,
// or one by one), holds what the general reader of an integer makes of it, or
// is refused as that reader refuses it (and as too long beyond 1024 characters).
TEST(PositionReading, EveryIntegerLineReadsAsTheGeneralReaderReadsIt) {
    const std::string longBlank = std::string(1020, ' ');
    const std::vector<std::string> texts = {
        "0", "7", "42", "999", "1234", "54321", "654321", "7654321", "87654321",
        "987654321", "1987654321", "2147483647", "2147483648", "9999999999", "00000000042",
        "0000000", "10000000", "-1", "+5", "-2147483648", "-2147483649", " 12", "12 ",
        "\t12\t", "1 2", "12a", "a12", "", "4.5", "1e3", "0x10", longBlank + "1234",
        longBlank + "12345", std::string("1\0" "2", 3), "88888888" + std::string(1100, '8')};
    const std::vector<const char*> ends = {"\r\n", "\n", "\r"};
    support::WorkRoot root;
    const QString path = root.path() + "/In/7/0.txt";
    for (const std::string& text : texts)
        for (const char* end : ends)
            for (const size_t at : {size_t(0), size_t(400), size_t(791)}) {
                SCOPED_TRACE(testing::Message() << "\"" << text.substr(0, 20) << "\" on line "
                                                << at + 1 << ", ends " << std::strlen(end));
                std::int32_t expected = 0;
                const bool reads = text.size() <= 1024 && NumberFormat::parseInt(text, expected);
                PositionFixture fx;
                fx.setAll(6, 123);
                std::vector<std::string> lines = fx.lines();
                lines[at] = text;
                root.writeFile("In/7/0.txt", joinLines(lines, 799, end));

                ChannelRecords careful{}, quick{};
                NavValues carefulNav{}, quickNav{};
                std::string storage;
                bool carefulRead = true;
                try {
                    const std::string_view read = positionfile::read(path, storage, 1);
                    positionfile::parse(path, read, careful, carefulNav);
                } catch (const KemdraError&) {
                    carefulRead = false;
                }
                std::string_view quickText;
                const bool quickRead = positionfile::quickLoad(path, storage, quickText, quick, quickNav);
                EXPECT_EQ(carefulRead, reads);
                EXPECT_EQ(quickRead, reads);
                if (!reads) continue;
                for (const ChannelRecords* r : {&careful, &quick}) {
                    const std::int32_t* values = &(*r)[0][0][0][0];
                    for (size_t k = 0; k < 792; ++k)
                        ASSERT_EQ(values[k], k == at ? expected : k % 22 == 6 ? 123 : 0) << k;
                }
                EXPECT_EQ(std::memcmp(carefulNav, quickNav, sizeof carefulNav), 0);
            }
}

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
