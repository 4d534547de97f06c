#pragma once

#include <string>
#include <string_view>

namespace engine {

class KeyValueStore;

// The process-wide key-value store as game code sees it: static calls, no handle to carry.
// The app opens a KeyValueStore at start-up and hands it to Use(); tests do the same with their
// own (often KeyValueStore::OpenInMemory()). A store that is destroyed while in use detaches
// itself.
//
// With no store in use (the data directory could not be opened), reads find nothing and writes
// log an error and return false: the game runs on, it only cannot remember.
class Store {
public:
    // Not owned; nullptr detaches.
    static void Use(KeyValueStore* store);
    static KeyValueStore* Current();

    static bool HasKey(std::string_view key);
    static std::string GetString(std::string_view key, std::string_view defaultValue = "");
    static bool SetString(std::string_view key, std::string_view value);
};

}  // namespace engine
