/*
 * Checks engine::KeyValueStore against real SQLite files: what it stores, how it opens damaged,
 * locked or read-only files, and whether saves outlive a killed process. Tests built on the
 * fixture get a fresh temporary directory, open the store there, then judge it from outside
 * through the raw file bytes, a second SQLite connection or a second process. A store is closed by
 * leaving its scope or by reset(), and several tests depend on that moment, because closing the
 * last connection folds the write-ahead log into the main file. LogCapture has to exist before the
 * call whose error lines are counted. Child processes report back through their exit status or a
 * pipe.
 */
#include "engine/store/KeyValueStore.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/Log.h"

// POSIX leaves this declaration to the program. SeenByASecondProcess copies the list to build its
// child's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// The second process of the cross-process test is this binary, run with a filter; it finds the
// directory here.
constexpr const char* kChildDirVar = "BALLARENA_STORE_CHILD_DIR";

// A file that cannot be opened reads as an empty string, the same as an empty file. Tests that
// compare a copied log therefore first assert that the copy is not empty.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces whatever the file held. The parent directory has to exist already, since the stream
// does not create it and a failed open is not reported here.
void WriteFile(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A raw SQLite connection, to play the other process holding a lock.
struct RawDb {
    sqlite3* db = nullptr;
    explicit RawDb(const std::string& path) {
        // EXPECT rather than ASSERT, because the fatal form returns from the function and gtest
        // does not allow that in a constructor.
        EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    }
    // Closing rolls back a transaction that is still open. It fails while a prepared statement is
    // alive, so statements made on db must be finalized first.
    ~RawDb() { sqlite3_close(db); }
    // Runs several statements separated by semicolons, stops at the first failure and returns its
    // result code, so one SQLITE_OK covers a whole "BEGIN ...; INSERT ..." string.
    int Exec(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
};

class KeyValueStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::path(::testing::TempDir()) / "kvstore-XXXXXX").string();
        // mkdtemp writes the final name over the XXXXXX in place, which is why pattern is a
        // mutable string and is copied to dir_ afterwards. A fatal failure in SetUp keeps the test
        // body from running.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        // The error_code overload keeps a failed cleanup from throwing out of TearDown.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // Repeats the file name the store picks inside its directory; SetGetHasAndReplace checks it
    // against Path(). The tests that plant or inspect files rely on the two agreeing.
    std::string StorePath() const { return (dir_ / "store.sqlite3").string(); }

    fs::path dir_;
};

TEST_F(KeyValueStoreTest, SetGetHasAndReplace) {
    auto store = engine::KeyValueStore::Open(dir_.string());
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->Path(), StorePath());
    EXPECT_FALSE(store->HasKey("Save"));
    EXPECT_EQ(store->GetString("Save"), "");
    EXPECT_EQ(store->GetString("Save", "fallback"), "fallback");

    EXPECT_TRUE(store->SetString("Save", "first"));
    EXPECT_TRUE(store->HasKey("Save"));
    EXPECT_EQ(store->GetString("Save", "fallback"), "first");
    EXPECT_TRUE(store->SetString("Save", "second"));
    EXPECT_EQ(store->GetString("Save"), "second");
    EXPECT_FALSE(store->HasKey("save"));  // keys are case-sensitive
}

TEST_F(KeyValueStoreTest, FileUsesTheWriteAheadLog) {
    // The journal mode is stored in the file, so another connection sees it; synchronous=FULL is
    // per connection and pinned only by the code.
    auto store = engine::KeyValueStore::Open(dir_.string());
    ASSERT_NE(store, nullptr);
    RawDb other(StorePath());
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(other.db, "PRAGMA journal_mode", -1, &stmt, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "wal");
    // The text returned by sqlite3_column_text belongs to the statement, so the comparison comes
    // before this call. The call itself must come before other is destroyed, or the connection
    // would not close.
    sqlite3_finalize(stmt);
}

