#include "engine/store/KeyValueStore.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/Log.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The second process of the cross-process test is this binary, run with a filter; it finds the
// directory here.
constexpr const char* kChildDirVar = "BALLARENA_STORE_CHILD_DIR";

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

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
        EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    }
    ~RawDb() { sqlite3_close(db); }
    int Exec(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
};

class KeyValueStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::path(::testing::TempDir()) / "kvstore-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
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
    sqlite3_finalize(stmt);
}

TEST_F(KeyValueStoreTest, KeysAndValuesAreStoredVerbatimAcrossReopen) {
    struct Case {
        std::string key;
        std::string value;
    };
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
        EXPECT_TRUE(store->SetString("viewless", std::string_view()));
    }
    auto store = engine::KeyValueStore::Open(dir_.string());
    ASSERT_NE(store, nullptr);
    for (const Case& c : cases) {
        EXPECT_TRUE(store->HasKey(c.key)) << c.key;
        EXPECT_EQ(store->GetString(c.key, "missing"), c.value) << c.key;
    }
    EXPECT_EQ(store->GetString("viewless", "missing"), "");
    // Neither a pattern nor a prefix matches: "nul" is not "nul\0key", "_" is not "%".
    EXPECT_FALSE(store->HasKey("nul"));
    EXPECT_FALSE(store->HasKey("_"));
    EXPECT_FALSE(store->HasKey("it"));
}

TEST_F(KeyValueStoreTest, CreatesTheDataDirectory) {
    const fs::path nested = dir_ / "a" / "b" / "ballarena";
    auto store = engine::KeyValueStore::Open(nested.string());
    ASSERT_NE(store, nullptr);
    EXPECT_TRUE(store->SetString("k", "v"));
    EXPECT_TRUE(fs::is_regular_file(nested / "store.sqlite3"));
}

TEST_F(KeyValueStoreTest, UnusableDataDirectoryIsReportedNotThrown) {
    WriteFile(dir_ / "file", "not a directory");
    engine::LogCapture log;
    auto store = engine::KeyValueStore::Open((dir_ / "file" / "sub").string());
    EXPECT_EQ(store, nullptr);
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_TRUE(Contains(log.Errors()[0], (dir_ / "file" / "sub").string())) << log.Errors()[0];
}

// Run only as the child of SeenByASecondProcess.
TEST(KeyValueStoreChild, ReadsAndWritesTheParentsStore) {
    const char* dir = std::getenv(kChildDirVar);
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
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string exe = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=KeyValueStoreChild.ReadsAndWritesTheParentsStore";
    std::string name = exe;
    char* argv[] = {name.data(), filter.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    EXPECT_EQ(store->GetString("fromChild"), "written by the child");
    store.reset();
    auto reopened = engine::KeyValueStore::Open(dir_.string());
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->GetString("fromChild"), "written by the child");
    EXPECT_EQ(reopened->GetString("fromParent"), "written by the parent");
}

// A real store file with enough rows to span many pages.
std::string MakeValidStoreBytes(const fs::path& dir) {
    {
        auto store = engine::KeyValueStore::Open(dir.string());
        EXPECT_NE(store, nullptr);
        for (int i = 0; i < 200; ++i) {
            store->SetString("key" + std::to_string(i),
                             std::string(200, static_cast<char>('a' + i % 26)));
        }
    }
    return ReadFile(dir / "store.sqlite3");
}

TEST_F(KeyValueStoreTest, CorruptFileIsMovedAsideOnceAndAFreshStoreUsed) {
    const std::string valid = MakeValidStoreBytes(dir_ / "source");
    ASSERT_GT(valid.size(), 8192u);
    std::string garbage(8192, '\0');
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>((i * 131 + 7) % 251);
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
        EXPECT_EQ(ReadFile(moved), c.bytes);

        EXPECT_FALSE(store->HasKey("key1"));
        EXPECT_TRUE(store->SetString("after", "works"));
        store.reset();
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
    ASSERT_EQ(other.Exec("PRAGMA journal_mode=DELETE"), SQLITE_OK);
    ASSERT_EQ(other.Exec("BEGIN EXCLUSIVE; INSERT INTO kv VALUES ('other', 'x')"), SQLITE_OK);

    {
        engine::LogCapture log;
        auto store = engine::KeyValueStore::Open(dir_.string());
        EXPECT_EQ(store, nullptr);
        ASSERT_EQ(log.Errors().size(), 1u);
        EXPECT_TRUE(Contains(log.Errors()[0], "cannot open")) << log.Errors()[0];
    }
    EXPECT_FALSE(fs::exists(StorePath() + ".corrupt-1"));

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
    ASSERT_EQ(other.Exec("BEGIN IMMEDIATE; INSERT INTO kv VALUES ('other', 'x')"), SQLITE_OK);
    {
        engine::LogCapture log;
        EXPECT_FALSE(store->SetString("Save", "secret new value"));
        ASSERT_EQ(log.Errors().size(), 1u);
        EXPECT_TRUE(Contains(log.Errors()[0], "'Save'")) << log.Errors()[0];
        EXPECT_TRUE(Contains(log.Errors()[0], StorePath())) << log.Errors()[0];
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
    explicit EnvVar(const char* name) : name_(name) {
        const char* v = std::getenv(name);
        had_ = v != nullptr;
        if (had_) old_ = v;
    }
    ~EnvVar() {
        if (had_) {
            setenv(name_, old_.c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    void Set(const char* value) {
        if (value) {
            setenv(name_, value, 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

TEST(KeyValueStoreDataDir, FollowsXdgThenHome) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* expected;
    };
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
