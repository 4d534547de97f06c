// Registration for scene data: the component types, their fields and the options record, read
// through the same field readers the scene loader uses.

#include "game/spline/SplineModule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SplineTestRig.h"
#include "engine/data/Registry.h"
#include "game/spline/HowUseSplineWithScript.h"

using namespace spline_test;
using engine::Json;
using engine::Registry;

namespace {

// Resolves references by object name in one scene and keeps the first error.
struct TestContext : engine::LoadContext {
    engine::Scene* scene = nullptr;
    std::string error;
    void Fail(std::string_view expected, const Json& found) override {
        if (error.empty()) error = std::string(expected) + " / " + found.dump();
    }
    void FailText(std::string_view expected, std::string_view found) override {
        if (error.empty()) error = std::string(expected) + " / " + std::string(found);
    }
    void PushPath(std::string_view) override {}
    void PushIndex(std::size_t) override {}
    void PopPath() override {}
    SceneObject* ResolveObject(const std::string& reference) override {
        SceneObject* o = scene->Find(reference);
        if (!o) Fail("an object", reference);
        return o;
    }
    engine::Template LoadTemplate(const std::string&) override { return nullptr; }
};

// `object` points at the component as its own type, as the field readers expect.
bool Read(const engine::ComponentType& type, void* object, const char* field, const Json& value, TestContext& ctx) {
    const engine::FieldInfo* f = type.FindField(field);
    if (!f) return false;
    return f->read(object, value, ctx);
}

}  // namespace

TEST(SplineModule, RegistersComponentsFieldsAndTheOptionsRecord) {
    Registry& r = Registry::Instance();  // records are looked up in the process-wide registry
    game::RegisterSpline(r);
    for (const char* name : {"Kq_Spline", "Kq_SplineNode", "Kq_SplineHandle", "HowUseSplineWithScript"})
        ASSERT_NE(r.FindComponent(name), nullptr) << name;
    ASSERT_NE(r.FindRecord(typeid(game::Kq_SplineDebugOption)), nullptr);

    SplineRig rig;
    rig.Straight(AxisZ(), {0, 3, 6});
    TestContext ctx;
    ctx.scene = &rig.scene;

    const engine::ComponentType& splineType = *r.FindComponent("Kq_Spline");
    EXPECT_NE(splineType.hooks & engine::kHookFrame, 0u);
    EXPECT_NE(splineType.hooks & engine::kHookDrawOverlay, 0u);
    auto made = splineType.make();
    auto* spline = dynamic_cast<game::Kq_Spline*>(made.get());
    ASSERT_NE(spline, nullptr);
    const Json options = Json::parse(R"({"m_bDrawDebug": false, "m_gizmoScale": 0.5, "m_mainColor": [0, 1, 0]})");
    ASSERT_TRUE(Read(splineType, spline, "m_optionDebug", options, ctx)) << ctx.error;
    EXPECT_FALSE(spline->m_optionDebug.m_bDrawDebug);
    EXPECT_EQ(spline->m_optionDebug.m_gizmoScale, 0.5f);
    EXPECT_EQ(spline->SplineColor(), engine::Color(0, 1, 0, 1));

    const std::string n1 = rig.nodes[1]->GetObject().Name(), n2 = rig.nodes[2]->GetObject().Name();
    ASSERT_TRUE(Read(splineType, spline, "m_nodeOrder", Json::array({n1, nullptr, n2}), ctx)) << ctx.error;
    ASSERT_EQ(spline->m_nodeOrder.size(), 3u);
    EXPECT_EQ(spline->m_nodeOrder[0].Get(), rig.nodes[1]);
    EXPECT_FALSE(spline->m_nodeOrder[1]);
    EXPECT_EQ(spline->m_nodeOrder[2].Get(), rig.nodes[2]);

    const engine::ComponentType& demoType = *r.FindComponent("HowUseSplineWithScript");
    auto demoMade = demoType.make();
    auto* demo = dynamic_cast<game::HowUseSplineWithScript*>(demoMade.get());
    ASSERT_NE(demo, nullptr);
    ASSERT_TRUE(Read(demoType, demo, "m_AttachSpline", Json("Path"), ctx)) << ctx.error;
    ASSERT_TRUE(Read(demoType, demo, "m_bShowNearestTangent", Json(false), ctx)) << ctx.error;
    ASSERT_TRUE(Read(demoType, demo, "m_ShowColor", Json::array({0, 0, 1, 0.5}), ctx)) << ctx.error;
    EXPECT_EQ(demo->m_AttachSpline.Get(), rig.spline);
    EXPECT_FALSE(demo->m_bShowNearestTangent);
    EXPECT_EQ(demo->m_ShowColor, engine::Color(0, 0, 1, 0.5f));
    for (const char* field : {"m_fAttachSplineLength", "m_bShowNearestPosition"})
        EXPECT_NE(demoType.FindField(field), nullptr) << field;
}
