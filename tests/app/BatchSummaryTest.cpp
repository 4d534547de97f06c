// A batch's statistics: reports boil down to rows whatever they lack, a known set of rows gives
// known numbers, and shards' summaries merge into the summary of one batch.

#include "app/BatchSummary.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/Batch.h"

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using namespace app;

namespace {

// Wraps a match section in the smallest report the tests need. gameSeconds sits outside the
// section, so it can serve as the length when the match has no clock. Malformed JSON makes
// Json::parse throw, so a typo in a literal fails the test instead of reading as unknown.
Json Report(const std::string& matchJson, double gameSeconds = 30) {
    Json r = {{"scene", "Level"}, {"gameSeconds", gameSeconds}};
    r["match"] = Json::parse(matchJson);
    return r;
}

TEST(BatchRow, ReadsWhatTheReportHasAndLeavesTheRestUnknown) {
    // Today's report: a clock, coins, the roster with hit points, the level's analytics counts.
    const MatchRow today = RowFromReport(
        Report(R"({"clock": 41.5, "coins": 3, "levelReports": {"starts": 1, "finishes": 0,
                   "fails": 1},
                   "roster": [{"player": true, "hp": 0}, {"role": "opponent", "hp": 2},
                              {"role": "opponent", "hp": 0}]})"),
        7);
    EXPECT_EQ(today.seed, 7u);
    EXPECT_EQ(today.seconds, 41.5);
    // There is no outcome and no end screen here, so the loss has to come from the weaker signs:
    // one fail with no finish, and a player at 0 hp.
    EXPECT_EQ(today.won, false);
    EXPECT_EQ(today.coins, 3);
    // The player gets no slot: three roster entries give two slots, and the opponents, which name
    // no slot, are numbered in roster order.
    ASSERT_EQ(today.slots.size(), 2u);
    EXPECT_EQ(today.slots[0].died, false);
    EXPECT_EQ(today.slots[0].won, true) << "it outlived the player";
    EXPECT_EQ(today.slots[1].died, true);
    EXPECT_EQ(today.slots[1].won, false);
    // A figure the report lacks stays an empty optional rather than 0, so that it cannot pass for
    // a measured zero.
    EXPECT_FALSE(today.slots[0].kills);
    EXPECT_FALSE(today.hits);
    EXPECT_FALSE(today.moneyWon);

    // Richer reports: an outcome, totals, per-fighter kills and explicit slots.
    const MatchRow rich =
        RowFromReport(Report(R"({"outcome": "won", "ended": "last standing", "moneyWon": 120,
                   "totals": {"balls": 40, "hits": 9, "blocks": 3, "deaths": 3},
                   "roster": [{"role": "player", "kills": 3},
                              {"slot": 1, "kills": 0, "alive": false, "ai": "Chase"},
                              {"slot": 0, "kills": 1, "dead": true}]})"),
                      8);
    EXPECT_EQ(rich.won, true);
    EXPECT_EQ(rich.seconds, 30) << "no clock: the run's game seconds";
    EXPECT_EQ(rich.ended, "last standing");
    EXPECT_EQ(rich.hits, 9);
    EXPECT_EQ(rich.blocks, 3);
    EXPECT_EQ(rich.balls, 40);
    EXPECT_EQ(rich.moneyWon, 120);
    ASSERT_EQ(rich.slots.size(), 2u);
    // Explicit slot numbers win over roster order: slot 1 is listed first, yet the single kill
    // belongs to slot 0.
    EXPECT_EQ(rich.slots[0].kills, 1);
    EXPECT_EQ(rich.slots[1].ai, "Chase");
    EXPECT_EQ(rich.slots[1].won, false) << "the player won";

    // The end screen decides when the report has no outcome; shown but undecided, it does not.
    EXPECT_EQ(RowFromReport(Report(R"({"endScreen": {"shown": true, "victory": true},
                                       "levelReports": {"fails": 1}})"),
                            2)
                  .won,
              true);
    EXPECT_FALSE(RowFromReport(Report(R"({"endScreen": {"shown": true}})"), 2).won);
    // A victory flag on an end screen that was not shown must not be read as a loss.
    EXPECT_FALSE(
        RowFromReport(Report(R"({"endScreen": {"shown": false, "victory": false}})"), 2).won);

    // Nonsense where numbers belong, a match section that is no object, no report at all.
    for (const Json& odd :
         {Report(R"({"clock": "long", "coins": 1.5, "roster": {"a": 1}, "totals": 3,
                     "outcome": 1, "levelReports": []})"),
          Json{{"match", nullptr}}, Json::array(), Json("text")}) {
        const MatchRow r = RowFromReport(odd, 1);
        // Wrong types must end as unknown without an exception. The coins value 1.5 is a number
        // but no whole one, and it is dropped rather than cut to 1.
        EXPECT_FALSE(r.won) << odd.dump();
        EXPECT_FALSE(r.coins) << odd.dump();
        EXPECT_TRUE(r.slots.empty()) << odd.dump();
        EXPECT_FALSE(r.hits) << odd.dump();
    }
}

