/*
 * Runs a set of seeded matches as child processes of one executable and gathers their reports into
 * summary files, or merges the summaries of earlier runs. RunBatch keeps up to a fixed number of
 * children going, reaps them in whatever order they finish and turns each into one MatchRow,
 * crashed or not. Summarize then makes a single JSON value of the rows, which WriteSummary stores
 * as text and as a picture. MergeBatches takes its rows from stored summaries and joins the same
 * path at Summarize.
 */
#include "app/Batch.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "app/BatchSummary.h"

extern char** environ;

namespace app {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Writes to a sibling name first and renames it over the target, so a reader finds either the old
// file or the whole new one. For summary.json the sibling is summary.json.tmp; being in the same
// directory, it can be renamed without copying.
bool WriteWhole(const fs::path& path, const std::string& text, std::string* error) {
    const fs::path temp = path.string() + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        // Flushing before the test makes a failed write, such as on a full disk, show in the
        // stream state. The inner scope then closes the file before the rename.
        out.flush();
        if (!out) {
            if (error) *error = "cannot write " + temp.string();
            return false;
        }
    }
    std::error_code ec;
    fs::rename(temp, path, ec);
    if (ec) {
        if (error)
            *error = "cannot move " + temp.string() + " to " + path.string() + ": " + ec.message();
        return false;
    }
    return true;
}

// A file that can't be opened gives an empty string, just like an empty file. Both callers treat
// empty text as a failure: RunBatch through the parse, MergeBatches by testing for it.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Duration(double seconds) {
    // Written as a negation so that NaN is caught too. The upper bound keeps the cast and the
    // buffer within range.
    if (!(seconds >= 0) || seconds > 1e7) return "?";
    // Rounds to whole seconds before choosing the unit, so 59.6 becomes 60 and prints as 1m00s.
    // Likewise 3725 prints as 1h02m.
    const long s = static_cast<long>(seconds + 0.5);
    char buf[32];
    if (s >= 3600)
        std::snprintf(buf, sizeof buf, "%ldh%02ldm", s / 3600, s / 60 % 60);
    else if (s >= 60)
        std::snprintf(buf, sizeof buf, "%ldm%02lds", s / 60, s % 60);
    else
        std::snprintf(buf, sizeof buf, "%lds", s);
    return buf;
}

double LoadAverage() {
    double load[1] = {-1};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

// The terminal line while it runs: redrawn in place on a terminal, a line per tenth elsewhere.
class Progress {
public:
    explicit Progress(std::uint64_t total) : total_(total), tty_(isatty(STDERR_FILENO)) {
        start_ = std::chrono::steady_clock::now();
    }
    void Update(std::uint64_t done, std::uint64_t crashed, bool last = false) {
        const auto now = std::chrono::steady_clock::now();
        const double elapsed = std::chrono::duration<double>(now - start_).count();
        if (!tty_ && done == shownDone_) return;  // the last tenth was just printed
        if (!last) {
            if (tty_ && now - shown_ < std::chrono::milliseconds(100)) return;
            // With 50 matches the tenth stays 0 through match 4 and becomes 1 at match 5. The
            // initial value of tenth_ equals no real tenth, so the first update prints. The max
            // avoids dividing by zero in an empty batch.
            if (!tty_ && done * 10 / std::max<std::uint64_t>(total_, 1) == tenth_) return;
        }
        shownDone_ = done;
        shown_ = now;
        tenth_ = done * 10 / std::max<std::uint64_t>(total_, 1);
        const double rate = elapsed > 0 ? static_cast<double>(done) / elapsed : 0;
        char buf[200];
        // The strings made in the arguments live until the end of this statement, which is what
        // keeps their c_str() pointers valid during the call.
        std::snprintf(buf, sizeof buf, "batch: %llu/%llu matches, %.1f matches/s, %s left%s",
                      static_cast<unsigned long long>(done),
                      static_cast<unsigned long long>(total_), rate,
                      rate > 0 ? Duration(static_cast<double>(total_ - done) / rate).c_str() : "?",
                      crashed ? (", " + std::to_string(crashed) + " crashed").c_str() : "");
        if (tty_)
            std::cerr << "\r\033[K" << buf << (last ? "\n" : "") << std::flush;
        else
            std::cerr << buf << "\n" << std::flush;
    }

private:
    std::uint64_t total_;
    bool tty_;
    std::chrono::steady_clock::time_point start_, shown_{};
    std::uint64_t tenth_ = ~0ull;
    std::uint64_t shownDone_ = ~0ull;
};

int Fail(const std::string& message) {
    std::cerr << "ballarena: " << message << "\n";
    return 1;
}

// The picture is tried only after the JSON was written, so error holds the first failure.
bool WriteSummary(const fs::path& out, const Json& summary, std::string* error) {
    return WriteWhole(out / "summary.json", summary.dump(2) + "\n", error) &&
           WriteWhole(out / "summary.svg", SummarySvg(summary), error);
}

}  // namespace

