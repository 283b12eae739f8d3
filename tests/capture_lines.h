// The lines of a capture file, which must consist of CR LF lines only.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace laama::testing {

inline std::vector<std::string> capture_lines(const std::string& bytes)
{
    std::vector<std::string> lines;
    std::size_t begin = 0;
    while (begin < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", begin);
        if (end == std::string::npos) {
            ADD_FAILURE() << "capture ends without a line end";
            break;
        }
        lines.push_back(bytes.substr(begin, end - begin));
        EXPECT_EQ(lines.back().find_first_of("\r\n"), std::string::npos) << "bare CR or LF in " << lines.back();
        begin = end + 2;
    }
    return lines;
}

}  // namespace laama::testing