// The game's own fight record: the end's clock, each opponent by joining order (the player's
// fighter joins first), kills and deaths from the death list, totals from the counts.
TEST(BatchRow, ReadsTheFightRecordAndTheEndsClock) {
    // Fighter 0 is the player, so fighter n is slot n - 1. Killer 2 therefore credits slot 1 with
    // both deaths, and balls are the two kinds of throw together, 4 + 2 = 6.
    const MatchRow row = RowFromReport(Report(R"({"clock": 40.0, "coins": 5, "moneyWon": 5,
        "end": {"reached": true, "how": "player down", "atClock": 12.5},
        "endScreen": {"shown": true, "victory": false},
        "combat": {"fighters": 3, "thrownStraight": 4, "thrownAimed": 2, "hits": 3, "blocks": 1,
                   "deaths": [{"fighter": 1, "role": "opponent", "killer": 2},
                              {"fighter": 0, "role": "player", "killer": 2}]}})"),
                                       7);
    ASSERT_TRUE(row.seconds);
    // The match is as long as the end's clock says, 12.5, although the run went on to 40.
    EXPECT_DOUBLE_EQ(*row.seconds, 12.5);
    ASSERT_TRUE(row.won);
    EXPECT_FALSE(*row.won);
    ASSERT_EQ(row.slots.size(), 2u);
    // With a death list present, a fighter no death names as killer has a known 0 kills, not an
    // unknown count.
    EXPECT_EQ(row.slots[0].kills, 0);
    EXPECT_EQ(row.slots[0].died, true);
    EXPECT_EQ(row.slots[0].won, false);
    EXPECT_EQ(row.slots[1].kills, 2);
    EXPECT_EQ(row.slots[1].died, false);
    EXPECT_EQ(row.slots[1].won, true);  // it outlived the player
    EXPECT_EQ(row.balls, 6);
    EXPECT_EQ(row.hits, 3);
    EXPECT_EQ(row.blocks, 1);
    EXPECT_EQ(row.deaths, 2);
    EXPECT_EQ(row.coins, 5);
}

