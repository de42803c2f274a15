#include "records/sha256.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <random>
#include <string>
#include <vector>

namespace {

// Whichever way the blocks are worked through, the digest is the toolkit's:
// every length around the block and padding edges, added whole and in pieces.
TEST(Sha256, IsTheToolkitsDigestForEveryLengthAndEverySplit) {
    std::mt19937 rng(20270104);
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 200; ++n) lengths.push_back(n);
    for (std::size_t n : {1000u, 4095u, 4096u, 65536u, 1000003u}) lengths.push_back(n);
    for (const std::size_t n : lengths) {
        std::string bytes(n, '\0');
        for (char& c : bytes) c = char(rng());
        const QByteArray expected =
            QCryptographicHash::hash(QByteArrayView(bytes.data(), qsizetype(n)),
                                     QCryptographicHash::Sha256)
                .toHex();
        Sha256 whole;
        whole.add(bytes.data(), n);
        ASSERT_EQ(whole.hex(), expected) << n << " bytes whole";
        Sha256 pieces;
        for (std::size_t at = 0; at < n;) {
            const std::size_t take = std::min<std::size_t>(n - at, rng() % 150);
            pieces.add(bytes.data() + at, take);
            at += take;
        }
        ASSERT_EQ(pieces.hex(), expected) << n << " bytes in pieces";
    }
    // The known digest of "abc", whichever way it was worked out.
    Sha256 abc;
    abc.add("abc", 3);
    EXPECT_EQ(abc.hex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    RecordProperty("quick", Sha256::quick() ? "yes" : "no");
}

}  // namespace
