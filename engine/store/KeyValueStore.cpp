#include "engine/store/KeyValueStore.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "engine/core/Log.h"
#include "engine/store/Store.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Long enough to ride out another process's commit (an fsync), short enough that a store held
// by a hung process fails the write instead of freezing the game.
constexpr int kBusyTimeoutMs = 500;

enum class OpenResult { Ok, Corrupt, ReadOnly, Failed };

bool IsReadOnlyRefusal(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN || primary == SQLITE_PERM ||
           primary == SQLITE_AUTH;
}

bool IsCorruption(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// Runs one statement and, when it yields rows, keeps the first column of the first row.
int Exec(sqlite3* db, const char* sql, std::string* firstValue = nullptr) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (rc != SQLITE_OK) return rc;
    bool first = true;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (first && firstValue) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            firstValue->assign(text ? text : "",
                               static_cast<size_t>(sqlite3_column_bytes(stmt, 0)));
        }
        first = false;
    }
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

bool Exists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

// Checks the file's header before SQLite opens it. SQLite would find a bad header too, but
// closing that connection deletes a write-ahead log lying beside the file, which is part of what
// must be kept. An absent or empty file is a new store.
std::string HeaderProblem(const std::string& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec || size == 0) return {};
    // The smallest page is 512 bytes, so no database is shorter.
    if (size < 512) return "only " + std::to_string(size) + " bytes long";
    char header[16] = {};
    std::ifstream in(path, std::ios::binary);
    in.read(header, sizeof header);
    if (!in || std::memcmp(header, "SQLite format 3", sizeof header) != 0) {
        return "no SQLite header";
    }
    return {};
}

enum class Access { ReadWrite, ReadOnly, Immutable };

// Opens the file and proves it is a usable store: pragmas, a quick integrity check (a truncated
// or overwritten file is often accepted by open and only fails at the first page read) and the
// table. On anything but Ok the connection is closed and *message says why. ReadOnly: the file
// is there but this process may not write it (or its directory), so ask again read-only.
OpenResult TryOpen(const std::string& path, sqlite3** out, std::string* message,
                   Access access = Access::ReadWrite) {
    *out = nullptr;
    if (std::string problem = HeaderProblem(path); !problem.empty()) {
        *message = std::move(problem);
        return OpenResult::Corrupt;
    }
    const bool write = access == Access::ReadWrite;
    sqlite3* db = nullptr;
    int rc;
    if (access == Access::Immutable) {
        // Read-only media: no lock and no shared-memory index can be made beside the file, so
        // SQLite is told nobody changes it meanwhile.
        std::string uri = "file:";
        for (char c : path) {
            if (c == '?' || c == '#' || c == '%') {
                char hex[4];
                std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
                uri += hex;
            } else {
                uri += c;
            }
        }
        uri += "?immutable=1";
        rc = sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    } else {
        rc = sqlite3_open_v2(path.c_str(), &db,
                             write ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY,
                             nullptr);
    }
    auto fail = [&](int code) {
        *message = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
        sqlite3_close_v2(db);
        if (IsCorruption(code)) return OpenResult::Corrupt;
        if (write && IsReadOnlyRefusal(code) && Exists(path)) return OpenResult::ReadOnly;
        return OpenResult::Failed;
    };
    if (rc != SQLITE_OK) return fail(rc);
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // SQLite quietly opens a file it may not write read-only; that is not a store to save in.
    if (write && sqlite3_db_readonly(db, "main") == 1) {
        *message = "the file is not writable";
        sqlite3_close_v2(db);
        return OpenResult::ReadOnly;
    }

    if (write) {
        if ((rc = Exec(db, "PRAGMA journal_mode=WAL")) != SQLITE_OK) return fail(rc);
        if ((rc = Exec(db, "PRAGMA synchronous=FULL")) != SQLITE_OK) return fail(rc);
    }
    std::string check;
    if ((rc = Exec(db, "PRAGMA quick_check", &check)) != SQLITE_OK) return fail(rc);
    if (check != "ok") {
        *message = "integrity check failed: " + check;
        sqlite3_close_v2(db);
        return OpenResult::Corrupt;
    }
    if (write) {
        rc = Exec(db, "CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY NOT NULL, value TEXT "
                      "NOT NULL)");
        if (rc != SQLITE_OK) return fail(rc);
    }
    *out = db;
    return OpenResult::Ok;
}

