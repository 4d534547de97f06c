#pragma once

#include <string>
#include <vector>

namespace game {

// What the fight of one match has done so far, for the report and the run summary. Fighters and
// balls count into it; nothing in the game reads it back.
struct CombatStats {
    struct Death {
        double time = 0.0;     // game seconds since the loop began
        int victim = -1;       // fighter number (joining order, 0 first)
        bool victimIsPlayer = false;
        int killer = -1;       // -1: no thrower (it was destroyed, or there was none)
    };

    struct Break {
        double time = 0.0;  // game seconds since the loop began
        std::string prop;   // the prop's object name
        int breaker = -1;   // the thrower's fighter number; -1 when it was gone
        bool breakerIsPlayer = false;
        int coins = 0;      // coins it threw out
    };

    int fightersJoined = 0;  // also the next fighter number
    int ballsCreated = 0;
    int thrownStraight = 0;
    int thrownAimed = 0;
    int hits = 0;    // counted hits, each costing a hit point
    int blocks = 0;  // frontal blocks
    std::vector<Death> deaths;  // in order; a fighter hit again after its death is listed again
    std::vector<Break> breaks;  // props broken, in order
};

}  // namespace game
