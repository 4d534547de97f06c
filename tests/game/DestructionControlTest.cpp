// Breakable props on the shipped level, hit by real balls in the level's physics world, and a
// prop built in code where a test needs to hold the moment of the break.

#include "game/world/DestructionControl.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "LevelRun.h"
#include "engine/data/SceneLoader.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavWorld.h"
#include "engine/physics/Collider.h"
#include "engine/physics/RigidBody.h"
#include "game/projectiles/Ball.h"
#include "game/world/CoinController.h"

namespace {

using namespace gametest;
using game::Ball;
using game::DestructionControl;

Scene& Active() { return *SceneManager::Active(); }

// Gives null both when the object is not there and when it has no DestructionControl, so callers
// assert on the result before they use it.
DestructionControl* Prop(const char* name) {
    SceneObject* o = Active().Find(std::string("Props/") + name);
    return o ? o->GetComponent<DestructionControl>() : nullptr;
}

// The tests compare this with a count taken earlier in the same scene and work with the
// difference, so coins already lying about do not matter.
int CoinsInScene() {
    std::vector<game::CoinController*> coins;
    Active().FindComponents(coins);
    return static_cast<int>(coins.size());
}

// A released ball of `thrower`, flying straight at the prop's centre from `distance` away along
// -z, as a straight throw leaves it: non-kinematic, behaviour on, launched at its speed.
Ball* ThrowAt(const DestructionControl& prop, game::MovingControl* thrower, float distance = 2.0f) {
    // EXPECT is used because a fatal gtest assertion cannot stand in a function that returns a
    // value.
    TemplateResult t = SceneLoader::LoadTemplate("Ball");
    EXPECT_TRUE(t) << t.error;
    const Vector3 at = prop.GetTransform().Position();
    SceneObject* b = Active().Instantiate(t.asset, at - Vector3{0, 0, distance}, Quaternion::Identity());
    Ball* ball = b->GetComponent<Ball>();
    ball->control = thrower;
    RigidBody* body = b->GetComponent<RigidBody>();
    // The body must stop being kinematic for the throw to work: a kinematic ball gets no contact
    // with a static prop and would not obey the velocity set below.
    body->SetKinematic(false);
    ball->SetEnabled(true);
    body->SetVelocity(Vector3{0, 0, 1} * ball->speed);
    // A ball that hits nothing is cleared away after five seconds; one that ends by its own rule
    // is gone sooner.
    b->GetScene().Destroy(b, 5.0f);
    return ball;
}

// Frames until the prop has broken (its object gone), at most one second.
bool RunUntilBroken(LevelRun& run, const Ref<DestructionControl>& prop) {
    // The reference turns null once the prop's object is destroyed, which is also what ends the
    // loop early. It is passed by reference to the caller's own variable, so both see the same
    // state.
    for (int i = 0; i < 60 && prop; ++i) run.Frame();
    return !prop;
}

// Copies the references out of the prop. The list inside it dies with the prop, so a test that
// looks at pieces after the break must call this first.
std::vector<Ref<SceneObject>> Pieces(const DestructionControl& prop) {
    return {prop.partsG.begin(), prop.partsG.end()};
}

TEST(DestructionControl, AnOpponentsBallBreaksThePropWithNoCoins) {
    LevelRun run;
    run.StartMatch();
    game::MovingControl* opponent = run.Gc()->players[1].Get();
    ASSERT_NE(opponent, nullptr);
    Ref<DestructionControl> prop = Prop("CrateA");
    ASSERT_TRUE(prop);
    const std::vector<Ref<SceneObject>> pieces = Pieces(*prop);
    const int coinsBefore = CoinsInScene();
    // Kept as a Ref and not as a raw pointer, so that the check below can see that the ball has
    // been destroyed.
    Ref<Ball> ball = ThrowAt(*prop, opponent);
    ASSERT_TRUE(RunUntilBroken(run, prop));
    EXPECT_FALSE(ball) << "the ball ends by its own rule, on touching scenery";
    EXPECT_EQ(CoinsInScene(), coinsBefore);
    ASSERT_EQ(run.Gc()->combat.breaks.size(), 1u);
    // The prop itself is gone by now, so the record in the combat statistics is what tells who
    // broke it and what it gave.
    const game::CombatStats::Break& b = run.Gc()->combat.breaks[0];
    EXPECT_EQ(b.prop, "CrateA");
    EXPECT_EQ(b.breaker, opponent->fighterId);
    EXPECT_FALSE(b.breakerIsPlayer);
    EXPECT_EQ(b.coins, 0);
    for (const Ref<SceneObject>& p : pieces) {
        ASSERT_TRUE(p) << "pieces stay";
        EXPECT_TRUE(p->ActiveInHierarchy());
        // A piece without a parent is no longer tied to the prop, so the prop's destruction does
        // not take it along.
        EXPECT_EQ(p->GetTransform().Parent(), nullptr);
    }
}

TEST(DestructionControl, ThePlayersBallThrowsOutCoinsThatCountIntoTheMatch) {
    LevelRun run;
    run.StartMatch();
    Ref<DestructionControl> prop = Prop("BarrelB");
    ASSERT_TRUE(prop);
    const int coinsBefore = CoinsInScene();
    const int moneyBefore = run.Gc()->coins;
    ThrowAt(*prop, LevelRun::Player());
    ASSERT_TRUE(RunUntilBroken(run, prop));
    const int made = CoinsInScene() - coinsBefore;
    EXPECT_GE(made, DestructionControl::kMinCoins);
    // The upper limit is exclusive: with the limits 5 and 10, a break gives 5 to 9 coins.
    EXPECT_LT(made, DestructionControl::kMaxCoins);
    ASSERT_EQ(run.Gc()->combat.breaks.size(), 1u);
    EXPECT_TRUE(run.Gc()->combat.breaks[0].breakerIsPlayer);
    EXPECT_EQ(run.Gc()->combat.breaks[0].coins, made);
    // The match total rises when coins are collected, not when they are made, so the test gives
    // them time to come in before it reads the total.
    run.Seconds(2.5f);
    EXPECT_EQ(run.Gc()->coins, moneyBefore + made) << "the coins collect themselves";
}

TEST(DestructionControl, AfterThePlayersDeathItsBallStillBreaksPropsButGivesNoCoins) {
    LevelRun run;
    run.StartMatch();
    Ref<DestructionControl> prop = Prop("CrateB");
    ASSERT_TRUE(prop);
    // Thrown while it lived, landing after its death.
    Ball* ball = ThrowAt(*prop, LevelRun::Player(), 6.0f);
    LevelRun::Kill(LevelRun::Player());
    run.Frame();
    ASSERT_EQ(game::PlayerController::player.Get(), nullptr);
    // Counted after the frame of the death, so that whatever the death itself changes is already
    // in the number and a difference could come only from the break.
    const int coinsBefore = CoinsInScene();
    (void)ball;
    ASSERT_TRUE(RunUntilBroken(run, prop));
    EXPECT_EQ(CoinsInScene(), coinsBefore);
    ASSERT_EQ(run.Gc()->combat.breaks.size(), 1u);
    EXPECT_EQ(run.Gc()->combat.breaks[0].coins, 0);
    EXPECT_EQ(run.Gc()->combat.breaks[0].breaker, -1) << "its thrower is gone";
}

TEST(DestructionControl, TheDebrisGoesFiveSecondsAfterTheBreakAndThePiecesStayAsLooseBodies) {
    LevelRun run;
    Ref<DestructionControl> prop = Prop("BarrelA");
    ASSERT_TRUE(prop);
    // The debris and the pieces are fetched through the prop while it still exists; after the
    // break there is no prop left to ask.
    Ref<SceneObject> debris = prop->parts;
    const std::vector<Ref<SceneObject>> pieces = Pieces(*prop);
    ASSERT_FALSE(debris->ActiveSelf());
    ThrowAt(*prop, LevelRun::Player());
    ASSERT_TRUE(RunUntilBroken(run, prop));
    // The time comes from the break record, so the debris' life is measured from the break and not
    // from the throw. at() throws if no break was recorded, where an index would read past the
    // end.
    const double brokeAt = run.Gc()->combat.breaks.at(0).time;
    ASSERT_TRUE(debris);
    EXPECT_TRUE(debris->ActiveInHierarchy());
    EXPECT_EQ(debris->GetTransform().Parent(), nullptr);
    while (debris && Time::GameTime() < brokeAt + 6.0) run.Frame();
    EXPECT_FALSE(debris);
    // The loop above gives up six seconds after the break, one second later than expected. Two
    // frames of slack cover the fact that the removal can be seen only at frame ends.
    EXPECT_NEAR(Time::GameTime() - brokeAt, DestructionControl::kDebrisSeconds, 2 * run.dt);
    run.Seconds(1.0f);
    // One piece that ends up well away from the barrel is enough, since a piece may also drop more
    // or less straight down. The other checks in the loop hold for each piece.
    bool anyMoved = false;
    for (const Ref<SceneObject>& p : pieces) {
        ASSERT_TRUE(p);
        RigidBody* body = p->GetComponent<RigidBody>();
        ASSERT_NE(body, nullptr);
        EXPECT_FALSE(body->IsKinematic());
        EXPECT_TRUE(body->IsInWorld());
        EXPECT_EQ(p->GetTransform().Parent(), nullptr);
        // Flung out and fallen: on the ground, no longer inside the barrel's column.
        anyMoved |= Vector3::Distance(p->GetTransform().Position(), Vector3{4, 0.6f, -8.5f}) > 0.8f;
        EXPECT_GT(p->GetTransform().Position().y, -0.5f) << "resting on the ground, not through it";
    }
    EXPECT_TRUE(anyMoved);
}

TEST(DestructionControl, AnAimedBallMovesItselfThroughPropsAsThroughAllScenery) {
    // An aimed ball stays kinematic and steers itself; like the crates and pillars, a prop is
    // static, and the physics reports no contact between the two.
    LevelRun run;
    Ref<DestructionControl> prop = Prop("CrateA");
    ASSERT_TRUE(prop);
    TemplateResult t = SceneLoader::LoadTemplate("Ball");
    ASSERT_TRUE(t) << t.error;
    const Vector3 at = prop->GetTransform().Position();
    Ref<SceneObject> ball(Active().Instantiate(t.asset, at - Vector3{0, 0, 2}, Quaternion::Identity()));
    ASSERT_TRUE(ball->GetComponent<RigidBody>()->IsKinematic());
    ball->GetComponent<Ball>()->control = LevelRun::Player();
    for (int i = 0; i < 30; ++i) {
        // Moves the ball by hand from 2 units before the prop's centre to 2 units past it: i = 0
        // gives -2 and i = 29 gives +2, about 0.14 a frame, so it spends several frames inside the
        // prop.
        ball->GetTransform().SetPosition(at + Vector3{0, 0, -2.0f + 4.0f * static_cast<float>(i) / 29.0f});
        run.Frame();
    }
    EXPECT_TRUE(prop);
    EXPECT_FALSE(prop->IsBroken());
}

TEST(DestructionControl, ContactsWithAnythingButABallDoNothing) {
    LevelRun run;
    Ref<DestructionControl> prop = Prop("CrateC");
    ASSERT_TRUE(prop);
    // A loose crate dropped on top of the prop, and the player's fighter run into it.
    TemplateResult t = SceneLoader::LoadTemplate("DemoCrate");
    ASSERT_TRUE(t) << t.error;
    const Vector3 at = prop->GetTransform().Position();
    Ref<SceneObject> box(Active().Instantiate(t.asset, at + Vector3{0, 2, 0}, Quaternion::Identity()));
    game::MovingControl* player = LevelRun::Player();
    // Starts the fighter 1.5 units to the side of the prop and sends it towards the prop at 3
    // units a second, which leaves ample time to reach it within the 1.5 seconds run below.
    player->GetTransform().SetPosition(at + Vector3{-1.5f, -0.55f, 0});
    player->GetComponent<RigidBody>()->SetVelocity({3, 0, 0});
    run.Seconds(1.5f);
    EXPECT_TRUE(prop);
    EXPECT_FALSE(prop->IsBroken());
    ASSERT_TRUE(box);
    // The expected height adds the half heights of the prop and the crate: 0.55 + 0.4 = 0.95 above
    // the prop's centre, down from the 2 it was dropped from. Without this check the test would
    // also pass if the crate had missed.
    EXPECT_NEAR(box->GetTransform().Position().y, at.y + 0.55f + 0.4f, 0.1f)
        << "the crate lies on the prop: they touched";
    EXPECT_TRUE(run.Gc()->combat.breaks.empty());
}

// A prop made in code in the running level, with pieces placed away from its origin and turned,
// so that a detach that loses the parent's placement shows.
struct CodeProp {
    Ref<DestructionControl> prop;
    std::vector<Vector3> piecePositions;
    std::vector<Quaternion> pieceRotations;
    Ref<SceneObject> debris;