// Renames the damaged file and its write-ahead log (its latest writes, which SQLite would discard
// when the fresh store opens) to the first store.sqlite3.corrupt-<n> whose two names are both
// free. The log goes first: a crash between the two renames then leaves the damaged file in
// place without a log, and the next start moves it on its own (to the next free number, beside
// nothing that is not its own). Moving the file first would leave the log beside the fresh store,
// which would consume it. Returns the new name, or empty after filling *message.
std::string MoveAside(const std::string& path, std::string* message) {
    const bool hasLog = Exists(path + "-wal");
    std::string target;
    for (int n = 1;; ++n) {
        target = path + ".corrupt-" + std::to_string(n);
        if (!Exists(target) && !Exists(target + "-wal")) break;
    }
    std::error_code ec;
    if (hasLog) {
        fs::rename(path + "-wal", target + "-wal", ec);
        if (ec) {
            *message =
                "could not move its write-ahead log to '" + target + "-wal': " + ec.message();
            return {};
        }
    }
    if (KeyValueStore::moveAsideStepForTests) KeyValueStore::moveAsideStepForTests();
    fs::rename(path, target, ec);
    if (ec) {
        *message = "could not rename it to '" + target + "': " + ec.message();
        return {};
    }
    // The shared-memory index holds no data; it is rebuilt from the log.
    fs::remove(path + "-shm", ec);
    return target;
}

int BindText(sqlite3_stmt* stmt, int index, std::string_view text) {
    // An empty view may have a null data pointer, which SQLite would store as NULL.
    return sqlite3_bind_text64(stmt, index, text.data() ? text.data() : "", text.size(),
                               SQLITE_STATIC, SQLITE_UTF8);
}

}  // namespace

void (*KeyValueStore::moveAsideStepForTests)() = nullptr;

std::unique_ptr<KeyValueStore> KeyValueStore::Open(const std::string& dataDir) {
    std::error_code ec;
    fs::create_directories(dataDir, ec);
    if (ec) {
        Log::Error("cannot create the data directory '" + dataDir + "': " + ec.message() +
                   "; progress will not be saved");
        return nullptr;
    }
    const std::string path = (fs::path(dataDir) / kFileName).string();

    sqlite3* db = nullptr;
    std::string message;
    OpenResult result = TryOpen(path, &db, &message);
    if (result == OpenResult::Corrupt) {
        std::string moveMessage;
        const std::string movedTo = MoveAside(path, &moveMessage);
        if (movedTo.empty()) {
            Log::Error("the store '" + path + "' is not a valid database (" + message + ") and " +
                       moveMessage + "; progress will not be saved");
            return nullptr;
        }
        Log::Error("the store '" + path + "' is not a valid database (" + message +
                   "); moved it to '" + movedTo + "' and started a fresh store");
        result = TryOpen(path, &db, &message);
    }
    bool readOnly = false;
    if (result == OpenResult::ReadOnly) {
        // Readable but not writable (a read-only copy, a medium mounted read-only, another
        // user's file): the progress it holds is still the player's.
        const std::string why = message;
        result = TryOpen(path, &db, &message, Access::ReadOnly);
        if (result == OpenResult::Failed) result = TryOpen(path, &db, &message, Access::Immutable);
        if (result == OpenResult::Ok) {
            readOnly = true;
            Log::Error("the store '" + path + "' cannot be written (" + why +
                       "); its progress is loaded, but progress will not be saved");
        }
    }
    if (result != OpenResult::Ok) {
        Log::Error("cannot open the store '" + path + "': " + message +
                   "; progress will not be saved");
        return nullptr;
    }
    std::unique_ptr<KeyValueStore> store(new KeyValueStore(db, path));
    store->readOnly_ = readOnly;
    if (!store->Prepare()) return nullptr;
    return store;
}