TEST_F(KeyValueStoreTest, KeysAndValuesAreStoredVerbatimAcrossReopen) {
    struct Case {
        std::string key;
        std::string value;
    };
    // The strings with an embedded NUL give their length, since a plain literal would end at the
    // NUL: "nul\0key" is 3 + 1 + 3 = 7 bytes and "nul\0value" is 3 + 1 + 5 = 9. The rest cover SQL
    // quoting, LIKE wildcards, an empty key, an empty value, bytes that are not valid UTF-8 and a
    // value of 1 MiB.
    const std::vector<Case> cases = {
        {"it's", "a 'quoted' \"value\""},
        {"'); DROP TABLE kv; --", "x'); DELETE FROM kv; --"},
        {"%", "_"},
        {"\"", "\\"},
        {"Save", R"({"lvl":3,"name":"Ann","money":120})"},
        {"empty", ""},
        {"", "empty key"},
        {std::string("nul\0key", 7), std::string("nul\0value", 9)},
        {"Имя", "Аня ∞"},
        {"bytes", "\xff\xfe\x80"},
        {"long", std::string(1 << 20, 'v')},
    };
    {
        auto store = engine::KeyValueStore::Open(dir_.string());
        ASSERT_NE(store, nullptr);
        for (const Case& c : cases) EXPECT_TRUE(store->SetString(c.key, c.value)) << c.key;
        // A default string_view has a null data pointer as well as zero length. It must still be
        // stored as a present, empty value, which the read after reopening tells apart from
        // "missing".
        EXPECT_TRUE(store->SetString("viewless", std::string_view()));
    }
    auto store = engine::KeyValueStore::Open(dir_.string());
    ASSERT_NE(store, nullptr);
    for (const Case& c : cases) {
        EXPECT_TRUE(store->HasKey(c.key)) << c.key;
        // The fallback differs from all the stored values, so an absent key cannot pass for the
        // stored empty string.
        EXPECT_EQ(store->GetString(c.key, "missing"), c.value) << c.key;
    }
    EXPECT_EQ(store->GetString("viewless", "missing"), "");
    // Neither a pattern nor a prefix matches: "nul" is not "nul\0key", "_" is not "%".
    EXPECT_FALSE(store->HasKey("nul"));
    EXPECT_FALSE(store->HasKey("_"));
    EXPECT_FALSE(store->HasKey("it"));
}

TEST_F(KeyValueStoreTest, CreatesTheDataDirectory) {
    // None of the three levels exists yet, so Open has to create the parents too.
    const fs::path nested = dir_ / "a" / "b" / "ballarena";
    auto store = engine::KeyValueStore::Open(nested.string());
    ASSERT_NE(store, nullptr);
    EXPECT_TRUE(store->SetString("k", "v"));
    EXPECT_TRUE(fs::is_regular_file(nested / "store.sqlite3"));
}

TEST_F(KeyValueStoreTest, UnusableDataDirectoryIsReportedNotThrown) {
    // A regular file stands where a parent directory would be needed, so creating "sub" fails for
    // any user, root included.
    WriteFile(dir_ / "file", "not a directory");
    engine::LogCapture log;
    auto store = engine::KeyValueStore::Open((dir_ / "file" / "sub").string());
    EXPECT_EQ(store, nullptr);
    // Fatal, because the next line indexes the first error.
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_TRUE(Contains(log.Errors()[0], (dir_ / "file" / "sub").string())) << log.Errors()[0];
}

// Run only as the child of SeenByASecondProcess.
TEST(KeyValueStoreChild, ReadsAndWritesTheParentsStore) {
    const char* dir = std::getenv(kChildDirVar);
    // In an ordinary run of the whole binary the variable is unset and the test skips itself.
    if (!dir) GTEST_SKIP() << "runs only as the second process of SeenByASecondProcess";
    auto store = engine::KeyValueStore::Open(dir);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->GetString("fromParent"), "written by the parent");
    EXPECT_TRUE(store->SetString("fromChild", "written by the child"));
}

