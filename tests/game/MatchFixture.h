#pragma once

// A small level built in code: the game controller, the HUD with its labels and panels, spawn
// points, and (optionally) the player's fighter. Loaded the way a scene file is: every OnCreate
// in order at FinishLoad, the OnStarts before the first frame.

#include <string>
#include <vector>

#include "GameTestSupport.h"
#include "engine/anim/Animator.h"
#include "engine/physics/Collider.h"
#include "engine/physics/RigidBody.h"
#include "engine/ui/Joystick.h"
#include "engine/ui/Text.h"
#include "game/fighters/MovingControl.h"
#include "game/fighters/PlayerController.h"
#include "game/match/GameController.h"
#include "game/ui/CanvasManager.h"

namespace gametest {

using game::CanvasManager;
using game::GameController;
using game::MovingControl;
using game::PlayerController;

struct MatchOptions {
    int maxPlayers = 4;
    int spawners = 6;
    bool withPlayer = true;
    bool playerBody = false;  // a rigid body (no gravity) and a capsule collider on the player
    bool endlessBullets = false;
    std::string ammoText = "12";
};

struct MatchScene {
    Scene scene{"Level"};
    GameController* gc = nullptr;
    CanvasManager* hud = nullptr;
    MovingControl* player = nullptr;
    PlayerController* playerInput = nullptr;
    Joystick* stick = nullptr;
    Text* countLabel = nullptr;
    Animator* countdown = nullptr;
    std::vector<SceneObject*> spawnPoints;
    int effectsMade = 0;
    int opponentsMade = 0;

    explicit MatchScene(const MatchOptions& o = {}) {
        scene.BeginLoad();
        SceneObject* control = scene.CreateObject("GameController");
        gc = control->AddComponent<GameController>();
        gc->mods.maxPlayers = o.maxPlayers;
        gc->isEndlessBullets = o.endlessBullets;
        for (int i = 0; i < o.spawners; ++i) {
            SceneObject* p = scene.CreateObject("Spawn" + std::to_string(i));
            p->GetTransform().SetPosition({static_cast<float>(i) * 3.0f, 0.0f, 10.0f});
            spawnPoints.push_back(p);
            gc->spawners.emplace_back(p);
        }
        gc->spawnPart = MakeTemplate("SpawnEffect", [this](Scene& s) {
            ++effectsMade;
            return s.CreateObject("SpawnEffect");
        });
        gc->enemy = MakeTemplate("Opponent", [this](Scene& s) {
            ++opponentsMade;
            SceneObject* e = s.CreateObject("Opponent");
            e->AddComponent<MovingControl>();
            return e;
        });

        // The player's fighter comes before the HUD, as in the level: it has joined the roster
        // when the HUD first counts.
        if (o.withPlayer) {
            SceneObject* p = scene.CreateObject("Player");
            if (o.playerBody) {
                p->AddComponent<RigidBody>()->useGravity = false;
                p->AddComponent<CapsuleCollider>();
            }
            player = p->AddComponent<MovingControl>();
            playerInput = p->AddComponent<PlayerController>();
        }

        SceneObject* canvas = scene.CreateObject("Canvas");
        hud = canvas->AddComponent<CanvasManager>();
        hud->ammo = Label(canvas, "Ammo", o.ammoText);
        hud->enemys = Label(canvas, "Enemys", "");
        hud->coins = Label(canvas, "Coins", "");
        hud->money = Label(canvas, "Money", "");
        hud->fps = Label(canvas, "Fps", "");
        hud->startScreen = Panel(canvas, "StartScreen", true);
        hud->editNickUI = Panel(canvas, "EditNick", false);
        hud->EndScreen = Panel(canvas, "EndScreen", false);
        hud->gamePlayUI = Panel(canvas, "GamePlay", false);
        countLabel = Label(canvas, "StartingCount", "");
        countLabel->GetObject().SetActive(false);
        countdown = countLabel->GetComponent<Animator>();
        countdown->SetEnabled(false);
        hud->startingСount = countLabel;
        stick = scene.CreateObject("Stick", &canvas->GetTransform())->AddComponent<Joystick>();

        if (playerInput) playerInput->joy = stick;
        scene.FinishLoad();
    }

    Text* Label(SceneObject* canvas, const std::string& name, const std::string& text) {
        SceneObject* o = scene.CreateObject(name, &canvas->GetTransform());
        Text* t = o->AddComponent<Text>();
        t->SetText(text);
        o->AddComponent<Animator>()->SetController(LabelController());
        return t;
    }
    SceneObject* Panel(SceneObject* canvas, const std::string& name, bool active) {
        SceneObject* o = scene.CreateObject(name, &canvas->GetTransform());
        o->SetActive(active);
        return o;
    }

    void Frame(float dt) { RunFrame(scene, dt); }
    // Frames of dt until `done` holds or `limit` seconds of game time have passed; returns the
    // number of frames run.
    template <class F>
    int RunUntil(float dt, float limit, F done) {
        int frames = 0;
        while (!done() && frames * dt <= limit) {
            Frame(dt);
            ++frames;
        }
        return frames;
    }
};

}  // namespace gametest
