// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/script.hpp"

#include <gtest/gtest.h>

namespace vantle::sim {
namespace {

// Runs parse_script on script text and compares the steps it returns or, for malformed text,
// checks that it returns nothing and fills in the error. Blanks around a number or word are
// dropped, while those after "raw:" belong to the text, where a backslash keeps a comma from
// ending the step.
TEST(ParseScript, ReadsEveryKindOfStep) {
    const struct {
        const char* form;
        std::vector<Step> steps;
    } cases[] = {
        {"0,0,1,-1,ack",
         {Step::request(0), Step::request(0), Step::request(1), Step::request(-1), Step::ack()}},
        {" 70000 , can ", {Step::request(70000), Step::can()}},
        {"raw:send 3\\nack", {Step::raw("send 3\nack")}},
        {"raw@7:send7,ack", {Step::raw_request("send7", 7), Step::ack()}},
        {"raw: a\\, b\\\\\\x00\\r\\t", {Step::raw(std::string(" a, b\\\0\r\t", 9))}},
        {"raw:", {Step::raw("")}},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto steps = parse_script(c.form, error);
        ASSERT_TRUE(steps) << c.form << ": " << error;
        EXPECT_EQ(*steps, c.steps) << c.form;
    }
}

TEST(ParseScript, RefusesWhatIsNoStep) {
    // The last form is too large for 64 bits, whereas 70000 above, past 16 bits, is accepted.
    for (const char* form : {"", "0,,1", "1x", "+1", "ack now", "raw", "raw@:x", "raw@z:x",
                             "raw:\\q", "raw:\\x4", "raw:end\\", "99999999999999999999"}) {
        std::string error;
        EXPECT_FALSE(parse_script(form, error)) << form;
        EXPECT_FALSE(error.empty()) << form;
    }
}

} // namespace
} // namespace vantle::sim
