#include <gtest/gtest.h>

#include "terminal/terminal_requests.h"

namespace laama {
namespace {

TEST(TerminalRequests, GrowingNamesBothSizesKeepingWhatIsEnough)
{
    const TerminalSize needed{25, 80};
    const struct {
        TerminalSize current;
        const char* request;
    } cases[] = {
        {{24, 80}, "\x1b[8;25;80t"},
        {{25, 79}, "\x1b[8;25;80t"},
        {{24, 70}, "\x1b[8;25;80t"},
        {{10, 200}, "\x1b[8;25;200t"},
        {{60, 40}, "\x1b[8;60;80t"},
        {{25, 80}, ""},
        {{50, 132}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(grow_request(c.current, needed), c.request) << c.current.columns << "x" << c.current.rows;
    }
}

TEST(TerminalRequests, RestoringNamesBothDimensions)
{
    EXPECT_EQ(resize_request({24, 80}), "\x1b[8;24;80t");
    EXPECT_EQ(resize_request({30, 100}), "\x1b[8;30;100t");
}

TEST(TerminalRequests, TheTitleIsSavedSetAndPutBack)
{
    EXPECT_EQ(push_title_request("laama"), "\x1b[22;0t\x1b]0;laama\x07");
    EXPECT_EQ(pop_title_request(), "\x1b[23;0t");
}

}  // namespace
}  // namespace laama
