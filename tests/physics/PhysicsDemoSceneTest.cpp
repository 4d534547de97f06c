/*
 * Loads the PhysicsDemo scene whole and plays it frame by frame, checking that its boxes, chain,
 * gate and nav mesh end up as expected, and that a template instantiated into it lands at rest.
 * Each test gets a newly loaded scene from the fixture's SetUp, then advances it with Run. Objects
 * are looked up by path, so the tests depend on the names and layout in the scene data.
 */
#include <gtest/gtest.h>

#include "engine/app/EngineModules.h"
#include "engine/core/Core.h"
#include "engine/data/Registry.h"
#include "engine/data/SceneLoader.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavWorld.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Joint.h"
#include "engine/physics/Physics.h"
#include "engine/physics/RigidBody.h"

using namespace engine;

namespace {

struct DemoScene : ::testing::Test {
    std::unique_ptr<Scene> scene;
    void SetUp() override {
        // A static local is initialised once per process, so the engine is registered a single
        // time however many tests use the fixture.
        static bool registered = [] {
            RegisterEngine(Registry::Instance());
            return true;
        }();
        (void)registered;
        // Time and the layer switches are global and outlive a scene, so an earlier test's
        // settings would leak in unless both are reset before the load.
        Time::Reset();
        Physics::ResetLayerCollisions();
        LoadResult r = SceneLoader::Load("PhysicsDemo");
        ASSERT_TRUE(r) << r.error;
        scene = std::move(r.scene);
    }
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) {
            scene->RunFrame(1.0f / 60.0f);
            scene->EndFrame();
        }
    }
};

}  // namespace

TEST_F(DemoScene, BoxesSettleTheChainHangsAndTheMeshIsBaked) {
    NavWorld* nav = scene->FindSystem<NavWorld>();
    ASSERT_NE(nav, nullptr);
    EXPECT_GT(nav->PolygonCount(), 0);  // baked at load, before the first frame
    // 600 frames of 1/60 s are ten seconds, time for the boxes and the chain to settle before the
    // limits below are checked.
    Run(600);

    for (int i = 1; i <= 6; ++i) {
        SceneObject* box = scene->Find("Falling/Box" + std::to_string(i));
        ASSERT_NE(box, nullptr);
        EXPECT_GT(box->GetTransform().Position().y, 0.3f);
        EXPECT_LT(box->GetTransform().Position().y, 3.0f);
        EXPECT_LT(box->GetComponent<RigidBody>()->Speed(), 0.1f);
    }
    for (int i = 1; i <= 5; ++i) {
        SceneObject* link = scene->Find("Chain/Link" + std::to_string(i));
        ASSERT_NE(link, nullptr);
        EXPECT_TRUE(link->GetComponent<CharacterJoint>()->IsActive());
        EXPECT_LT(link->GetTransform().Position().y, 8.0f);  // swung down from the horizontal
    }
    SceneObject* door = scene->Find("Gate/Door");
    EXPECT_TRUE(door->GetComponent<HingeJoint>()->IsActive());
    EXPECT_NEAR(door->GetTransform().Position().y, 1.0f, 0.1f);  // held up by its hinge

    NavMeshPath path;
    EXPECT_TRUE(NavMesh::CalculatePath({-12, 0, -12}, {12, 0, 12}, NavMesh::AllAreas, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete);
}

TEST_F(DemoScene, CrateTemplateLandsOnTheFloor) {
    TemplateResult t = SceneLoader::LoadTemplate("DemoCrate");
    ASSERT_TRUE(t) << t.error;
    Run(1);
    SceneObject* crate = scene->Instantiate(t.asset, {10, 4, -10}, Quaternion::Euler(20, 30, 0));
    ASSERT_NE(crate, nullptr);
    Run(240);
    EXPECT_NEAR(crate->GetTransform().Position().y, 0.4f, 0.05f);
    EXPECT_NEAR(crate->GetTransform().Position().x, 10.0f, 1.0f);  // may tip over an edge
}
