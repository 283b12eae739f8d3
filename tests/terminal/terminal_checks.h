// What the terminal front end's tests check in a tmux pane.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "terminal/tmux_session.h"

#define SKIP_WITHOUT_TMUX()                           \
    if (!laama::testing::tmux_available()) {          \
        GTEST_SKIP() << "tmux is not installed here"; \
    }

namespace laama::testing {

// `stty -a` shows line mode, echo, signals and CR to NL on again.
inline void expect_sane_modes(const std::string& stty_output)
{
    std::istringstream words(stty_output);
    std::set<std::string> modes;
    for (std::string word; words >> word;) {
        modes.insert(word);
    }
    for (const char* mode : {"icanon", "echo", "isig", "icrnl", "ixon", "iexten", "opost"}) {
        EXPECT_TRUE(modes.count(mode)) << mode << " is off:\n" << stty_output;
    }
}

inline const std::string first_question = "hAlUaTk0 t1eTäÄ m1tEn kAnNu pErUstEtAaN?";

}  // namespace laama::testing