TEST_F(KeyValueStoreTest, SeenByASecondProcess) {
    auto store = engine::KeyValueStore::Open(dir_.string());
    ASSERT_NE(store, nullptr);
    ASSERT_TRUE(store->SetString("fromParent", "written by the parent"));

    // The parent keeps its connection open: the child's write must reach it all the same.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back(std::string(kChildDirVar) + "=" + dir_.string());
    // Pointers are taken only after env is complete: a later push_back could reallocate the vector
    // and leave them dangling. The array must end with a null pointer.
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string exe = fs::read_symlink("/proc/self/exe").string();
    // Held in a std::string, like name, because argv takes pointers to mutable characters.
    std::string filter = "--gtest_filter=KeyValueStoreChild.ReadsAndWritesTheParentsStore";
    std::string name = exe;
    char* argv[] = {name.data(), filter.data(), nullptr};
    pid_t pid = 0;
    // Returns an error number directly instead of -1 with errno. The child starts as a new program
    // image, so the parent's open SQLite connection is not carried into it as a bare fork would
    // do.
    ASSERT_EQ(posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    // A skipped test also exits with 0, so this alone does not prove that the child wrote. The
    // read of "fromChild" below does.
    ASSERT_EQ(WEXITSTATUS(status), 0);

    EXPECT_EQ(store->GetString("fromChild"), "written by the child");
    // Drops the connection so that the following reads come from what is on disk.
    store.reset();
    auto reopened = engine::KeyValueStore::Open(dir_.string());
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->GetString("fromChild"), "written by the child");
    EXPECT_EQ(reopened->GetString("fromParent"), "written by the parent");
}

// A real store file with enough rows to span many pages.
std::string MakeValidStoreBytes(const fs::path& dir) {
    {
        // The inner scope closes the store before the file is read. While it is open, recent rows
        // may sit in the write-ahead log and be absent from the main file.
        auto store = engine::KeyValueStore::Open(dir.string());
        EXPECT_NE(store, nullptr);
        // 200 values of 200 bytes make 40000 bytes of data, about ten pages of 4096. Each row
        // repeats one letter: key0 holds 'a', key27 holds 'b'.
        for (int i = 0; i < 200; ++i) {
            store->SetString("key" + std::to_string(i),
                             std::string(200, static_cast<char>('a' + i % 26)));
        }
    }
    return ReadFile(dir / "store.sqlite3");
}

TEST_F(KeyValueStoreTest, CorruptFileIsMovedAsideOnceAndAFreshStoreUsed) {
    const std::string valid = MakeValidStoreBytes(dir_ / "source");
    // The damage below is placed at fixed offsets up to 4096 + 1000 = 5096, so a smaller file
    // would leave some cases undamaged.
    ASSERT_GT(valid.size(), 8192u);
    std::string garbage(8192, '\0');
    // A fixed pattern keeps the case repeatable. It starts 7, 138, 18 and so does not begin with
    // the SQLite signature.
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>((i * 131 + 7) % 251);
    // The first 4096 bytes stay intact, so the header looks valid and the damage shows only when
    // later pages are read.
    std::string wrongBody = valid;
    for (size_t i = 4096; i < wrongBody.size(); ++i) wrongBody[i] = '\x5a';

    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"garbage bytes", garbage},
        {"text file", "this is not a database\n"},
        {"header only", valid.substr(0, 100)},
        {"truncated to half", valid.substr(0, valid.size() / 2)},
        {"truncated mid-page", valid.substr(0, 4096 + 1000)},
        {"pages overwritten", wrongBody},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path dir = dir_ / "case";
        // Starting from an empty directory keeps number 1 free in each case; otherwise the second
        // case would be moved to ".corrupt-2".
        fs::remove_all(dir);
        fs::create_directories(dir);
        WriteFile(dir / "store.sqlite3", c.bytes);
        const std::string original = (dir / "store.sqlite3").string();
        const std::string moved = original + ".corrupt-1";

        engine::LogCapture log;
        auto store = engine::KeyValueStore::Open(dir.string());
        ASSERT_NE(store, nullptr);
        ASSERT_EQ(log.Errors().size(), 1u);
        EXPECT_TRUE(Contains(log.Errors()[0], original)) << log.Errors()[0];
        EXPECT_TRUE(Contains(log.Errors()[0], moved)) << log.Errors()[0];
        // The damaged save must be kept byte for byte, so that it can still be repaired by hand.
        EXPECT_EQ(ReadFile(moved), c.bytes);

        EXPECT_FALSE(store->HasKey("key1"));
        EXPECT_TRUE(store->SetString("after", "works"));
        store.reset();
        // Forgets the first start's error, so the check below proves that opening the fresh store
        // again reports nothing.
        log.Clear();
        auto again = engine::KeyValueStore::Open(dir.string());
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->GetString("after"), "works");
        EXPECT_TRUE(log.Errors().empty());
        EXPECT_FALSE(fs::exists(original + ".corrupt-2"));
    }
}