    // Leaving out the coins or the debris gives a prop with that field null, which a scene file is
    // not allowed to have; the tests use this to see how a break copes.
    explicit CodeProp(Vector3 at, bool withCoins = true, bool withDebris = true, int pieces = 3) {
        Scene& s = Active();
        SceneObject* root = s.CreateObject("CodeProp");
        root->GetTransform().SetPositionAndRotation(at, Quaternion::Euler(0, 35, 0));
        root->AddComponent<BoxCollider>();
        for (int i = 0; i < pieces; ++i) {
            SceneObject* p = s.CreateObject("Piece" + std::to_string(i), &root->GetTransform());
            p->GetTransform().SetLocalPosition({0.3f * static_cast<float>(i), 0.2f, -0.1f});
            p->GetTransform().SetLocalRotation(Quaternion::Euler(0, 10.0f * static_cast<float>(i), 0));
            p->AddComponent<RigidBody>()->SetKinematic(true);
            p->AddComponent<BoxCollider>();
            p->SetActive(false);
            // These are world placements, read after the local ones are set under the turned root.
            // The third piece, for example, has a local turn of 20 degrees and a world turn of 35
            // + 20 = 55, so a detach that kept local values would show.
            piecePositions.push_back(p->GetTransform().Position());
            pieceRotations.push_back(p->GetTransform().Rotation());
        }
        if (withDebris) {
            SceneObject* d = s.CreateObject("Debris", &root->GetTransform());
            d->SetActive(false);
            debris = d;
        }
        auto* dc = root->AddComponent<DestructionControl>();
        // Picks the children whose name begins with "Piece", which keeps the debris child out of
        // the list. Child order is the order of creation, so partsG[i] belongs to
        // piecePositions[i].
        for (int i = 0; i < root->GetTransform().ChildCount(); ++i)
            if (root->GetTransform().GetChild(i)->GetObject().Name().rfind("Piece", 0) == 0)
                dc->partsG.emplace_back(&root->GetTransform().GetChild(i)->GetObject());
        if (withCoins) {
            TemplateResult t = SceneLoader::LoadTemplate("Coin");
            EXPECT_TRUE(t) << t.error;
            dc->coins = t.asset;
        }
        dc->parts = debris;
        prop = dc;
    }
};

// The moment of the break, held: a contact handed to the prop as the physics hands it.
void Touch(DestructionControl& prop, SceneObject& other, bool first = true) {
    // Calls the prop's handler directly, with no physics step. The caller can then look at the
    // prop after it has broken but before the end of the frame destroys it.
    Contact c;
    c.object = &other;
    c.body = other.GetComponent<RigidBody>();
    c.collider = other.GetComponent<Collider>();
    c.first = first;
    prop.OnContact(c);
}

TEST(DestructionControl, PiecesAreLetLooseWhereTheyStoodAndTheBallIsLeftAlone) {
    LevelRun run;
    CodeProp p({-12, 1, 3});
    run.Frame();
    // The ball has no thrower, which shows that a break does not depend on one.
    Ball* ball = HeldBall(nullptr);
    ball->SetEnabled(true);
    Touch(*p.prop, ball->GetObject());
    ASSERT_TRUE(p.prop->IsBroken());
    for (std::size_t i = 0; i < p.prop->partsG.size(); ++i) {
        SceneObject* piece = p.prop->partsG[i].Get();
        EXPECT_TRUE(piece->ActiveSelf());
        EXPECT_EQ(piece->GetTransform().Parent(), nullptr);
        EXPECT_LT(Vector3::Distance(piece->GetTransform().Position(), p.piecePositions[i]), 1e-4f);
        // A quaternion and its negative describe the same turn, so the sign of the dot product is
        // dropped; a size of 1 means equal rotations.
        EXPECT_GT(std::abs(Quaternion::Dot(piece->GetTransform().Rotation(), p.pieceRotations[i])),
                  1.0f - 1e-5f);
        EXPECT_FALSE(piece->GetComponent<RigidBody>()->IsKinematic());
    }
    EXPECT_TRUE(ball->Enabled()) << "the prop leaves the ball to its own rules";
    EXPECT_FALSE(ball->IsSpent());
    EXPECT_FALSE(ball->GetObject().IsDestroyQueued());
    // Destruction is only queued at this point, which is why the prop can still be read; the frame
    // run below carries it out.
    EXPECT_TRUE(p.prop->GetObject().IsDestroyQueued());
    for (Collider* c : std::vector<Collider*>{p.prop->GetComponent<Collider>()})
        EXPECT_FALSE(c->Enabled()) << "later steps of the frame pass through its place";
    run.Frame();
    EXPECT_FALSE(p.prop);
}

TEST(DestructionControl, OnlyTheFirstContactOfABallBreaksAndABrokenPropIgnoresTheNext) {
    LevelRun run;
    CodeProp p({-12, 1, 3});
    run.Frame();
    Ball* ball = HeldBall(LevelRun::Player());
    Touch(*p.prop, ball->GetObject(), /*first=*/false);
    EXPECT_FALSE(p.prop->IsBroken()) << "a pair still touching is not a new contact";
    Touch(*p.prop, ball->GetObject());
    ASSERT_TRUE(p.prop->IsBroken());
    const int coins = CoinsInScene();
    Ball* second = HeldBall(LevelRun::Player());
    // The broken prop is still there, since no frame has run, so this contact does reach it.
    // Without a guard in the prop it would throw out coins and record a break a second time.
    Touch(*p.prop, second->GetObject());
    EXPECT_EQ(CoinsInScene(), coins);
    EXPECT_EQ(run.Gc()->combat.breaks.size(), 1u);
}

TEST(DestructionControl, ThePlayersBallYieldsFiveToNineCoinsDrawnAfterThePieces) {
    // For each seed, the count the stated order of draws gives: three per piece, then the count.
    std::set<int> seen;
    LevelRun run;
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        // A new prop for each seed, moved 0.01 further along z each time: 3.01 for the first seed,
        // 3.4 for the last.
        CodeProp p({-12, 1, 3 + 0.01f * static_cast<float>(seed)});
        run.Frame();
        Random::SetSeed(seed);
        // Replays the draws a break makes before it picks the coin count. With three pieces that
        // is nine draws, so the count is the tenth. A change in the number or order of draws in
        // the prop must be made here too.
        for (std::size_t i = 0; i < p.prop->partsG.size(); ++i) {
            Random::Range(-1.0f, 1.0f);
            Random::Range(0.0f, 1.0f);
            Random::Range(-1.0f, 1.0f);
        }
        const int want = Random::Range(5, 10);
        // Goes back to the start of the same sequence, so that the break draws the numbers just
        // replayed. Nothing between here and the contact may draw from Random, HeldBall included,
        // or the counts no longer match.
        Random::SetSeed(seed);
        const int before = CoinsInScene();
        Touch(*p.prop, HeldBall(LevelRun::Player())->GetObject());
        const int made = CoinsInScene() - before;
        EXPECT_EQ(made, want) << "seed " << seed;
        EXPECT_GE(made, 5) << "seed " << seed;
        EXPECT_LE(made, 9) << "seed " << seed;
        seen.insert(made);
        // Lets the broken prop go before the next one is built in nearly the same place.
        run.Frame();
    }
    EXPECT_TRUE(seen.count(5) && seen.count(9)) << "both ends of the range come up";
}

