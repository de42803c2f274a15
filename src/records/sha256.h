#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <array>
#include <cstddef>
#include <cstdint>

// SHA-256, as the archive's records name their files by it. On a processor with
// the SHA instructions the blocks are worked through by them, some ten times
// faster than the toolkit's own (a merge's track of tens of thousands of
// positions is megabytes long); elsewhere the toolkit's hash does the work. The
// digest is the same either way.
class Sha256 {
  public:
    Sha256();
    void add(const void* data, std::size_t size);
    // The digest of everything added, in hex; nothing may be added after.
    QByteArray hex();

    // Whether the SHA instructions do the work here.
    static bool quick();

  private:
    bool quick_;
    QCryptographicHash slow_{QCryptographicHash::Sha256};
    std::array<std::uint32_t, 8> state_;
    std::array<std::uint8_t, 64> block_{};
    std::size_t inBlock_ = 0;
    std::uint64_t total_ = 0;
};