TEST_F(KeyValueStoreTest, EarlierCorruptCopiesAreNeverOverwritten) {
    const std::string original = StorePath();
    WriteFile(original + ".corrupt-1", "first damaged save");
    // A log without its main file still uses up its number. With 1 taken by a file and 2 by this
    // log, the third save has to go to ".corrupt-3", and no ".corrupt-2" may appear beside a log
    // it does not belong to.
    WriteFile(original + ".corrupt-2-wal", "log of the second");
    WriteFile(original, "third damaged save");

    engine::LogCapture log;
    auto store = engine::KeyValueStore::Open(dir_.string());
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(ReadFile(original + ".corrupt-1"), "first damaged save");
    EXPECT_EQ(ReadFile(original + ".corrupt-2-wal"), "log of the second");
    EXPECT_FALSE(fs::exists(original + ".corrupt-2"));
    EXPECT_EQ(ReadFile(original + ".corrupt-3"), "third damaged save");
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_TRUE(Contains(log.Errors()[0], original + ".corrupt-3")) << log.Errors()[0];
}

TEST_F(KeyValueStoreTest, WriteAheadLogOfACorruptFileIsMovedWithIt) {
    // A main file that was overwritten, beside the log of its last writes: the log is part of
    // the damaged save and is kept with it (left in place, SQLite discards it).
    const fs::path source = dir_ / "source";
    MakeValidStoreBytes(source);
    std::string wal;
    {
        auto store = engine::KeyValueStore::Open(source.string());
        ASSERT_NE(store, nullptr);
        ASSERT_TRUE(store->SetString("key150", "changed"));
        wal = ReadFile(source / "store.sqlite3-wal");  // copied while the connection is open
    }
    // Without this, a failed copy would make the later comparison of two empty strings pass.
    ASSERT_FALSE(wal.empty());
    WriteFile(StorePath(), std::string(8192, '\x5a'));
    WriteFile(StorePath() + "-wal", wal);

    engine::LogCapture log;
    auto store = engine::KeyValueStore::Open(dir_.string());
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(ReadFile(StorePath() + ".corrupt-1-wal"), wal);
    EXPECT_FALSE(store->HasKey("key150"));
    EXPECT_TRUE(store->SetString("new", "value"));
    store.reset();
    auto again = engine::KeyValueStore::Open(dir_.string());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetString("new"), "value");
    // Still the one error from the first start: the reopen found a healthy store and added none.
    EXPECT_EQ(log.Errors().size(), 1u);
}