TEST(DestructionControl, APropMadeWithoutCoinsOrDebrisBreaksWithOneErrorLine) {
    // Says what the prop lacks and which words the error must contain. Several missing things
    // share one line, as in the last case: "coins, parts".
    struct Case {
        bool coins, debris;
        bool destroyPiece;
        const char* says;
    };
    const Case cases[] = {{false, true, false, "coins"},
                          {true, false, false, "parts"},
                          {true, true, true, "a piece of partsG"},
                          {false, false, false, "coins, parts"}};
    LevelRun run;
    for (const Case& c : cases) {
        CodeProp p({-12, 1, 3}, c.coins, c.debris);
        // The piece is destroyed after it was listed, so the frame below leaves an empty reference
        // in partsG while the list keeps its length.
        if (c.destroyPiece) Active().Destroy(p.prop->partsG[0].Get());
        run.Frame();
        LogCapture log;
        const int coins = CoinsInScene();
        Touch(*p.prop, HeldBall(LevelRun::Player())->GetObject());
        EXPECT_TRUE(p.prop->IsBroken()) << c.says;
        ASSERT_EQ(log.Errors().size(), 1u) << c.says;
        EXPECT_NE(log.Errors()[0].find(std::string("without ") + c.says), std::string::npos)
            << log.Errors()[0];
        // Coins appear exactly when the prop has a coin template; missing debris or a missing
        // piece does not hold them back.
        EXPECT_EQ(CoinsInScene() > coins, c.coins) << c.says;
        run.Frame();
        EXPECT_FALSE(p.prop) << c.says;
    }
}

