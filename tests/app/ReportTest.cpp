/*
 * Checks how a report is composed and saved. Section callbacks sit in state reached through
 * Report's static calls, Compose turns a RunFacts and those callbacks into ordered JSON, and Write
 * stores the result in a file. The sections outlive a single test, so the fixture clears them on
 * teardown.
 */
#include "engine/app/Report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../data/TestAssets.h"

using namespace engine;
using Ordered = nlohmann::ordered_json;

namespace {

// Reads keys in iteration order, which for ordered_json is insertion order, so comparing the
// vectors checks layout as well as presence.
std::vector<std::string> Keys(const Ordered& j) {
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    return keys;
}

class ReportTest : public ::testing::Test {
protected:
    void TearDown() override { Report::ClearSections(); }
};

TEST_F(ReportTest, BasicsThenSectionsInTheOrderAdded) {
    Report::AddSection("roster", [](Ordered& o) { o = Ordered::array({"Ann", "Bob"}); });
    Report::AddSection("coins", [](Ordered& o) { o = 12; });
    Report::AddSection("roster",
                       [](Ordered& o) { o = Ordered::array({"Cid"}); });  // replaced in place
    RunFacts f;
    f.scene = "Level";
    f.frames = 3;
    Ordered r = Report::Compose(f);
    EXPECT_EQ(Keys(r), (std::vector<std::string>{"scene", "frames", "gameSeconds", "realSeconds",
                                                 "wallSeconds", "objects", "seed", "frameTime",
                                                 "runner", "roster", "coins"}));
    EXPECT_EQ(r["roster"], Ordered::array({"Cid"}));
    EXPECT_EQ(r["coins"], 12);
    EXPECT_EQ(r["scene"], "Level");

    Report::RemoveSection("coins");
    EXPECT_FALSE(Report::Compose(f).contains("coins"));
}

TEST_F(ReportTest, ASectionMayAddAnother) {
    // The callback registers a section while Compose is running the sections, and the new one must
    // show up in that same result.
    Report::AddSection("first", [](Ordered& o) {
        o = 1;
        Report::AddSection("second", [](Ordered& s) { s = 2; });
    });
    Ordered r = Report::Compose({});
    EXPECT_EQ(r["first"], 1);
    EXPECT_EQ(r["second"], 2);
}

TEST_F(ReportTest, WritesWholeFilesAndSurvivesBadText) {
    testing_assets::TestAssets dir;
    const std::string path = (dir.Root() / "r.json").string();
    // The byte 0xFF cannot occur in UTF-8. It must come back as U+FFFD, whose encoding is EF BF
    // BD.
    Report::AddSection("name", [](Ordered& o) { o = std::string("bad \xff byte"); });
    std::string error;
    ASSERT_TRUE(Report::Write(path, Report::Compose({}), &error)) << error;
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions off, a parse failure gives a discarded value, so the assertion can print the
    // text.
    auto back = Ordered::parse(text.str(), nullptr, false);
    ASSERT_FALSE(back.is_discarded()) << text.str();
    EXPECT_EQ(back["name"], "bad \xEF\xBF\xBD byte");

    EXPECT_FALSE(
        Report::Write((dir.Root() / "missing/r.json").string(), Report::Compose({}), &error));
    EXPECT_NE(error.find("cannot write the report"), std::string::npos) << error;
}

}  // namespace
