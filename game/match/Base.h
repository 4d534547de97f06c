#pragma once

#include <string>

namespace game {

// The player's progress for the whole process: levels won, nickname, saved money. Class-wide
// only; a scene reload keeps it, and each level load re-reads the store over it.
class Base {
public:
    Base() = delete;

    static inline int lvl = 0;
    static inline std::string name = "Player";
    static inline int money = 0;

    // Key of the record in the key-value store, and where a record that cannot be read is kept
    // so that the next save does not destroy the only copy of it.
    static constexpr const char* kKey = "Save";
    static constexpr const char* kBadKey = "Save.bad";

    // No stored record: the values in memory stay. A stored text that is not a valid record
    // leaves them too, is copied to "Save.bad" and logged once; a member missing from the text
    // keeps its value, an unknown one is ignored.
    static void OnLoad();
    // Writes the three values as compact JSON under "Save".
    static void OnSave();

    // Back to the first-run values (tests; a process starts with them).
    static void ResetToDefaults();
};

}  // namespace game