TEST(DestructionControl, ASceneLeavingOutPiecesCoinsOrDebrisIsRefusedAtLoad) {
    GameWorld world;
    // There is no LevelRun here to set things up, so the test registers the component types itself
    // before the loader has to know DestructionControl.
    Registry& registry = Registry::Instance();
    RegisterEngine(registry);
    RegisterPhysics(registry);
    game::RegisterGame(registry);
    struct Case {
        const char* fields;
        const char* message;
    };
    // Each case leaves out, empties or nulls one field and keeps the other two valid, so the
    // message can only be about that field.
    const Case cases[] = {
        {R"("coins": "Coin", "parts": "P/D")",
         "objects[0].components[0]: expected a field \"partsG\" with at least one entry"},
        {R"("partsG": [], "coins": "Coin", "parts": "P/D")",
         "objects[0].components[0].partsG: expected a list with at least one entry"},
        {R"("partsG": ["P/A"], "parts": "P/D")",
         "objects[0].components[0]: expected a field \"coins\""},
        {R"("partsG": ["P/A"], "coins": null, "parts": "P/D")",
         "objects[0].components[0].coins: expected a value (this field cannot be null)"},
        {R"("partsG": ["P/A"], "coins": "Coin")",
         "objects[0].components[0]: expected a field \"parts\""},
        {R"("partsG": ["P/A"], "coins": "Coin", "parts": null)",
         "objects[0].components[0].parts: expected a value"},
    };
    for (const Case& c : cases) {
        // The object P has the children A and D, which are what the paths "P/A" and "P/D" in the
        // cases refer to. The component is the first one of the first object, hence the
        // objects[0].components[0] in the messages.
        const std::string json =
            std::string(R"({"objects": [{"name": "P", "components": [{"type": "DestructionControl", )") +
            c.fields + R"(}], "children": [{"name": "A", "active": false}, {"name": "D", "active": false}]}]})";
        auto r = SceneLoader::LoadText(json, "Props", "scenes/Props.json");
        EXPECT_FALSE(r) << c.fields;
        EXPECT_NE(r.error.find(c.message), std::string::npos) << r.error;
    }
}

