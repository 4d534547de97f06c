/*
 * Checks TextResources::Load against real files under a temporary asset root. Each test makes its
 * own TestAssets first, because that sets the root which both the writes and the loads go through.
 * Together the tests fix two promises: a good name gives the file's bytes unchanged, and a failed
 * load returns false, leaves the output string as it was and logs exactly one error.
 */
#include "engine/data/TextResources.h"

#include <gtest/gtest.h>

#include <string>

#include "TestAssets.h"
#include "engine/core/Log.h"

using namespace engine;
using testing_assets::TestAssets;

namespace {

TEST(TextResources, ReadsBytesUnchanged) {
    TestAssets assets;
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"names", "Вася\nПетя\nКатя\n"},         {"crlf", "one\r\ntwo\r\n"},
        {"no_newline", "last line without end"}, {"empty", ""},
        {"nul", std::string("a\0b", 3)},         {"bom", "\xEF\xBB\xBFwith a byte-order mark"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        assets.Write(std::string("text/") + c.name + ".txt", c.bytes);
        // Not empty at the start, so the "empty" case shows that Load clears old content rather
        // than appending to it or skipping it.
        std::string out = "stale";
        EXPECT_TRUE(TextResources::Load(c.name, out));
        EXPECT_EQ(out, c.bytes);
    }
}

TEST(TextResources, RefusesNamesThatAreNotPlainFileNames) {
    TestAssets assets;
    assets.Write("text/secret.txt", "s");
    // A real file for "../scenes/x" to reach, so that refusal cannot come from the file being
    // absent.
    assets.Write("scenes/x.txt", "outside text/");
    LogCapture log;
    for (const char* bad :
         {"", "../scenes/x", "sub/secret", "/etc/passwd", "..", ".", ".secret", "a\\b", "a..b"}) {
        SCOPED_TRACE(bad);
        log.Clear();
        std::string out = "kept";
        EXPECT_FALSE(TextResources::Load(bad, out));
        EXPECT_EQ(out, "kept");
        ASSERT_EQ(log.Errors().size(), 1u);
        EXPECT_NE(log.Errors()[0].find("not a text name"), std::string::npos) << log.Errors()[0];
    }
}

TEST(TextResources, MissingFileIsAnError) {
    TestAssets assets;
    LogCapture log;
    std::string out = "kept";
    EXPECT_FALSE(TextResources::Load("absent", out));
    EXPECT_EQ(out, "kept");
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_NE(log.Errors()[0].find((assets.Root() / "text/absent.txt").string()),
              std::string::npos);
}

}  // namespace