TEST_F(KeyValueStoreTest, LockedStoreIsNotMistakenForACorruptOne) {
    {
        auto store = engine::KeyValueStore::Open(dir_.string());
        ASSERT_NE(store, nullptr);
        ASSERT_TRUE(store->SetString("Save", "progress"));
    }
    // Another process holding an exclusive lock on a rollback-journal database blocks even
    // readers: the store cannot be opened, and the file must be left where it is.
    RawDb other(StorePath());
    // Leaving WAL mode needs the database to itself, which is why the store above was closed
    // first.
    ASSERT_EQ(other.Exec("PRAGMA journal_mode=DELETE"), SQLITE_OK);
    ASSERT_EQ(other.Exec("BEGIN EXCLUSIVE; INSERT INTO kv VALUES ('other', 'x')"), SQLITE_OK);

    {
        engine::LogCapture log;
        auto store = engine::KeyValueStore::Open(dir_.string());
        EXPECT_EQ(store, nullptr);
        ASSERT_EQ(log.Errors().size(), 1u);
        EXPECT_TRUE(Contains(log.Errors()[0], "cannot open")) << log.Errors()[0];
    }
    // A busy file is healthy. Moving it aside would take the player's progress away from the
    // process that is using it.
    EXPECT_FALSE(fs::exists(StorePath() + ".corrupt-1"));

    // Releases the lock and discards the 'other' row, after which the same file opens with its
    // content intact.
    ASSERT_EQ(other.Exec("ROLLBACK"), SQLITE_OK);
    auto store = engine::KeyValueStore::Open(dir_.string());
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->GetString("Save"), "progress");
}

TEST_F(KeyValueStoreTest, FailedWriteIsLoggedAndReported) {
    auto store = engine::KeyValueStore::Open(dir_.string());
    ASSERT_NE(store, nullptr);
    ASSERT_TRUE(store->SetString("Save", "old"));

    RawDb other(StorePath());
    // IMMEDIATE takes the write lock at once. In WAL mode this blocks other writers but not
    // readers, so the store's SetString fails while its connection stays usable.
    ASSERT_EQ(other.Exec("BEGIN IMMEDIATE; INSERT INTO kv VALUES ('other', 'x')"), SQLITE_OK);
    {
        engine::LogCapture log;
        EXPECT_FALSE(store->SetString("Save", "secret new value"));
        ASSERT_EQ(log.Errors().size(), 1u);
        EXPECT_TRUE(Contains(log.Errors()[0], "'Save'")) << log.Errors()[0];
        EXPECT_TRUE(Contains(log.Errors()[0], StorePath())) << log.Errors()[0];
        // The error names the key and the file but must not leak the value being saved.
        EXPECT_FALSE(Contains(log.Errors()[0], "secret")) << log.Errors()[0];
    }
    ASSERT_EQ(other.Exec("ROLLBACK"), SQLITE_OK);
    EXPECT_EQ(store->GetString("Save"), "old");
    EXPECT_TRUE(store->SetString("Save", "new"));
    EXPECT_EQ(store->GetString("Save"), "new");
}

TEST_F(KeyValueStoreTest, InMemoryStoreLeavesNoFile) {
    auto store = engine::KeyValueStore::OpenInMemory();
    ASSERT_NE(store, nullptr);
    EXPECT_TRUE(store->SetString("k", "v"));
    EXPECT_EQ(store->GetString("k"), "v");
    EXPECT_TRUE(fs::is_empty(dir_));
}