int RunBatch(const BatchOptions& o, const std::string& self) {
    const fs::path out = o.out;
    std::error_code ec;
    for (const char* sub : {"reports", "logs", "data"}) {
        // An existing directory is no error here, so the check goes by ec and not by the return
        // value.
        fs::create_directories(out / sub, ec);
        if (ec) return Fail("--out: cannot make " + (out / sub).string() + ": " + ec.message());
    }
    // hardware_concurrency may return 0 when the count is unknown; at least one job is needed or
    // the loop below would never start a match.
    const unsigned jobs = o.jobs ? o.jobs : std::max(1u, std::thread::hardware_concurrency());
    // Nothing inherited may keep a finished match's output open.
    std::fflush(nullptr);

    struct Running {
        std::uint64_t seed;
        fs::path log;
    };
    // The matches now in progress, by process id; its size is what the job limit is checked
    // against.
    std::map<pid_t, Running> running;
    std::vector<MatchRow> rows;
    rows.reserve(o.count);
    std::uint64_t next = 0, done = 0, crashed = 0;
    Progress progress(o.count);
    const auto started = std::chrono::steady_clock::now();

    auto launch = [&](std::uint64_t seed) -> bool {
        const std::string name = std::to_string(seed);
        const fs::path report = out / "reports" / (name + ".json");
        const fs::path data = out / "data" / name;
        const fs::path log = out / "logs" / (name + ".log");
        // Removes a report left by an earlier batch in the same directory. Otherwise a match that
        // exits 0 without writing one would be counted with old results.
        fs::remove(report, ec);
        std::vector<std::string> args = {self,       "--headless",    "--seed",     name,
                                         "--report", report.string(), "--data-dir", data.string()};
        args.insert(args.end(), o.matchArgs.begin(), o.matchArgs.end());
        std::vector<char*> argv;
        // The pointers refer into the strings of args, so args must be complete first and stay
        // unchanged until posix_spawn returns. The list has to end with a null pointer.
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, log.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Must come after stdout is opened, since the actions run in order; both streams then
        // share one file and one write position.
        posix_spawn_file_actions_adddup2(&fa, STDOUT_FILENO, STDERR_FILENO);
        pid_t pid = 0;
        const int rc = posix_spawn(&pid, self.c_str(), &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        if (rc != 0) return false;
        running[pid] = {seed, log};
        return true;
    };

    while (done < o.count) {
        // A match that can't be started counts as done and crashed at once and takes up no job
        // slot, so this loop moves straight on to the next seed.
        while (next < o.count && running.size() < jobs) {
            const std::uint64_t seed = o.firstSeed + next++;
            if (!launch(seed)) {
                MatchRow r;
                r.seed = seed;
                r.crash = "could not start";
                rows.push_back(r);
                ++done, ++crashed;
            }
        }
        // Reached when the last starts all failed: with no child left, waitpid would report an
        // error and the batch would end without a summary.
        if (running.empty()) continue;
        int ws = 0;
        const pid_t pid = waitpid(-1, &ws, 0);
        if (pid < 0) {
            if (errno == EINTR) continue;
            return Fail("batch: waiting for the matches failed");
        }
        auto it = running.find(pid);
        // A child this batch did not start, perhaps inherited across an exec, is reaped and
        // otherwise ignored.
        if (it == running.end()) continue;
        const Running run = it->second;
        running.erase(it);
        ++done;
        const std::string name = std::to_string(run.seed);
        std::string crash;
        if (WIFSIGNALED(ws))
            crash = "signal " + std::to_string(WTERMSIG(ws));
        else if (!WIFEXITED(ws) || WEXITSTATUS(ws) != 0)
            crash = "exit " + std::to_string(WIFEXITED(ws) ? WEXITSTATUS(ws) : -1);
        MatchRow row;
        const fs::path report = out / "reports" / (name + ".json");
        if (crash.empty()) {
            // Parsing without exceptions yields a discarded value for bad or empty text. That
            // isn't an object, so it ends up as "no report" below.
            Json j = Json::parse(ReadFile(report), nullptr, false);
            if (j.is_object())
                row = RowFromReport(j, run.seed);
            else
                crash = "no report";
        }
        // Set after the report is read because RowFromReport replaces the whole row and a crashed
        // match never gets that far.
        row.seed = run.seed;
        row.crash = crash;
        if (!crash.empty()) {
            ++crashed;
        } else {
            fs::remove(run.log, ec);
            fs::remove_all(out / "data" / name, ec);  // each match starts from a fresh store
        }
        rows.push_back(std::move(row));
        progress.Update(done, crashed);
    }
    progress.Update(done, crashed, true);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    std::string error;
    // Rows are in finishing order here; Summarize sorts its own copy by seed.
    const Json summary = Summarize(rows, o.count);
    if (!WriteSummary(out, summary, &error)) return Fail("--out: " + error);
    Json t = {{"matches", o.count},
              {"jobs", jobs},
              {"wallSeconds", wall},
              {"matchesPerSecond", wall > 0 ? static_cast<double>(o.count) / wall : 0.0},
              {"loadAverageAtEnd", LoadAverage()},
              {"cores", std::thread::hardware_concurrency()}};
    if (!WriteWhole(out / "throughput.json", t.dump(2) + "\n", &error))
        return Fail("--out: " + error);
    fs::remove(out / "data", ec);  // empty unless a match crashed
    char line[200];
    std::snprintf(line, sizeof line,
                  "batch: %llu matches in %.1f s (%.2f matches/s, %u jobs, load %.1f); %llu "
                  "crashed; summary in %s\n",
                  static_cast<unsigned long long>(o.count), wall,
                  wall > 0 ? static_cast<double>(o.count) / wall : 0.0, jobs, LoadAverage(),
                  static_cast<unsigned long long>(crashed), (out / "summary.json").c_str());
    std::cout << line;
    // The first few on the terminal; summary.json lists them all.
    std::size_t listed = 0;
    for (const Json& c : summary["crashes"])
        if (++listed <= 10)
            std::cout << "batch: seed " << c["seed"].get<std::uint64_t>() << " crashed ("
                      << c["how"].get<std::string>() << "), its output in "
                      << (out / "logs" / (std::to_string(c["seed"].get<std::uint64_t>()) + ".log"))
                             .string()
                      << "\n";
    if (listed > 10)
        std::cout << "batch: and " << listed - 10 << " more crashed, listed in "
                  << (out / "summary.json").string() << "\n";
    return crashed ? 1 : 0;
}

// Reads and checks every shard before writing, so a bad or overlapping shard leaves the output
// directory untouched.
int MergeBatches(const std::string& outDir, const std::vector<std::string>& dirs) {
    if (dirs.empty()) return Fail("--merge OUT DIR...: no shard directories given");
    std::vector<MatchRow> rows;
    // Maps each seed to the directory it came from, which lets the error name both places. Naming
    // one directory twice is caught the same way.
    std::map<std::uint64_t, std::string> seen;
    for (const std::string& d : dirs) {
        const fs::path file = fs::path(d) / "summary.json";
        const std::string text = ReadFile(file);
        if (text.empty()) return Fail("--merge: " + file.string() + ": cannot read it");
        const Json j = Json::parse(text, nullptr, false);
        std::string why;
        std::vector<MatchRow> shard;
        if (j.is_discarded() || !RowsFromSummary(j, shard, &why))
            return Fail("--merge: " + file.string() + ": " +
                        (j.is_discarded() ? std::string("not JSON") : why));
        for (MatchRow& r : shard) {
            if (auto [it, fresh] = seen.emplace(r.seed, d); !fresh)
                return Fail("--merge: seed " + std::to_string(r.seed) + " is in both " +
                            it->second + " and " + d);
            rows.push_back(std::move(r));
        }
    }
    std::error_code ec;
    fs::create_directories(outDir, ec);
    if (ec) return Fail("--merge: cannot make " + outDir + ": " + ec.message());
    // Taken before the rows are moved away. It stands in for the requested count, as a finished
    // batch stores one row per requested match, including those that crashed.
    const std::uint64_t n = rows.size();
    std::string error;
    if (!WriteSummary(outDir, Summarize(std::move(rows), n), &error))
        return Fail("--merge: " + error);
    std::cout << "merge: " << n << " matches from " << dirs.size() << " shards into "
              << (fs::path(outDir) / "summary.json").string() << "\n";
    return 0;
}

}  // namespace app
