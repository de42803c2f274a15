#include "records/text_cursor.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Runs of every length up to the longest, between texts appended whole that
// are short, a piece long and longer than a piece: the pieces handed on are
// the text in order, none of them empty, and each of about a piece but for
// those a text appended whole cut short or made longer.
TEST(PieceWriter, HandsOnTheWholeTextInOrderInPiecesOfAboutAPiece) {
    constexpr std::size_t kLongestRun = 700;
    std::mt19937 random(11);
    std::string expected;
    std::vector<std::string> pieces;
    const std::function<void(std::string_view)> put = [&](std::string_view piece) {
        pieces.emplace_back(piece);
    };
    PieceWriter out(kLongestRun, put);
    const std::size_t wholeLengths[] = {3, PieceWriter::kPiece, 3 * PieceWriter::kPiece + 5};
    for (int k = 0; k < 5000; ++k) {
        if (k % 997 == 0) {
            const std::string text(wholeLengths[std::size_t(k / 997) % 3], char('a' + k % 26));
            out.append(text);
            expected += text;
            continue;
        }
        const std::int64_t value = std::int64_t(random()) - (std::int64_t(1) << 31);
        const std::string run(random() % (kLongestRun - 40), char('A' + k % 26));
        TextCursor c = out.cursor();
        c.put(std::string_view(run));
        c.put(',');
        c.integer(value);
        c.put("|\n");
        out.done(c);
        expected += run + ',' + std::to_string(value) + "|\n";
    }
    out.flush();
    out.flush();  // nothing more to hand on

    std::string whole;
    for (const std::string& piece : pieces) {
        EXPECT_FALSE(piece.empty());
        // A text appended whole that is longer than the room is handed on as it is.
        if (piece.size() != wholeLengths[2])
            EXPECT_LE(piece.size(), PieceWriter::kPiece + kLongestRun);
        whole += piece;
    }
    EXPECT_EQ(whole.size(), expected.size());
    EXPECT_TRUE(whole == expected);
    // Not a piece a run: about one a piece, and one more for each text
    // appended whole.
    EXPECT_LE(pieces.size(), expected.size() / PieceWriter::kPiece + 2 * 6 + 1);
}

}  // namespace