TEST(DestructionControl, BotsRouteAroundAStandingPropAndThroughItsPlaceOnceBroken) {
    LevelRun run;
    Ref<DestructionControl> prop = Prop("CrateB");
    ASSERT_TRUE(prop);
    NavWorld* nav = Active().FindSystem<NavWorld>();
    ASSERT_NE(nav, nullptr);
    const Vector3 centre = prop->GetTransform().Position();
    // Measured on the ground plane, since the prop's centre lies above it and its height would add
    // to the distances.
    const Vector3 ground{centre.x, 0.0f, centre.z};
    NavMeshHit hit;
    ASSERT_TRUE(NavMesh::SamplePosition(ground, hit, 2.0f, NavMesh::AllAreas));
    EXPECT_GT(Vector3::Distance({hit.position.x, 0, hit.position.z}, ground), 0.5f)
        << "the standing prop is a hole in the mesh";
    // The checks below compare with these numbers, so the baking done while the level was loaded
    // does not count.
    const int bakes = nav->BakeCount();
    const int updates = nav->UpdateCount();
    ThrowAt(*prop, nullptr);
    ASSERT_TRUE(RunUntilBroken(run, prop));
    EXPECT_EQ(nav->UpdateCount(), updates + 1) << "one update after the frame of the break";
    EXPECT_GE(nav->LastUpdateTiles(), 1);
    EXPECT_LE(nav->LastUpdateTiles(), 4) << "only the tiles under the prop";
    EXPECT_EQ(nav->BakeCount(), bakes) << "no full bake";
    ASSERT_TRUE(NavMesh::SamplePosition(ground, hit, 2.0f, NavMesh::AllAreas));
    EXPECT_LT(Vector3::Distance({hit.position.x, 0, hit.position.z}, ground), 0.1f)
        << "its place is walkable once it is gone";
    // Three more frames would show an update that repeats itself after the break.
    run.Frames(3);
    EXPECT_EQ(nav->UpdateCount(), updates + 1) << "and nothing after that";
    EXPECT_EQ(nav->BakeCount(), bakes);
}

