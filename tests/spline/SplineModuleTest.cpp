// Registration for scene data: a spline scene written as a file would be, read by the scene loader.

#include "game/spline/SplineModule.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/Core.h"
#include "engine/data/Registry.h"
#include "engine/data/SceneLoader.h"
#include "game/spline/HowUseSplineWithScript.h"
#include "game/spline/Kq_Spline.h"
#include "game/spline/Kq_SplineHandle.h"
#include "game/spline/Kq_SplineNode.h"

using engine::Vector3;

namespace {

// Builds one node object as scene text, with Back listed before Front so that the back handle
// becomes the first child. The handles' positions are relative to the node: for z = 3 they end up
// at 2 and 4. std::to_string writes that z as 3.000000, which reads back as the same number.
std::string Node(const char* name, float z) {
    const std::string at = std::to_string(z);
    return std::string(R"({"name": ")") + name + R"(", "position": [0, 0, )" + at +
           R"(], "components": [{"type": "Kq_SplineNode"}], "children": [
             {"name": "Back", "position": [0, 0, -1], "components": [{"type": "Kq_SplineHandle"}]},
             {"name": "Front", "position": [0, 0, 1], "components": [{"type": "Kq_SplineHandle"}]}]})";
}

// Registration comes first because the loader has to know the component types named in the text.
// nodeOrder is pasted in as raw JSON, so a caller can put null among the names. Path stands before
// A, B and C, so its references must resolve to objects that appear later in the text.
engine::LoadResult LoadPath(const std::string& nodeOrder) {
    game::RegisterSpline(engine::Registry::Instance());
    const std::string json = R"({"objects": [
        {"name": "Path", "components": [{"type": "Kq_Spline",
            "m_optionDebug": {"m_bDrawDebug": false, "m_gizmoScale": 0.5, "m_mainColor": [0, 1, 0]},
            "m_nodeOrder": )" +
                             nodeOrder + R"(}]},
        )" + Node("A", 0) + ",\n" +
                             Node("B", 3) + ",\n" + Node("C", 6) + R"(,
        {"name": "Demo", "position": [0, 2, 4], "components": [{"type": "HowUseSplineWithScript",
            "m_AttachSpline": "Path", "m_bShowNearestTangent": false, "m_ShowColor": [0, 0, 1, 0.5]}]}]})";
    return engine::SceneLoader::LoadText(json, "SplineScene", "spline-test.json");
}

}  // namespace

TEST(SplineModule, SceneDataBuildsAWorkingPath) {
    engine::Time::Reset();
    engine::LoadResult loaded = LoadPath(R"(["A", "B", "C"])");
    ASSERT_TRUE(loaded) << loaded.error;
    engine::Scene& scene = *loaded.scene;
    // Length and positions come from the per-frame build, so a frame has to run before they are
    // checked.
    scene.RunFrame(1.0f / 60.0f);
    scene.EndFrame();

    auto* spline = scene.Find("Path")->GetComponent<game::Kq_Spline>();
    ASSERT_NE(spline, nullptr);
    EXPECT_FALSE(spline->m_optionDebug.m_bDrawDebug);
    EXPECT_EQ(spline->m_optionDebug.m_gizmoScale, 0.5f);
    // The scene gives this colour three numbers; the alpha left out reads as 1.
    EXPECT_EQ(spline->SplineColor(), engine::Color(0, 1, 0, 1));
    ASSERT_EQ(spline->m_nodeOrder.size(), 3u);
    EXPECT_EQ(spline->m_nodeOrder[1].Get(), scene.Find("B")->GetComponent<game::Kq_SplineNode>());
    EXPECT_EQ(spline->Length(), 6.0f);
    // Exact comparison works here because the path runs along +z and 2.5 falls in the first
    // segment, which starts at the origin.
    EXPECT_EQ(spline->GetPositionAtLengthPoint(2.5f), Vector3(0, 0, 2.5f));
    EXPECT_EQ(scene.Find("B/Front")->GetComponent<game::Kq_SplineHandle>()->AttachNode(),
              scene.Find("B")->GetComponent<game::Kq_SplineNode>());

    auto* demo = scene.Find("Demo")->GetComponent<game::HowUseSplineWithScript>();
    ASSERT_NE(demo, nullptr);
    EXPECT_EQ(demo->m_AttachSpline.Get(), spline);
    // The scene text does not mention this flag, so true is its default.
    EXPECT_TRUE(demo->m_bShowNearestPosition);
    EXPECT_FALSE(demo->m_bShowNearestTangent);
    EXPECT_EQ(demo->m_ShowColor, engine::Color(0, 0, 1, 0.5f));
    engine::DebugLines::Clear();
    scene.DrawOverlay();
    EXPECT_EQ(engine::DebugLines::Lines().size(), 1u);
    EXPECT_EQ(demo->m_fAttachSplineLength, 6.0f);
    // The line list is static and outlives the scene, so it is emptied for the tests that follow.
    engine::DebugLines::Clear();
}

TEST(SplineModule, NullEntryInTheNodeOrderLoadsAndIsReportedByTheBuild) {
    engine::Time::Reset();
    engine::LoadResult loaded = LoadPath(R"(["A", null, "C"])");
    ASSERT_TRUE(loaded) << loaded.error;
    // Capturing starts after loading, so the single error counted below comes from the frame's
    // build. The null entry has to survive loading for that build to find it.
    engine::LogCapture log;
    loaded.scene->RunFrame(1.0f / 60.0f);
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], "Path Node Order contain some None or Null node");
    EXPECT_FALSE(loaded.scene->Find("Path")->GetComponent<game::Kq_Spline>()->IsValid());
}