// The bots fight on once the player is down; what happens after the end decides nothing.
TEST(BatchRow, DeathsAfterTheEndAreNotTheMatchs) {
    // Death times are on the scale of atGameSeconds (15.0), not of atClock (12.0). The player's
    // own death at exactly 15.0 must still count, so the cut keeps times equal to the end.
    // Measured against 12.0 it would be lost, and slot 2 would have no kill.
    const MatchRow row = RowFromReport(Report(R"({"clock": 40.0,
        "end": {"reached": true, "how": "player down", "atClock": 12.0, "atGameSeconds": 15.0},
        "endScreen": {"shown": true, "victory": false},
        "combat": {"fighters": 4, "thrownStraight": 1, "thrownAimed": 0, "hits": 3, "blocks": 0,
                   "deaths": [{"time": 9.5, "fighter": 1, "role": "opponent", "killer": 2},
                              {"time": 15.0, "fighter": 0, "role": "player", "killer": 3},
                              {"time": 17.25, "fighter": 2, "role": "opponent", "killer": 3}]}})"),
                                       8);
    ASSERT_EQ(row.slots.size(), 3u);
    EXPECT_EQ(row.slots[0].died, true);
    EXPECT_EQ(row.slots[0].won, false);
    EXPECT_EQ(row.slots[1].kills, 1);
    EXPECT_EQ(row.slots[1].died, false) << "it fell after the match had ended";
    EXPECT_EQ(row.slots[1].won, true) << "it outlived the player";
    EXPECT_EQ(row.slots[2].kills, 1) << "the player, not the later kill";
    EXPECT_EQ(row.slots[2].won, true);
}

TEST(BatchStatistics, WilsonIntervalAndPercentiles) {
    double lo = 0, hi = 0;
    WilsonInterval(7, 10, lo, hi);  // a textbook case
    EXPECT_NEAR(lo, 0.3968, 1e-4);
    EXPECT_NEAR(hi, 0.8922, 1e-4);
    WilsonInterval(0, 5, lo, hi);
    // With no wins the lower bound must be exactly 0, and with all wins the upper one exactly 1,
    // so rounding may not push either past the range. The other bounds mirror each other: 0.4345
    // and 1 - 0.4345 = 0.5655.
    EXPECT_EQ(lo, 0.0);
    EXPECT_NEAR(hi, 0.4345, 1e-4);
    WilsonInterval(5, 5, lo, hi);
    EXPECT_NEAR(lo, 0.5655, 1e-4);
    EXPECT_EQ(hi, 1.0);

    const std::vector<double> v = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // These are nearest-rank percentiles, so the result is one of the values and not a mean of
    // neighbours: rank 5 of 10 gives 5, where interpolation would give 5.5. For 99 the rank 9.9
    // rounds up to 10, and 0 still takes the first value.
    EXPECT_EQ(Percentile(v, 50), 5);
    EXPECT_EQ(Percentile(v, 90), 9);
    EXPECT_EQ(Percentile(v, 99), 10);
    EXPECT_EQ(Percentile(v, 0), 1);
    EXPECT_EQ(Percentile({42}, 50), 42);
}

// Builds a played match. Balls, deaths and money are left unset on purpose, so the summary also
// meets figures that no row knows.
MatchRow Row(std::uint64_t seed, double seconds, std::optional<bool> won, int hits, int blocks,
             int coins, std::vector<SlotRow> slots = {}) {
    MatchRow r;
    r.seed = seed;
    r.seconds = seconds;
    r.won = won;
    r.hits = hits;
    r.blocks = blocks;
    r.coins = coins;
    r.slots = std::move(slots);
    return r;
}

SlotRow Slot(int kills, bool died, bool won) {
    SlotRow s;
    s.kills = kills;
    s.died = died;
    s.won = won;
    return s;
}

// Ten matches, one crashed, one of unknown outcome.
std::vector<MatchRow> KnownRows() {
    std::vector<MatchRow> rows;
    // Seeds 100 to 107 last 10 to 80 seconds, and the first six are won. Slot 0 dies in all eight
    // and kills in every second one. Slot 1 kills once in each and has its died and won flags set
    // in the last two. The totals checked later follow from this, so a change here changes them
    // too.
    for (int i = 0; i < 8; ++i)
        rows.push_back(Row(100 + i, 10.0 * (i + 1), i < 6, i, 1, 2,
                           {Slot(i % 2, true, false), Slot(1, i >= 6, i >= 6)}));
    // This match has a length and zero counts but neither outcome nor slots, so it counts in some
    // denominators and not in others.
    rows.push_back(Row(108, 90, std::nullopt, 0, 0, 0));
    // A crashed match has only its seed and the way it ended; it adds to no statistic but the
    // crash count, yet keeps its row.
    MatchRow crashed;
    crashed.seed = 109;
    crashed.crash = "signal 11";
    rows.push_back(crashed);
    return rows;
}