TEST(DestructionControl, NoBotStandsPressedAgainstAStandingPropForLong) {
    // Seeded fights of eight: every half second, each opponent next to a standing prop that has
    // not moved since the last look counts as held up there.
    for (const std::uint64_t seed : {3u, 7u, 11u, 19u}) {
        LevelRun run(8);
        // Seeded before the match starts, so that each seed gives its own course of the fight.
        Random::SetSeed(seed);
        run.StartMatch();
        struct Watch {
            Ref<game::MovingControl> bot;
            Vector3 last;
            float heldFor = 0.0f;
        };
        std::vector<Watch> bots;
        // Starts at 1 because the first place in the roster belongs to the player.
        for (std::size_t i = 1; i < run.Gc()->players.size(); ++i)
            bots.push_back({run.Gc()->players[i], run.Gc()->players[i]->GetTransform().Position()});
        ASSERT_GE(bots.size(), 5u);
        std::vector<DestructionControl*> found;
        Active().FindComponents(found);
        // Props can break during the fight, so the raw pointers are turned into references that go
        // null when that happens.
        const std::vector<Ref<DestructionControl>> props(found.begin(), found.end());
        ASSERT_EQ(props.size(), 6u);
        float longest = 0.0f;
        int byProps = 0;
        // At most 80 looks of half a second, 40 seconds of fighting, or fewer if one fighter is
        // left before that.
        for (int look = 0; look < 80 && run.Gc()->players.size() > 1; ++look) {
            run.Seconds(0.5f);
            for (Watch& w : bots) {
                // A bot that has died leaves a null reference and is skipped from then on; the
                // longest wait it had is already in the total.
                if (!w.bot) continue;
                const Vector3 at = w.bot->GetTransform().Position();
                bool byProp = false;
                for (const Ref<DestructionControl>& p : props)
                    if (p && !p->IsBroken()) {
                        const Vector3 c = p->GetTransform().Position();
                        byProp |= Vector3::Distance({at.x, 0, at.z}, {c.x, 0, c.z}) < 1.6f;
                    }
                byProps += byProp ? 1 : 0;
                const bool still = Vector3::Distance(at, w.last) < 0.25f;
                // One look at which the bot has moved 0.25 or more, or is away from the props,
                // sets the time back to zero. The limit of 3 seconds is therefore reached after
                // six looks in a row; five, or 2.5 seconds, still pass.
                w.heldFor = byProp && still ? w.heldFor + 0.5f : 0.0f;
                longest = std::max(longest, w.heldFor);
                w.last = at;
            }
        }
        EXPECT_LT(longest, 3.0f) << "seed " << seed << ": a bot stood against a prop that long";
    }
}

}  // namespace