std::unique_ptr<KeyValueStore> KeyValueStore::OpenInMemory() {
    sqlite3* db = nullptr;
    std::string message;
    if (TryOpen(":memory:", &db, &message) != OpenResult::Ok) {
        Log::Error("cannot open an in-memory store: " + message);
        return nullptr;
    }
    std::unique_ptr<KeyValueStore> store(new KeyValueStore(db, ":memory:"));
    if (!store->Prepare()) return nullptr;
    return store;
}

std::string KeyValueStore::DefaultDataDir() {
    // Relative values are invalid by the XDG rules and are ignored.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') return (fs::path(xdg) / "ballarena").string();
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return (fs::path(home) / ".local/share/ballarena").string();
    return {};
}

KeyValueStore::KeyValueStore(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}

KeyValueStore::~KeyValueStore() {
    if (Store::Current() == this) Store::Use(nullptr);
    sqlite3_finalize(select_);
    sqlite3_finalize(upsert_);
    sqlite3_close_v2(db_);
}

bool KeyValueStore::Prepare() {
    const char* selectSql = "SELECT value FROM kv WHERE key = ?1";
    const char* upsertSql =
        "INSERT INTO kv (key, value) VALUES (?1, ?2) "
        "ON CONFLICT (key) DO UPDATE SET value = excluded.value";
    if (sqlite3_prepare_v3(db_, selectSql, -1, SQLITE_PREPARE_PERSISTENT, &select_, nullptr) !=
            SQLITE_OK ||
        (!readOnly_ && sqlite3_prepare_v3(db_, upsertSql, -1, SQLITE_PREPARE_PERSISTENT, &upsert_,
                                          nullptr) != SQLITE_OK)) {
        Log::Error("the store '" + path_ + "' has an unexpected layout (" + sqlite3_errmsg(db_) +
                   "); progress will not be saved");
        return false;
    }
    return true;
}

KeyValueStore::Lookup KeyValueStore::Find(std::string_view key, std::string* value) {
    Lookup result = Lookup::Failed;
    int rc = BindText(select_, 1, key);
    if (rc == SQLITE_OK) rc = sqlite3_step(select_);
    if (rc == SQLITE_ROW) {
        if (value) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select_, 0));
            value->assign(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(select_, 0)));
        }
        result = Lookup::Found;
    } else if (rc == SQLITE_DONE) {
        result = Lookup::Absent;
    } else {
        Log::Error("could not read '" + std::string(key) + "' from the store '" + path_ +
                   "': " + sqlite3_errmsg(db_));
    }
    sqlite3_reset(select_);
    sqlite3_clear_bindings(select_);
    return result;
}

bool KeyValueStore::HasKey(std::string_view key) { return Find(key, nullptr) == Lookup::Found; }

std::string KeyValueStore::GetString(std::string_view key, std::string_view defaultValue) {
    std::string value;
    if (Find(key, &value) != Lookup::Found) return std::string(defaultValue);
    return value;
}

bool KeyValueStore::SetString(std::string_view key, std::string_view value) {
    if (readOnly_) return false;  // said once, when it was opened
    int rc = BindText(upsert_, 1, key);
    if (rc == SQLITE_OK) rc = BindText(upsert_, 2, value);
    if (rc == SQLITE_OK) rc = sqlite3_step(upsert_);
    // Only the key goes into the message: values may hold what the player typed.
    const bool ok = rc == SQLITE_DONE;
    if (!ok) {
        Log::Error("could not save '" + std::string(key) + "' to the store '" + path_ +
                   "': " + sqlite3_errmsg(db_));
    }
    sqlite3_reset(upsert_);
    sqlite3_clear_bindings(upsert_);
    return ok;
}

}  // namespace engine
