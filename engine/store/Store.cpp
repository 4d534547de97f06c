/*
 * Forwards each call to whichever store Use last set, held as a plain pointer without a lock.
 */
#include "engine/store/Store.h"

#include "engine/core/Log.h"
#include "engine/store/KeyValueStore.h"

namespace engine {
namespace {

// The KeyValueStore destructor resets this if it still points at the store being destroyed, so it
// must outlive no store by hand-written cleanup.
KeyValueStore* current = nullptr;

}  // namespace

void Store::Use(KeyValueStore* store) { current = store; }

KeyValueStore* Store::Current() { return current; }

bool Store::HasKey(std::string_view key) { return current && current->HasKey(key); }

std::string Store::GetString(std::string_view key, std::string_view defaultValue) {
    if (!current) return std::string(defaultValue);
    return current->GetString(key, defaultValue);
}

bool Store::SetString(std::string_view key, std::string_view value) {
    if (!current) {
        Log::Error("no key-value store is open; '" + std::string(key) + "' was not saved");
        return false;
    }
    return current->SetString(key, value);
}

}  // namespace engine