TEST(BatchStatistics, AKnownSetOfMatchesGivesKnownNumbers) {
    std::vector<MatchRow> rows = KnownRows();
    std::reverse(rows.begin(), rows.end());  // the order the processes finished in does not matter
    const Json s = Summarize(rows, 10);
    EXPECT_EQ(s["matches"]["requested"], 10);
    EXPECT_EQ(s["matches"]["played"], 9);
    EXPECT_EQ(s["matches"]["crashed"], 1);
    EXPECT_EQ(s["matches"]["firstSeed"], 100);
    EXPECT_EQ(s["matches"]["lastSeed"], 109);
    EXPECT_EQ(s["crashes"], Json::parse(R"([{"seed": 109, "how": "signal 11"}])"));

    EXPECT_EQ(s["player"]["wins"], 6);
    EXPECT_EQ(s["player"]["losses"], 2);
    EXPECT_EQ(s["player"]["unknown"], 1);
    // The rate is taken over decided matches: 6 / (6 + 2) = 0.75. Counting the unknown one as well
    // would give 6 / 9.
    EXPECT_DOUBLE_EQ(s["player"]["rate"].get<double>(), 0.75);
    double lo = 0, hi = 0;
    WilsonInterval(6, 8, lo, hi);
    EXPECT_NEAR(s["player"]["low95"].get<double>(), lo, 1e-6);
    EXPECT_NEAR(s["player"]["high95"].get<double>(), hi, 1e-6);

    // Lengths 10, 20, ..., 80 and 90.
    const Json& len = s["matchSeconds"];
    EXPECT_EQ(len["known"], 9);
    EXPECT_EQ(len["min"], 10);
    // Nine lengths are known: the median is rank 4.5 rounded up to 5, which is 50, and p90 is rank
    // 8.1 rounded up to 9, which is 90.
    EXPECT_EQ(len["p50"], 50);
    EXPECT_EQ(len["p90"], 90);
    EXPECT_EQ(len["max"], 90);
    EXPECT_DOUBLE_EQ(len["mean"].get<double>(), 50);
    EXPECT_EQ(len["histogram"]["binSeconds"], 5);
    const auto counts = len["histogram"]["counts"].get<std::vector<int>>();
    // Bins are 5 seconds wide and start at 0, so 90 falls at index 90 / 5 = 18, which takes 19
    // bins. A length on an edge belongs to the bin that starts there.
    ASSERT_EQ(counts.size(), 19u);
    int sum = 0;
    for (int c : counts) sum += c;
    EXPECT_EQ(sum, 9);
    EXPECT_EQ(counts[2], 1) << "10 s falls in [10, 15)";
    EXPECT_EQ(counts[18], 1) << "90 s is the last bin";

    ASSERT_EQ(s["slots"].size(), 2u);
    // Only the eight matches that list slots count here, so slot 1's win rate below is 2 / 8, not
    // 2 / 9.
    EXPECT_EQ(s["slots"][0]["matches"], 8);
    EXPECT_EQ(s["slots"][0]["kills"], 4);
    EXPECT_EQ(s["slots"][0]["deaths"], 8);
    EXPECT_EQ(s["slots"][0]["wins"], 0);
    EXPECT_EQ(s["slots"][1]["kills"], 8);
    EXPECT_EQ(s["slots"][1]["deaths"], 2);
    EXPECT_DOUBLE_EQ(s["slots"][1]["win"]["rate"].get<double>(), 0.25);

    // hits 0+1+...+7 = 28, blocks 8 (the unknown-outcome match has 0 of each but still counts).
    EXPECT_EQ(s["combat"]["hits"]["total"], 28);
    EXPECT_EQ(s["combat"]["blocks"]["total"], 8);
    EXPECT_EQ(s["combat"]["hits"]["known"], 9);
    // The share of blocks is taken of hits and blocks together, 8 / (28 + 8).
    EXPECT_NEAR(s["combat"]["blockShare"].get<double>(), 8.0 / 36.0, 1e-6);
    EXPECT_EQ(s["combat"]["balls"]["known"], 0);
    // No row knows its balls, so the average is null; a 0 would claim that none were thrown.
    EXPECT_TRUE(s["combat"]["balls"]["perMatch"].is_null());
    EXPECT_EQ(s["coins"]["total"], 16);
    EXPECT_NEAR(s["coins"]["perMatch"].get<double>(), 16.0 / 9.0, 1e-6);
    // The rows keep the crashed match too and are sorted by seed, whatever order they came in. A
    // merge needs them to compute the summary anew.
    EXPECT_EQ(s["rows"].size(), 10u);
    EXPECT_EQ(s["rows"][0]["seed"], 100);

    // The picture names what it shows.
    const std::string svg = SummarySvg(s);
    EXPECT_EQ(svg.rfind("<svg ", 0), 0u);
    EXPECT_NE(svg.find("9 matches played, 1 crashed"), std::string::npos);
    EXPECT_NE(svg.find("player win rate: 75.0%"), std::string::npos);
    EXPECT_NE(svg.find("slot 1"), std::string::npos);
    EXPECT_NE(svg.find("</svg>"), std::string::npos);
}

