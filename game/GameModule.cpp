/*
 * Enters the game's types in an engine registry through a single call, which passes the same
 * registry to each type's own Register and to the spline, projectile and world modules in turn.
 * Nothing is stored here.
 */
#include "game/GameModule.h"

#include "engine/data/Registry.h"
#include "game/camera/CamController.h"
#include "game/fighters/AnimatorEventsController.h"
#include "game/fighters/Enemy.h"
#include "game/fighters/MovingControl.h"
#include "game/fighters/PlayerController.h"
#include "game/match/CrowdStart.h"
#include "game/fighters/Ragdoll.h"
#include "game/match/EnemyMod.h"
#include "game/match/GameController.h"
#include "game/match/Modifiers.h"
#include "game/projectiles/ProjectilesModule.h"
#include "game/spline/SplineModule.h"
#include "game/platform/FBInitialize.h"
#include "game/ui/CanvasManager.h"
#include "game/ui/EditNick.h"
#include "game/ui/EndScreenController.h"
#include "game/ui/PauseMenu.h"
#include "game/ui/Health.h"
#include "game/ui/HealthController.h"
#include "game/ui/MatchMessages.h"
#include "game/ui/MessageAmmo.h"
#include "game/world/WorldModule.h"

namespace game {

void RegisterGame(engine::Registry& r) {
    // Records first: components that hold them as fields read them through these entries.
    Modifiers::Register(r);
    // A new record that components hold as a field belongs up here, ahead of the first component
    // that holds it.
    EnemyMod::Register(r);
    RegisterSpline(r);
    GameController::Register(r);
    CrowdStart::Register(r);
    MovingControl::Register(r);
    PlayerController::Register(r);
    Enemy::Register(r);
    AnimatorEventsController::Register(r);
    Ragdoll::Register(r);
    CamController::Register(r);
    CanvasManager::Register(r);
    EditNick::Register(r);
    PauseMenu::Register(r);
    HealthController::Register(r);
    Health::Register(r);
    MessageAmmo::Register(r);
    MatchMessages::Register(r);
    EndScreenController::Register(r);
    FBInitialize::Register(r);
    // This call and the next cover whole modules, as RegisterSpline does, so their types are not
    // listed here one by one.
    RegisterProjectiles(r);
    RegisterWorld(r);
}

}  // namespace game
