#pragma once

#include <string>

namespace game {

enum class ProgressionStatus { Start, Complete, Fail };

const char* ProgressionStatusName(ProgressionStatus status);

// The game-analytics SDK as the game uses it.
class GameAnalyticsSdk {
public:
    virtual ~GameAnalyticsSdk() = default;
    static GameAnalyticsSdk& Instance();

    virtual void Initialize() = 0;
    virtual void AddProgressionEvent(ProgressionStatus status, const std::string& progression) = 0;
};

}  // namespace game