// The widest labels of the picture end inside it. Glyph widths of DejaVu Sans (the picture's
// font) are at most 0.64 em for digits and the per-cent sign's 0.95 em.
TEST(BatchStatistics, ThePicturesWidestRateLabelsFitInsideIt) {
    std::vector<MatchRow> rows;
    for (int i = 0; i < 4; ++i) rows.push_back(Row(i, 30, true, 1, 1, 1, {Slot(0, true, true)}));
    const std::string svg = SummarySvg(Summarize(rows, 4));
    // The first width in the text has to be that of the svg element itself. The 7 skips past the
    // attribute's name and opening quote, and stod stops at the closing one.
    const double width = std::stod(svg.substr(svg.find("width=\"") + 7));
    int labels = 0;
    for (std::size_t at = svg.find(">100.0%</text>"); at != std::string::npos;
         at = svg.find(">100.0%</text>", at + 1)) {
        // Steps back from the label to the start of its own text element, so that x and font-size
        // are read from that element and not from an earlier one.
        const std::size_t open = svg.rfind("<text ", at);
        const double x = std::stod(svg.substr(svg.find("x=\"", open) + 3));
        const double size = std::stod(svg.substr(svg.find("font-size=\"", open) + 11));
        // The label has four digits, a point counted as wide as a digit, and the per-cent sign. At
        // size 10 that is 10 * (3.2 + 0.95) = 41.5 to the right of x, which holds for text that
        // starts at x.
        EXPECT_LE(x + size * (5 * 0.64 + 0.95), width) << svg.substr(open, at - open);
        ++labels;
    }
    // Without this count the test would pass if the label's format changed and the loop found
    // nothing.
    EXPECT_EQ(labels, 2) << "the player's and the slot's";
}

