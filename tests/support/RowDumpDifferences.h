#pragma once

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace tavrel::testing {

// The rows one sorted dump has and the other lacks, marked "-" and "+"; empty when they are equal.
inline std::string rowDumpDifferences(const std::vector<std::string> &expected, const std::vector<std::string> &found)
{
    std::vector<std::string> lost;
    std::vector<std::string> extra;
    std::set_difference(expected.begin(), expected.end(), found.begin(), found.end(), std::back_inserter(lost));
    std::set_difference(found.begin(), found.end(), expected.begin(), expected.end(), std::back_inserter(extra));
    std::string text;
    for (const auto &row : lost)
        text += "- " + row + "\n";
    for (const auto &row : extra)
        text += "+ " + row + "\n";
    return text;
}

} // namespace tavrel::testing
