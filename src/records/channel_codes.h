#pragma once

#include <array>

// The 36 channel codes "pgc" (pulse setting, gain setting, channel) in index
// order n = 12p + 4g + c, which is also their order as text.
inline constexpr std::array<const char*, 36> Namearr = {
    "000", "001", "002", "003", "010", "011", "012", "013", "020", "021", "022", "023",
    "100", "101", "102", "103", "110", "111", "112", "113", "120", "121", "122", "123",
    "200", "201", "202", "203", "210", "211", "212", "213", "220", "221", "222", "223"};

inline constexpr int channelIndex(int p, int g, int c) {
    return 12 * p + 4 * g + c;
}