TEST(BatchStatistics, NothingKnownGivesNullsNotNonsense) {
    MatchRow bare;
    bare.seed = 5;
    const Json s = Summarize({bare}, 1);
    EXPECT_TRUE(s["player"]["rate"].is_null());
    EXPECT_EQ(s["player"]["unknown"], 1);
    EXPECT_EQ(s["matchSeconds"]["known"], 0);
    // Percentiles of no lengths are left out altogether, while rates and shares are present as
    // null, so a reader has to check known first.
    EXPECT_FALSE(s["matchSeconds"].contains("p50"));
    EXPECT_TRUE(s["combat"]["blockShare"].is_null());
    EXPECT_NE(SummarySvg(s).find("no match lengths known"), std::string::npos);
    const Json empty = Summarize({}, 0);
    EXPECT_EQ(empty["matches"]["played"], 0);
    EXPECT_TRUE(empty["matches"]["firstSeed"].is_null());
}

// Gives each test a fresh directory in which shards are written as a batch would leave them, one
// subdirectory with a summary.json each.
class BatchMerge : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "ballarena-merge-XXXXXX").string();
        // mkdtemp replaces the X's in place and returns the same buffer, so the pattern must be a
        // writable string.
        dir = mkdtemp(pattern.data());
    }
    void TearDown() override {
        // The error code overload keeps a failed removal from throwing out of the teardown.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    void WriteShard(const std::string& name, const std::vector<MatchRow>& rows) {
        fs::create_directories(dir / name);
        // The requested count is the shard's own size, so that the shards' counts add up to the
        // whole batch's. The temporary stream closes at the end of the statement, so the file is
        // complete before a merge reads it.
        std::ofstream(dir / name / "summary.json") << Summarize(rows, rows.size()).dump(2);
    }
    static std::string Read(const fs::path& p) {
        std::ifstream in(p);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(BatchMerge, TwoShardsMergeIntoTheSummaryOfOneBatch) {
    const std::vector<MatchRow> all = KnownRows();
    // Shards that interleave, so the merge must sort.
    std::vector<MatchRow> a, b;
    // Every third row, from the first on, goes to b: seeds 100, 103, 106 and the crashed 109. The
    // other six go to a, so neither shard is a plain range.
    for (std::size_t i = 0; i < all.size(); ++i) (i % 3 ? a : b).push_back(all[i]);
    WriteShard("a", a);
    WriteShard("b", b);
    ASSERT_EQ(MergeBatches((dir / "merged").string(), {(dir / "b").string(), (dir / "a").string()}),
              0);
    const Json merged = Json::parse(Read(dir / "merged" / "summary.json"));
    const Json one = Summarize(all, all.size());
    // Comparing the text also covers number formatting, such as 10 against 10.0, which comparing
    // the JSON values would let through.
    EXPECT_EQ(merged.dump(2), one.dump(2));
    EXPECT_EQ(Read(dir / "merged" / "summary.svg"), SummarySvg(one));

    // Merging again what was merged, with nothing else, changes nothing.
    ASSERT_EQ(MergeBatches((dir / "again").string(), {(dir / "merged").string()}), 0);
    EXPECT_EQ(Read(dir / "again" / "summary.json"), Read(dir / "merged" / "summary.json"));
}

TEST_F(BatchMerge, OverlappingOrMissingShardsAreRefused) {
    const std::vector<MatchRow> all = KnownRows();
    WriteShard("a", {all[0], all[1]});
    // Seed 101 is in both shards; merging them would count that match twice.
    WriteShard("b", {all[1], all[2]});
    fs::create_directories(dir / "empty");
    EXPECT_EQ(MergeBatches((dir / "m1").string(), {(dir / "a").string(), (dir / "b").string()}), 1);
    EXPECT_EQ(MergeBatches((dir / "m2").string(), {(dir / "a").string(), (dir / "empty").string()}),
              1);
    // An empty list of shards is an error too, not an empty summary.
    EXPECT_EQ(MergeBatches((dir / "m3").string(), {}), 1);
    // A refused merge must leave no summary behind that could be taken for a result.
    EXPECT_FALSE(fs::exists(dir / "m1" / "summary.json"));
    EXPECT_FALSE(fs::exists(dir / "m2" / "summary.json"));
}

}  // namespace
