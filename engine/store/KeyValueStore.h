#pragma once

#include <memory>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

// Persistent string pairs, kept in <dataDir>/store.sqlite3 (SQLite).
//
// Every SetString is its own transaction, committed durably (WAL journal, synchronous=FULL)
// before it returns: a crash or power loss keeps either the old or the new value, never a torn
// one, and a later process reads what was written. Saves are rare, so the fsync per write is the
// right price.
//
// Runtime failures are logged on the error log and reported as results; nothing throws. A file
// that is not a database is not fatal: it is moved aside (never deleted) and a fresh store is
// used, so a damaged save costs the progress but never the game.
//
// Use from the game thread only.
class KeyValueStore {
public:
    static constexpr std::string_view kFileName = "store.sqlite3";

    // Opens or creates the store in `dataDir`, creating the directory. When the file is not a
    // valid database it is renamed to store.sqlite3.corrupt-<n> (n the first free number), that
    // is logged once, and a fresh store is created. A file that can be read but not written is
    // opened read-only (ReadOnly()), and that is logged once. Returns nullptr, after logging why,
    // only when no store can be had (the directory cannot be made, the file is locked or
    // unreadable).
    static std::unique_ptr<KeyValueStore> Open(const std::string& dataDir);

    // A store that lives in memory only, for tests and for runs that must leave no trace.
    static std::unique_ptr<KeyValueStore> OpenInMemory();

    // $XDG_DATA_HOME/ballarena, else $HOME/.local/share/ballarena; empty when neither variable
    // holds an absolute path (the caller then needs an explicit directory).
    static std::string DefaultDataDir();

    ~KeyValueStore();
    KeyValueStore(const KeyValueStore&) = delete;
    KeyValueStore& operator=(const KeyValueStore&) = delete;

    bool HasKey(std::string_view key);
    // The stored value, or `defaultValue` when the key is absent or cannot be read (logged).
    std::string GetString(std::string_view key, std::string_view defaultValue = "");
    // Inserts or replaces. False, after logging, when the write did not reach the file.
    bool SetString(std::string_view key, std::string_view value);

    // The database file, or ":memory:".
    const std::string& Path() const { return path_; }
    // Opened from a file this process may read but not write: reads work, SetString returns
    // false without a word (Open said once that progress will not be saved).
    bool ReadOnly() const { return readOnly_; }

    // Crash tests only: called when a damaged store's move-aside is between its two renames.
    static void (*moveAsideStepForTests)();

private:
    enum class Lookup { Found, Absent, Failed };

    KeyValueStore(sqlite3* db, std::string path);
    bool Prepare();
    Lookup Find(std::string_view key, std::string* value);

    sqlite3* db_ = nullptr;
    sqlite3_stmt* select_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    std::string path_;
    bool readOnly_ = false;
};

}  // namespace engine