// Restores an environment variable at scope exit.
class EnvVar {
public:
    // Keeps the pointer, not a copy, so name must outlive the object; the callers pass literals.
    explicit EnvVar(const char* name) : name_(name) {
        const char* v = std::getenv(name);
        had_ = v != nullptr;
        // Copied because a later setenv or unsetenv may invalidate the pointer that getenv
        // returned.
        if (had_) old_ = v;
    }
    ~EnvVar() {
        if (had_) {
            setenv(name_, old_.c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    // Null unsets the variable while "" sets it to an empty value. The cases below need both.
    void Set(const char* value) {
        if (value) {
            setenv(name_, value, 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    const char* name_;
    // Tells a variable that was unset from one that was empty, so the destructor restores the
    // right state.
    bool had_ = false;
    std::string old_;
};

TEST(KeyValueStoreDataDir, FollowsXdgThenHome) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* expected;
    };
    // XDG_DATA_HOME wins when it is an absolute path, and a trailing slash is not doubled. Unset,
    // empty or relative values fall through to HOME plus ".local/share". With neither usable the
    // result is the empty string.
    const Case cases[] = {
        {"/data/xdg", "/home/ann", "/data/xdg/ballarena"},
        {"/data/xdg/", "/home/ann", "/data/xdg/ballarena"},
        {nullptr, "/home/ann", "/home/ann/.local/share/ballarena"},
        {"", "/home/ann", "/home/ann/.local/share/ballarena"},
        {"relative/dir", "/home/ann", "/home/ann/.local/share/ballarena"},
        {"/data/xdg", nullptr, "/data/xdg/ballarena"},
        {nullptr, nullptr, ""},
        {nullptr, "", ""},
    };
    EnvVar xdg("XDG_DATA_HOME");
    EnvVar home("HOME");
    for (const Case& c : cases) {
        xdg.Set(c.xdg);
        home.Set(c.home);
        EXPECT_EQ(engine::KeyValueStore::DefaultDataDir(), c.expected)
            << (c.xdg ? c.xdg : "(unset)") << " / " << (c.home ? c.home : "(unset)");
    }
}

}  // namespace

TEST_F(KeyValueStoreTest, ACrashBetweenTheTwoRenamesOfTheMoveAsideLosesNoRecord) {
    // A damaged main file beside a log that holds the only copy of a record.
    const fs::path source = dir_ / "source";
    MakeValidStoreBytes(source);
    std::string wal, mainBeforeCheckpoint;
    {
        auto store = engine::KeyValueStore::Open(source.string());
        ASSERT_NE(store, nullptr);
        ASSERT_TRUE(store->SetString("only-in-the-log", "precious"));
        // Copied while the connection is open: closing it checkpoints the log into the file.
        wal = ReadFile(source / "store.sqlite3-wal");
        // Taken at the same moment as the log, before the checkpoint, so the two copies form a
        // matching pair for the repair at the end.
        mainBeforeCheckpoint = ReadFile(source / "store.sqlite3");
    }
    ASSERT_FALSE(wal.empty());
    WriteFile(StorePath(), std::string(8192, '\x5a'));
    WriteFile(StorePath() + "-wal", wal);

    // The first start dies between the renames.
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // Set after the fork, so the hook exists only in the child's memory and the parent's own
        // Open below runs normally. _exit skips destructors and exit handlers, which leaves the
        // files as a crash would.
        engine::KeyValueStore::moveAsideStepForTests = [] { _exit(42); };
        auto store = engine::KeyValueStore::Open(dir_.string());
        _exit(1);  // never reached when the hook runs
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // 42 proves that the hook ran in the middle of the move; 1 would mean that Open returned
    // without reaching it.
    ASSERT_EQ(WEXITSTATUS(status), 42);
    // The log left first, so nothing of it lies beside the store for a fresh one to consume.
    EXPECT_FALSE(fs::exists(StorePath() + "-wal"));
    EXPECT_EQ(ReadFile(StorePath() + ".corrupt-1-wal"), wal);

    // The next start finishes the job: the damaged file goes aside too, the log is untouched.
    engine::LogCapture log;
    auto store = engine::KeyValueStore::Open(dir_.string());
    ASSERT_NE(store, nullptr);
    EXPECT_FALSE(store->HasKey("only-in-the-log"));
    EXPECT_EQ(ReadFile(StorePath() + ".corrupt-1-wal"), wal);
    // Number 1 is already used by the log that the first start moved, so the main file gets 2 and
    // the two halves end up under different numbers.
    EXPECT_EQ(ReadFile(StorePath() + ".corrupt-2"), std::string(8192, '\x5a'));
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_TRUE(Contains(log.Errors()[0], ".corrupt-2")) << log.Errors()[0];

    // And the record is still there for whoever repairs the pair: the good main file with the
    // kept log reads it.
    const fs::path repair = dir_ / "repair";
    fs::create_directories(repair);
    WriteFile(repair / "store.sqlite3", mainBeforeCheckpoint);
    WriteFile(repair / "store.sqlite3-wal", ReadFile(StorePath() + ".corrupt-1-wal"));
    auto repaired = engine::KeyValueStore::Open(repair.string());
    ASSERT_NE(repaired, nullptr);
    EXPECT_EQ(repaired->GetString("only-in-the-log"), "precious");
}

namespace {

// Runs `body` in a child process that may not write `dir`'s files: as root (where permission
// bits do not bind) the child drops to the nobody user first. The child's exit status is what
// body returns.
int RunWithoutWriteAccess(const fs::path& dir, int (*body)(const std::string& dir)) {
    // Without write permission on the directory, files cannot be created or renamed in it, which
    // also rules out new log files and moving the store aside.
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                             fs::perms::group_exec | fs::perms::others_read |
                             fs::perms::others_exec);
    for (const auto& entry : fs::directory_iterator(dir))
        fs::permissions(entry.path(),
                        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const pid_t child = fork();
    if (child == 0) {
        // The group goes first: once the user is no longer root, the process may not change its
        // group. 99 stays clear of the codes the body returns.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(99);
        _exit(body(dir.string()));
    }
    int status = 0;
    waitpid(child, &status, 0);
    // Gives the owner full access back, so the parent can open the store for writing and TearDown
    // can delete the directory.
    fs::permissions(dir, fs::perms::owner_all);
    for (const auto& entry : fs::directory_iterator(dir))
        fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::owner_write);
    // 100 stands for a child that was ended by a signal and so has no exit status.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

}  // namespace

TEST_F(KeyValueStoreTest, AStoreThatCannotBeWrittenIsReadAndSaysOnceThatNothingWillBeSaved) {
    {
        auto store = engine::KeyValueStore::Open(dir_.string());
        ASSERT_NE(store, nullptr);
        ASSERT_TRUE(store->SetString("Save", R"({"lvl":4})"));
    }
    // The nobody user must be able to reach the directory.
    for (fs::path p = dir_.parent_path(); p != p.root_path(); p = p.parent_path()) {
        // Without root the child keeps the same user, who can already reach the directory, so the
        // check is needed only for root.
        if (geteuid() != 0) break;
        struct stat st{};
        if (stat(p.c_str(), &st) == 0 && (st.st_mode & S_IXOTH) == 0) GTEST_SKIP() << p;
    }
    // The lambda captures nothing because it has to convert to a plain function pointer; the
    // directory arrives as its argument. It runs in the child, where a gtest failure would not
    // reach the parent, so each check returns its own code instead.
    const int status = RunWithoutWriteAccess(dir_, [](const std::string& dir) {
        engine::LogCapture log;
        auto store = engine::KeyValueStore::Open(dir);
        if (!store) return 10;
        if (!store->ReadOnly()) return 11;
        if (store->GetString("Save") != R"({"lvl":4})") return 12;
        if (store->SetString("Save", "later") || store->SetString("Other", "x")) return 13;
        // Two writes were refused above, yet one line is expected in total: the warning comes
        // once, not per save.
        if (log.Errors().size() != 1) return 14;
        if (!Contains(log.Errors()[0], "progress will not be saved")) return 15;
        if (!Contains(log.Errors()[0], "cannot be written")) return 16;
        return 0;
    });
    EXPECT_EQ(status, 0) << "10 no store, 11 not read-only, 12 progress not read, 13 a write "
                            "succeeded, 14-16 not one clear error line";
    // Nothing moved aside, nothing changed.
    EXPECT_FALSE(fs::exists(StorePath() + ".corrupt-1"));
    auto store = engine::KeyValueStore::Open(dir_.string());
    ASSERT_NE(store, nullptr);
    EXPECT_FALSE(store->ReadOnly());
    EXPECT_EQ(store->GetString("Save"), R"({"lvl":4})");
}

TEST_F(KeyValueStoreTest, EveryAcknowledgedSaveSurvivesSigkillAtAnyMoment) {
    // A child saves in a loop and reports each save after SetString returned; it is killed at a
    // random moment, and the reopened store must hold the last reported save (or the one after
    // it, written but not yet reported), whole.
    constexpr int kRounds = 300;
    // A fixed seed repeats the same sequence of delays, though where each kill lands still depends
    // on scheduling.
    std::srand(12345);
    // A value long enough to span pages, so that a torn write would show.
    auto valueOf = [](int n) { return std::to_string(n) + ":" + std::string(3000, 'a' + n % 26); };
    // Highest save number found so far. It carries over between rounds, since they all work on the
    // same store.
    int maxSeen = -1;
    for (int round = 0; round < kRounds; ++round) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            close(fds[0]);
            // Opened after the fork, because a SQLite connection must not be used across one. The
            // parent holds none here: its store from the previous round has gone out of scope.
            auto store = engine::KeyValueStore::Open(dir_.string());
            if (!store) _exit(1);
            // atoi stops at the colon, so "27:bbb..." resumes at 27. With nothing saved the
            // fallback gives -1 and the first save is number 0.
            int n = std::atoi(store->GetString("Save", "-1").c_str());
            for (;;) {
                ++n;
                if (!store->SetString("Save", valueOf(n))) _exit(2);
                // A pipe write this small is atomic, so the parent never reads part of a number.
                if (write(fds[1], &n, sizeof n) != sizeof n) _exit(3);
            }
        }
        // The read loop below ends at end of file, which comes only when no write end is open. If
        // the parent kept its own, the loop would hang.
        close(fds[1]);
        // 0 to 3999 microseconds, so the kill may land before the child has opened the store or
        // during a save.
        usleep(static_cast<useconds_t>(std::rand() % 4000));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // An exit with 1, 2 or 3 means that the child failed by itself, which would make the round
        // meaningless.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own: " << status;
        // Reading starts after the child is dead and keeps the last number reported; -1 means that
        // it reported none.
        int acked = -1, n = 0;
        while (read(fds[0], &n, sizeof n) == sizeof n) acked = n;
        close(fds[0]);

        engine::LogCapture log;
        auto store = engine::KeyValueStore::Open(dir_.string());
        ASSERT_NE(store, nullptr);
        ASSERT_TRUE(log.Errors().empty()) << log.Errors()[0];
        const std::string value = store->GetString("Save");
        const int stored = value.empty() ? -1 : std::atoi(value.c_str());
        if (stored >= 0) { ASSERT_EQ(value, valueOf(stored)) << "round " << round; }
        if (acked >= 0) {
            ASSERT_GE(stored, acked) << "round " << round;
            // If 7 was the last report, 7 or 8 may be stored: 8 when the kill fell after the
            // commit but before the pipe write.
            ASSERT_LE(stored, acked + 1) << "round " << round;
        }
        // Also covers rounds without a report, where the store may not fall back behind what an
        // earlier round held.
        ASSERT_GE(stored, maxSeen) << "round " << round;
        maxSeen = stored;
    }
    EXPECT_FALSE(fs::exists(StorePath() + ".corrupt-1"));
    // Guards against a vacuous pass: at least saves 0 and 1 must have reached the file.
    EXPECT_GT(maxSeen, 0);
}
