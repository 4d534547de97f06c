// The real `ballarena --batch`: short matches in parallel processes, their reports and summary,
// two shards merged into the same summary as one batch, and matches that fail listed by seed.

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/app/BinaryRun.h"

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using binaryrun::ReadFile;
using binaryrun::Run;

namespace {

class BatchRun : public binaryrun::BinaryTest {
protected:
    BatchRun() : BinaryTest("ballarena-batch") {}
};

TEST_F(BatchRun, ShardsMergeIntoOneBatch) {
    const std::string match = " --seconds 1.5 --jobs 3";
    const Run whole = Ballarena("whole", "--batch 4 --seed 11 --out whole" + match);
    ASSERT_EQ(whole.status, 0) << whole.err;
    EXPECT_NE(whole.out.find("batch: 4 matches in "), std::string::npos) << whole.out;
    EXPECT_NE(whole.err.find("batch: 4/4 matches, "), std::string::npos) << whole.err;
    for (int seed = 11; seed < 15; ++seed) {
        const Json r =
            Json::parse(ReadFile(dir / "whole/reports" / (std::to_string(seed) + ".json")));
        EXPECT_EQ(r["seed"], seed);
        EXPECT_EQ(r["runner"], "headless");
        EXPECT_TRUE(r.contains("autopilot"));
    }
    const Json summary = Json::parse(ReadFile(dir / "whole/summary.json"));
    EXPECT_EQ(summary["matches"]["played"], 4);
    EXPECT_EQ(summary["matchSeconds"]["known"], 4);
    EXPECT_EQ(ReadFile(dir / "whole/summary.svg").rfind("<svg ", 0), 0u);
    const Json t = Json::parse(ReadFile(dir / "whole/throughput.json"));
    EXPECT_GT(t["matchesPerSecond"].get<double>(), 0);
    EXPECT_EQ(t["jobs"], 3);
    EXPECT_FALSE(fs::exists(dir / "whole/data")) << "each match's store is gone with it";

    ASSERT_EQ(Ballarena("a", "--seeds 11:1 --out a" + match).status, 0);
    ASSERT_EQ(Ballarena("b", "--seeds 12:3 --out b" + match).status, 0);
    const Run merge = Ballarena("merge", "--merge merged a b");
    ASSERT_EQ(merge.status, 0) << merge.err;
    EXPECT_EQ(ReadFile(dir / "merged/summary.json"), ReadFile(dir / "whole/summary.json"));
    EXPECT_EQ(ReadFile(dir / "merged/summary.svg"), ReadFile(dir / "whole/summary.svg"));

    const Run overlap = Ballarena("overlap", "--merge m2 a whole");
    EXPECT_EQ(overlap.status, 1);
    EXPECT_NE(overlap.err.find("seed 11 is in both"), std::string::npos) << overlap.err;
}

TEST_F(BatchRun, AMatchStopsSoonAfterItHasEnded) {
    // Seed 120 of the default level ends early (the player's fighter falls within 10 game
    // seconds); the bots would fight on until the limit.
    const Run r = Ballarena("ends", "--batch 1 --seed 120 --jobs 1 --seconds 60 --out ends");
    ASSERT_EQ(r.status, 0) << r.err;
    const Json report = Json::parse(ReadFile(dir / "ends/reports/120.json"));
    const Json& end = report["match"]["end"];
    ASSERT_EQ(end["reached"], true) << "seed 120 no longer ends early: pick another\n" << end;
    // Three seconds for the last coins to count, then the match stops.
    EXPECT_NEAR(report["realSeconds"].get<double>(), end["atGameSeconds"].get<double>() + 3.0,
                1.0 / 30);
    EXPECT_LT(report["realSeconds"].get<double>(), 60);
}

TEST_F(BatchRun, FailedMatchesAreListedWithTheirSeedsAndTheBatchGoesOn) {
    // A scene that is not there: every match exits 2 at start.
    const Run r = Ballarena("bad", "--batch 3 --seed 5 --jobs 2 --scene NoSuchScene --out bad");
    EXPECT_EQ(r.status, 1);
    const Json s = Json::parse(ReadFile(dir / "bad/summary.json"));
    EXPECT_EQ(s["matches"]["crashed"], 3);
    EXPECT_EQ(s["crashes"], Json::parse(R"([{"seed": 5, "how": "exit 2"}, {"seed": 6, "how":
        "exit 2"}, {"seed": 7, "how": "exit 2"}])"));
    EXPECT_NE(r.out.find("batch: seed 6 crashed (exit 2), its output in"), std::string::npos)
        << r.out;
    EXPECT_NE(ReadFile(dir / "bad/logs/6.log").find("NoSuchScene"), std::string::npos);

    const Run usage = Ballarena("usage", "--batch 2 --report x.json");
    EXPECT_EQ(usage.status, 2);
    const Run seeds = Ballarena("seeds", "--seeds 5");
    EXPECT_EQ(seeds.status, 2);
    EXPECT_NE(seeds.err.find("is not FIRST:COUNT"), std::string::npos) << seeds.err;
}

}  // namespace
