#include "game/spline/Kq_Spline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "SplineTestRig.h"

using namespace spline_test;
using engine::LogCapture;

namespace {

// The straight paths run along +x as the game's designers describe them and along +z, where the
// node rotation is the identity and the values come out exact (tolerance 0).
class StraightSpline : public ::testing::TestWithParam<Axis> {};

INSTANTIATE_TEST_SUITE_P(Axes, StraightSpline, ::testing::Values(AxisX(), AxisZ()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// Nodes at 0, 3 and 6 facing along the path, handles 1 before and after each: every segment runs
// at even speed, so a length point is the distance along the axis.
TEST_P(StraightSpline, QueriesByLengthPoint) {
    const Axis axis = GetParam();
    const float tol = axis.tolerance;
    SplineRig rig;
    rig.Straight(axis, {0, 3, 6});
    rig.Frame();
    game::Kq_Spline& s = *rig.spline;

    EXPECT_TRUE(s.IsValid());
    ASSERT_EQ(s.m_curveArray.size(), 2u);
    EXPECT_NEAR(s.Length(), 6.0f, tol);
    EXPECT_EQ(rig.nodes[0]->LengthPositionOnSpline(), 0.0f);
    EXPECT_NEAR(rig.nodes[1]->LengthPositionOnSpline(), 3.0f, tol);
    if (axis.exactLengths) {
        EXPECT_EQ(s.Length(), 6.0f);
        EXPECT_EQ(rig.nodes[1]->LengthPositionOnSpline(), 3.0f);
        EXPECT_EQ(s.GetPositionAtLengthPoint(2.5f),
                  axis.At(2.5f));  // on the segment from the origin
    }
    EXPECT_EQ(rig.nodes[2]->LengthPositionOnSpline(), s.Length());
    for (auto* node : rig.nodes) EXPECT_EQ(node->AttachSpline(), &s);

    // Next and previous are node indices: they answer the node positions exactly.
    struct Case {
        float length;
        float position;
        int next, previous;
    };
    const Case cases[] = {
        {-1.0f, 0, 1, 0}, {0.0f, 0, 1, 0}, {2.5f, 2.5f, 1, 0}, {3.0f, 3, 1, 0},
        {4.0f, 4, 2, 1},  {6.0f, 6, 2, 1}, {7.0f, 6, 2, 1},
    };
    for (const Case& k : cases) {
        const std::string at = "length point " + std::to_string(k.length);
        ExpectVec(s.GetPositionAtLengthPoint(k.length), axis.At(k.position), tol, at);
        EXPECT_EQ(s.GetNextNodePositionAtLengthPoint(k.length), rig.nodes[k.next]->NodePosition())
            << at;
        EXPECT_EQ(s.GetPreviousNodePositionAtLengthPoint(k.length),
                  rig.nodes[k.previous]->NodePosition())
            << at;
    }
    // The ends answer the node positions themselves.
    EXPECT_EQ(s.GetPositionAtLengthPoint(-1.0f), rig.nodes[0]->NodePosition());
    EXPECT_EQ(s.GetPositionAtLengthPoint(7.0f), rig.nodes[2]->NodePosition());
}

TEST_P(StraightSpline, NearestCoefficientStopsShortOfTheEnd) {
    const Axis axis = GetParam();
    SplineRig rig;
    rig.Straight(axis, {0, 3, 6});
    rig.Frame();
    game::Kq_Spline& s = *rig.spline;

    struct Case {
        Vector3 position;
        float coef;
    };
    // Samples lie on whole steps of 6 x 0.33333 / 2 and never reach the end: (9, 0, 0) beyond the
    // end answers 3 x 0.33333, not 1.
    const Case cases[] = {
        {axis.At(4, 2), 2 * 0.33333f}, {axis.At(9), 3 * 0.33333f}, {axis.At(-3), 0.0f}};
    for (const Case& k : cases) {
        const float c = s.GetNearestSplineCoef(k.position);
        EXPECT_NEAR(c, k.coef, 1e-6f);
        if (axis.exactLengths) {
            EXPECT_EQ(c, k.coef);  // the factor is 0.33333 to the last bit, not 1/3
        }
        EXPECT_LT(c, 1.0f);
        // The two one-argument forms differ only in their start step, capped alike on this path.
        EXPECT_EQ(c, s.GetNearestSplineCoef(k.position, 200.0f, 10, 0.0f, -1.0f));
    }
    ExpectVec(s.GetNearestSplinePosition(axis.At(4, 2)), axis.At(4), 1e-4f);
    ExpectVec(s.GetNearestSplinePosition(axis.At(-3)), axis.At(0), axis.tolerance);
    // Bounds are length points and hold the first pass: over 0..3 its best sample for a point at 4
    // is its last, 6 steps of 3 x 0.33333 / 2. (Later passes refine around it within the path.)
    EXPECT_NEAR(s.GetNearestSplineCoef(axis.At(4, 2), 6.0f, 1, 0.0f, 3.0f),
                6 * (3 * 0.33333f / 2) / 6, 1e-6f);
}

TEST_P(StraightSpline, TangentIsTheDirectionOfTravel) {
    const Axis axis = GetParam();
    SplineRig rig;
    rig.Straight(axis, {0, 3, 6});
    rig.Frame();
    for (float coef : {0.0f, 0.5f, 1.0f})
        ExpectVec(rig.spline->GetTangentAtCoef(coef), axis.dir, 1e-4f,
                  "coef " + std::to_string(coef));
    // Within 0.001 of an end the difference is one-sided and uses the point the caller supplies.
    const Vector3 end = rig.spline->GetPositionAtLengthPoint(6.0f);
    const Vector3 raised = end + axis.side * 0.001f;
    const float h = std::sqrt(0.5f);
    ExpectVec(rig.spline->GetTangentAtCoef(1.0f, raised), axis.dir * h + axis.side * h, 1e-2f);
}

TEST_P(StraightSpline, EasedSegmentsMapLengthPointsInProportion) {
    const Axis axis = GetParam();
    SplineRig rig;
    rig.Straight(axis, {0, 5, 10});
    rig.Frame();
    game::Kq_Spline& s = *rig.spline;
    EXPECT_NEAR(s.Length(), 10.0f, axis.tolerance);
    if (axis.exactLengths) {
        EXPECT_EQ(s.Length(), 10.0f);
    }
    // Length point 1 is coefficient 0.2 of the first segment: 101/125 along, not 1.
    const Vector3 p = s.GetPositionAtLengthPoint(1.0f);
    ExpectVec(p, axis.At(101.0f / 125.0f), 1e-5f);
    if (axis.exactLengths) {
        EXPECT_EQ(p, s.m_curveArray[0].GetWorldPostionAtCoef(0.2f));
    }
}

TEST(Kq_Spline, MissingNodeLogsAndQueriesAnswerFromThePreviousBuild) {
    SplineRig rig;
    rig.Straight(AxisZ(), {0, 3, 6});
    rig.Frame();
    game::Kq_Spline& s = *rig.spline;

    auto answers = [&s] {
        std::vector<float> v;
        for (float length : {-1.0f, 1.0f, 2.5f, 3.0f, 4.0f, 6.0f}) {
            for (Vector3 p :
                 {s.GetPositionAtLengthPoint(length), s.GetNextNodePositionAtLengthPoint(length),
                  s.GetPreviousNodePositionAtLengthPoint(length),
                  s.GetTangentAtCoef(length / 6.0f)})
                v.insert(v.end(), {p.x, p.y, p.z});
        }
        v.push_back(s.GetNearestSplineCoef({0, 2, 4}));
        v.push_back(s.Length());
        return v;
    };
    const std::vector<float> before = answers();

    // Node 0 comes before the gap: the failed build still aligns it.
    engine::Transform* front0 = SplineRig::Child(rig.nodes[0], 1);
    front0->SetPosition({0, 1, 1});
    rig.scene.Destroy(&rig.nodes[1]->GetObject());
    rig.scene.EndFrame();

    LogCapture log;
    rig.Frame();
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], "Path Node Order contain some None or Null node");
    EXPECT_FALSE(s.IsValid());
    EXPECT_EQ(front0->Position(), Vector3(0, 0, 1));
    EXPECT_EQ(answers(), before);

    rig.Frame();  // written again every frame while the per-frame build runs
    EXPECT_EQ(log.Errors().size(), 2u);
    s.m_optionDebug.m_bDrawDebug = false;
    rig.Frame();
    EXPECT_EQ(log.Errors().size(), 2u);
    EXPECT_EQ(answers(), before);

    // Repaired: the two remaining nodes make one segment from 0 to 6.
    s.m_nodeOrder.erase(s.m_nodeOrder.begin() + 1);
    s.m_optionDebug.m_bDrawDebug = true;
    rig.Frame();
    EXPECT_EQ(log.Errors().size(), 2u);
    EXPECT_TRUE(s.IsValid());
    ASSERT_EQ(s.m_curveArray.size(), 1u);
    EXPECT_EQ(s.GetPositionAtLengthPoint(s.Length()), Vector3(0, 0, 6));
}

TEST(Kq_Spline, RebuildsEveryFrameOnlyWhileDebugDrawingIsOn) {
    SplineRig rig;
    rig.Straight(AxisZ(), {0, 3, 6});
    rig.spline->m_optionDebug.m_bDrawDebug = false;
    rig.Frame();  // the first-frame build happens anyway
    EXPECT_EQ(rig.spline->Length(), 6.0f);

    rig.nodes[2]->GetTransform().SetPosition({0, 0, 9});
    rig.Frame();
    rig.Frame();
    EXPECT_EQ(rig.spline->Length(), 6.0f);
    EXPECT_EQ(rig.spline->GetPositionAtLengthPoint(100.0f), Vector3(0, 0, 6));
    EXPECT_EQ(rig.spline->GetNextNodePositionAtLengthPoint(100.0f), Vector3(0, 0, 6));

    rig.spline->m_optionDebug.m_bDrawDebug = true;
    rig.Frame();
    EXPECT_GT(rig.spline->Length(), 8.0f);
    EXPECT_EQ(rig.spline->GetPositionAtLengthPoint(100.0f), Vector3(0, 0, 9));
    EXPECT_EQ(rig.spline->GetNextNodePositionAtLengthPoint(100.0f), Vector3(0, 0, 9));
}

TEST(Kq_Spline, PositionQueryBeforeTheFirstFrameBuilds) {
    SplineRig rig;
    rig.Straight(AxisZ(), {0, 3, 6});
    EXPECT_EQ(rig.spline->Length(), 0.0f);
    EXPECT_EQ(rig.spline->GetNextNodePositionAtLengthPoint(100.0f),
              rig.nodes[0]->NodePosition());  // no build
    EXPECT_EQ(rig.spline->GetPositionAtLengthPoint(2.5f), Vector3(0, 0, 2.5f));
    EXPECT_EQ(rig.spline->Length(), 6.0f);
    EXPECT_TRUE(rig.spline->IsValid());
    EXPECT_EQ(rig.nodes[1]->AttachSpline(), rig.spline);
}

TEST(Kq_Spline, NodeClaimedByAnotherSplineKeepsIt) {
    SplineRig rig;
    rig.Straight(AxisZ(), {0, 3, 6});
    SceneObject* otherObject = rig.scene.CreateObject("Other");
    auto* other = otherObject->AddComponent<game::Kq_Spline>();
    other->m_nodeOrder = {rig.nodes[1], rig.nodes[2]};
    rig.Frame();
    EXPECT_EQ(rig.nodes[1]->AttachSpline(), rig.spline);
    EXPECT_EQ(rig.nodes[2]->AttachSpline(), rig.spline);
    EXPECT_EQ(other->Length(), 3.0f);
    ExpectVec(other->GetPositionAtLengthPoint(1.0f), {0, 0, 4}, 1e-6f);
}

// Without a segment the path is its first node alone (or the origin without one): every query
// answers that point, the nearest search coefficient 0 and the tangent the zero vector.
TEST(Kq_Spline, FewerThanTwoNodesAnswerTheFirstNodeOrTheOrigin) {
    for (int nodeCount : {0, 1}) {
        SCOPED_TRACE(nodeCount);
        SplineRig rig;
        const Vector3 at{1, 2, 3};
        if (nodeCount == 1) {
            rig.AddNode(at, Quaternion::Identity(), {0, 0, -1}, {0, 0, 1});
            rig.nodes[0]->SetLengthPositionOnSpline(5.0f);
        }
        const Vector3 expected = nodeCount == 1 ? at : Vector3();
        rig.Frame();
        game::Kq_Spline& s = *rig.spline;
        EXPECT_TRUE(s.IsValid());
        EXPECT_TRUE(s.m_curveArray.empty());
        EXPECT_EQ(s.Length(), 0.0f);
        if (nodeCount == 1) {
            EXPECT_EQ(rig.nodes[0]->LengthPositionOnSpline(), 0.0f);
        }
        for (float length : {-1.0f, 0.0f, 1.0f}) {
            EXPECT_EQ(s.GetPositionAtLengthPoint(length), expected);
            EXPECT_EQ(s.GetNextNodePositionAtLengthPoint(length), expected);
            EXPECT_EQ(s.GetPreviousNodePositionAtLengthPoint(length), expected);
        }
        EXPECT_EQ(s.GetNearestSplineCoef({5, 5, 5}), 0.0f);
        EXPECT_EQ(s.GetNearestSplineCoef({5, 5, 5}, 1.0f, 10, 0.0f, 4.0f), 0.0f);
        EXPECT_EQ(s.GetNearestSplinePosition({5, 5, 5}), expected);
        EXPECT_EQ(s.GetTangentAtCoef(0.5f), Vector3());
        EXPECT_EQ(s.GetTangentAtCoef(0.0f, {1, 1, 1}), Vector3());
        rig.Overlay();  // draws the node, no segment, no crash
    }
}

TEST(Kq_Spline, NodeWithFewerThanTwoHandlesLeavesAndEntersWithoutPull) {
    SplineRig rig;
    rig.Straight(AxisZ(), {0});
    // Node 1 at z = 3 has a single handle, off its forward line.
    game::Kq_SplineNode* lone = rig.MakeNode({0, 0, 3});
    game::Kq_SplineHandle* only = SplineRig::AddHandle(lone->GetObject(), "Only", {0, 5, 2});
    rig.spline->m_nodeOrder.emplace_back(lone);
    rig.Frame();

    game::Kq_Spline& s = *rig.spline;
    ASSERT_EQ(s.m_curveArray.size(), 1u);
    EXPECT_EQ(s.m_curveArray[0].Handle2(), lone->NodePosition());
    EXPECT_EQ(only->GetTransform().Position(), Vector3(0, 5, 2));  // never chosen, never moved
    EXPECT_GT(s.Length(), 0.0f);
    EXPECT_EQ(s.GetPositionAtLengthPoint(s.Length()), Vector3(0, 0, 3));
    EXPECT_EQ(lone->HandleFrontPosition(), lone->NodePosition());
    lone->SetHandleBackPosition({9, 9, 9});
    EXPECT_EQ(only->GetTransform().Position(), Vector3(0, 5, 2));
}

// The search's preconditions broken: a step that cannot advance, no pass, a bound whose third is
// 0. Each ends (the test would hang otherwise) with a coefficient inside the path.
TEST(Kq_Spline, NearestSearchThatCannotAdvanceEnds) {
    SplineRig rig;
    rig.Straight(AxisZ(), {0, 3, 6});
    rig.Frame();
    const Vector3 p{0, 2, 4};
    const Vector3 beforeStart{0, 0, -3};
    struct Case {
        const char* what;
        Vector3 position;
        float startStep;
        int passes;
        float lower, upper;
        float expected, tolerance;
    };
    const Case cases[] = {
        {"zero start step", p, 0.0f, 10, 0.0f, -1.0f, 0.0f, 0.0f},
        {"negative start step", p, -1.0f, 10, 0.0f, -1.0f, 0.0f, 0.0f},
        {"negative step from a lower bound", p, -1.0f, 10, 1.5f, -1.0f, 0.25f, 0.0f},
        {"no pass", p, 6.0f, 0, 0.0f, -1.0f, 0.0f, 0.0f},
        {"negative pass count", p, 6.0f, -3, 0.0f, -1.0f, 0.0f, 0.0f},
        {"bound whose third is 0", p, 6.0f, 10, 0.0f, 1e-45f, 0.0f, 0.0f},
        // Squared distances of about 4 cannot tell length points within 0.0005 of 4 apart, and ties
        // keep the earlier sample.
        {"more passes than the step has bits", p, 6.0f, 400, 0.0f, -1.0f, 4.0f / 6.0f, 1e-4f},
        // At the start the step shrinks through the denormals to 0.
        {"every pass there is, at the start", beforeStart, 6.0f, std::numeric_limits<int>::max(),
         0.0f, -1.0f, 0.0f, 0.0f},
        {"not-a-number start step", p, NAN, 10, 0.0f, -1.0f, 4.0f / 6.0f, 1e-4f},
    };
    for (const Case& k : cases) {
        const float c =
            rig.spline->GetNearestSplineCoef(k.position, k.startStep, k.passes, k.lower, k.upper);
        EXPECT_NEAR(c, k.expected, k.tolerance) << k.what;
    }
}

// Frames with nothing moved keep the path; every kind of change to what a build reads shows at
// the next frame, however long the path had been idle.
TEST(Kq_Spline, IdlePathPicksUpEveryChangeAtTheNextFrame) {
    struct Case {
        const char* name;
        std::function<void(SplineRig&, SceneObject& carrier)> change;
        std::function<void(SplineRig&)> check;
    };
    const Case cases[] = {
        {"carrier moved",
         [](SplineRig&, SceneObject& carrier) { carrier.GetTransform().SetPosition({5, 0, 0}); },
         [](SplineRig& r) {
             EXPECT_EQ(r.spline->GetPositionAtLengthPoint(100.0f), Vector3(5, 0, 6));
             EXPECT_EQ(r.spline->Length(), 6.0f);
         }},
        {"handle pulled off its line",
         [](SplineRig& r, SceneObject&) {
             r.nodes[0]->SetHandleFrontPosition({2, 0, 1});
         },
         [](SplineRig& r) {
             EXPECT_EQ(r.nodes[0]->HandleFrontPosition(), Vector3(0, 0, 1));
             EXPECT_EQ(r.spline->m_curveArray[0].Handle1(), Vector3(0, 0, 1));
         }},
        {"node turned",
         [](SplineRig& r, SceneObject&) {
             r.nodes[1]->GetTransform().SetRotation(Quaternion::Euler(0, 90, 0));
         },
         [](SplineRig& r) { EXPECT_GT(r.spline->Length(), 6.1f); }},
        {"node replaced in the order",
         [](SplineRig& r, SceneObject&) {
             game::Kq_SplineNode* n = r.MakeNode({0, 0, 9});
             SplineRig::AddHandle(n->GetObject(), "Back", {0, 0, 8});
             SplineRig::AddHandle(n->GetObject(), "Front", {0, 0, 10});
             r.spline->m_nodeOrder[2].Reset(n);
         },
         [](SplineRig& r) {
             EXPECT_EQ(r.spline->GetPositionAtLengthPoint(100.0f), Vector3(0, 0, 9));
             EXPECT_EQ(r.spline->Length(), 9.0f);
         }},
        {"length point overwritten",
         [](SplineRig& r, SceneObject&) { r.nodes[1]->SetLengthPositionOnSpline(42.0f); },
         [](SplineRig& r) { EXPECT_EQ(r.nodes[1]->LengthPositionOnSpline(), 3.0f); }},
        {"handle lost",
         [](SplineRig& r, SceneObject&) {
             r.scene.Destroy(&r.nodes[2]->GetTransform().Find("Back")->GetObject());
             r.scene.EndFrame();
         },
         [](SplineRig& r) {
             // Entered without pull: the segment's second handle is the node itself.
             EXPECT_EQ(r.spline->m_curveArray[1].Handle2(), Vector3(0, 0, 6));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SplineRig rig;
        SceneObject* carrier = rig.scene.CreateObject("Carrier");
        rig.Straight(AxisZ(), {0, 3, 6});
        for (auto* node : rig.nodes) node->GetTransform().SetParent(&carrier->GetTransform(), true);
        for (int i = 0; i < 5; ++i) rig.Frame();
        EXPECT_EQ(rig.spline->Length(), 6.0f);
        EXPECT_NEAR(rig.spline->GetPositionAtLengthPoint(4.0f).z, 4.0f, 1e-5f);
        c.change(rig, *carrier);
        rig.Frame();
        EXPECT_TRUE(rig.spline->IsValid());
        c.check(rig);
    }
}

// The per-frame build runs only for a path somebody reads: held, or queried or drawn since the
// last build. A build shows as node 1's length point written back to 3 (nothing reads it here).
TEST(Kq_Spline, PerFrameBuildRunsOnlyForAPathInUse) {
    struct Case {
        const char* name;
        std::function<void(SplineRig&)> before;  // runs before the frame
        bool builds;
    };
    const Case cases[] = {
        {"nobody reads it", [](SplineRig&) {}, false},
        {"held", [](SplineRig& r) { r.spline->SetHeld(true); }, true},
        {"queried", [](SplineRig& r) { r.spline->GetPositionAtLengthPoint(1.0f); }, true},
        {"length read", [](SplineRig& r) { r.spline->Length(); }, true},
        {"drawn by the overlay", [](SplineRig& r) { r.Overlay(); }, true},
        {"queried a frame earlier",
         [](SplineRig& r) {
             r.spline->Length();
             r.Frame();
         },
         false},
        {"held and then let go",
         [](SplineRig& r) {
             r.spline->SetHeld(true);
             r.Frame();
             r.spline->SetHeld(false);
         },
         false},
        {"held with debug drawing off",
         [](SplineRig& r) {
             r.spline->SetHeld(true);
             r.spline->m_optionDebug.m_bDrawDebug = false;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SplineRig rig;
        rig.Straight(AxisZ(), {0, 3, 6});
        rig.Frame();
        rig.Frame();
        c.before(rig);
        rig.nodes[1]->SetLengthPositionOnSpline(42.0f);
        rig.Frame();
        EXPECT_EQ(rig.nodes[1]->LengthPositionOnSpline(), c.builds ? 3.0f : 42.0f);
    }
}

// A path that skipped its builds answers its first query from where the nodes are then; a held
// path answers what the last frame built, as every frame's build always did.
TEST(Kq_Spline, FirstQueryAfterSkippedBuildsCatchesUp) {
    for (bool held : {false, true}) {
        SCOPED_TRACE(held ? "held" : "idle");
        SplineRig rig;
        rig.Straight(AxisZ(), {0, 3, 6});
        rig.spline->SetHeld(held);
        for (int i = 0; i < 3; ++i) rig.Frame();
        rig.nodes[2]->GetTransform().SetPosition({0, 0, 9});
        rig.Frame();
        rig.nodes[2]->GetTransform().SetPosition({0, 0, 12});
        // Held: built by the last frame, with the end at 9. Idle: built now, with the end at 12.
        const float end = held ? 9.0f : 12.0f;
        EXPECT_EQ(rig.spline->GetPositionAtLengthPoint(100.0f), Vector3(0, 0, end));
        EXPECT_EQ(rig.nodes[2]->LengthPositionOnSpline(), rig.spline->Length());
        EXPECT_GT(rig.spline->Length(), end - 0.5f);
        // Read now, the path builds at the next frame and picks up the move either way.
        rig.Frame();
        EXPECT_EQ(rig.spline->GetPositionAtLengthPoint(100.0f), Vector3(0, 0, 12));
    }
}

// A rebuild keeps the segments whose points did not move; every segment, kept or made again, is
// what a segment freshly made from the nodes as they stand would be, to the bit, and so is the
// path's length.
TEST(Kq_Spline, SegmentsKeptAcrossBuildsAreTheFreshOnes) {
    using game::Kq_CurveBezier;
    const auto sameBits = [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    struct Case {
        const char* name;
        std::function<void(SplineRig&)> change;
        std::size_t segments;  // after the change
    };
    const Case cases[] = {
        {"nothing moved", [](SplineRig&) {}, 3},
        {"the last node moved", [](SplineRig& r) { r.nodes[3]->GetTransform().SetPosition({0.5f, 0.25f, 9.75f}); }, 3},
        {"a middle node turned",
         [](SplineRig& r) { r.nodes[1]->GetTransform().SetRotation(Quaternion::Euler(0, 30, 0)); }, 3},
        {"a front handle pulled", [](SplineRig& r) { SplineRig::Child(r.nodes[0], 1)->SetPosition({0.3f, 0, 1.7f}); }, 3},
        {"a node dropped from the order", [](SplineRig& r) { r.spline->m_nodeOrder.pop_back(); }, 2},
        {"a node added to the order", [](SplineRig& r) { r.AddNode({0, 0, 12}, Quaternion::Identity(), {0, 0, -1}, {0, 0, 1}); }, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SplineRig rig;
        rig.Straight(AxisZ(), {0, 3, 6, 9});
        rig.spline->Length();  // in use: every frame builds
        for (int i = 0; i < 3; ++i) rig.Frame();
        c.change(rig);
        rig.spline->Length();
        rig.Frame();
        const auto& curves = rig.spline->m_curveArray;
        ASSERT_EQ(curves.size(), c.segments);
        float total = 0.0f;
        for (std::size_t i = 0; i < curves.size(); ++i) {
            game::Kq_SplineNode& from = *rig.spline->m_nodeOrder[i];
            game::Kq_SplineNode& to = *rig.spline->m_nodeOrder[i + 1];
            const Kq_CurveBezier fresh(from.NodePosition(), from.HandleFrontPosition(), to.NodePosition(),
                                       to.HandleBackPosition());
            Kq_CurveBezier kept = curves[i];
            EXPECT_EQ(kept.Point1(), fresh.Point1()) << i;
            EXPECT_EQ(kept.Handle1(), fresh.Handle1()) << i;
            EXPECT_EQ(kept.Point2(), fresh.Point2()) << i;
            EXPECT_EQ(kept.Handle2(), fresh.Handle2()) << i;
            EXPECT_TRUE(sameBits(kept.Length(), Kq_CurveBezier(fresh).Length())) << i;
            total = total + kept.Length();
        }
        EXPECT_TRUE(sameBits(rig.spline->Length(), total));
    }
}

// A held path builds every frame but measures what moved only when a length is read: whenever it
// is read, it answers, to the bit, what a path read after every build answers, and so do its
// nodes' length points.
TEST(Kq_Spline, AHeldPathReadNowAndThenAnswersAsOneReadEveryFrame) {
    SplineRig everyFrame("Every"), nowAndThen("Sometimes");
    for (SplineRig* rig : {&everyFrame, &nowAndThen}) {
        rig->Straight(AxisX(), {0, 3, 6});
        rig->spline->SetHeld(true);
    }
    const std::vector<int> reads = {0, 3, 4, 9, 15};
    for (int f = 0; f < 16; ++f) {
        for (SplineRig* rig : {&everyFrame, &nowAndThen}) {
            // The end swings round and the middle node turns, so the segments' shapes change.
            rig->nodes[2]->GetTransform().SetPosition({6.0f + 0.3f * f, 0.7f * f, 1.0f - 0.2f * f});
            rig->nodes[1]->GetTransform().SetLocalRotation(engine::Quaternion::Euler(0, 90.0f + 4.0f * f, 0));
            rig->Frame();
        }
        const float every = everyFrame.spline->Length();
        const float middle = everyFrame.nodes[1]->LengthPositionOnSpline();
        const Vector3 at = everyFrame.spline->GetPositionAtLengthPoint(every * 0.6f);
        if (std::find(reads.begin(), reads.end(), f) == reads.end()) continue;
        SCOPED_TRACE("frame " + std::to_string(f));
        // The node first: it catches up on the pending lengths by itself.
        EXPECT_EQ(nowAndThen.nodes[1]->LengthPositionOnSpline(), middle);
        EXPECT_EQ(nowAndThen.nodes[2]->LengthPositionOnSpline(), every);
        EXPECT_EQ(nowAndThen.spline->Length(), every);
        EXPECT_EQ(nowAndThen.spline->GetPositionAtLengthPoint(every * 0.6f), at);
    }
}

// A node listed by two paths holds the length point of whichever built last, read as it may.
TEST(Kq_Spline, ASharedNodeHoldsTheLastBuildsLengthPoint) {
    SplineRig rig;
    rig.Straight(AxisZ(), {0, 3, 6});
    rig.spline->SetHeld(true);
    SceneObject* otherObject = rig.scene.CreateObject("Other");
    auto* other = otherObject->AddComponent<game::Kq_Spline>();
    other->SetHeld(true);
    other->m_nodeOrder = {rig.nodes[1], rig.nodes[2]};
    for (int f = 0; f < 3; ++f) {
        rig.Frame();  // the path builds first, then the other one, which starts at node 1
        EXPECT_EQ(rig.nodes[1]->LengthPositionOnSpline(), 0.0f);
        EXPECT_EQ(rig.nodes[2]->LengthPositionOnSpline(), 3.0f);
        EXPECT_EQ(rig.spline->Length(), 6.0f);
    }
}

// Many length points at once answer, to the bit, what one query at a time answers, whatever their
// order: the aim line's samples depend on it.
TEST(Kq_Spline, LengthPointsAtOnceAnswerAsOneAtATime) {
    const struct Path {
        const char* name;
        std::function<void(SplineRig&)> build;
    } paths[] = {
        {"no node", [](SplineRig&) {}},
        {"one node", [](SplineRig& r) { r.AddNode({1, 2, 3}, Quaternion::Identity(), {0, 0, -1}, {0, 0, 1}); }},
        {"straight along x", [](SplineRig& r) { r.Straight(AxisX(), {0, 3, 6, 10}); }},
        {"bent",
         [](SplineRig& r) {
             r.AddNode({0, 0, 0}, Quaternion::Euler(0, 20, 0), {0, 0, -1}, {0, 0, 2});
             r.AddNode({2, 1, 4}, Quaternion::Euler(10, 70, 0), {0, 0, -1.5f}, {0, 0, 1.5f});
             r.AddNode({5, 0, 3}, Quaternion::Euler(0, 150, 0), {0, 0, -0.5f}, {0, 0, 3});
         }},
        {"a segment of length 0",
         [](SplineRig& r) {
             r.AddNode({0, 0, 0}, Quaternion::Identity(), {0, 0, -1}, {0, 0, 0});
             r.AddNode({0, 0, 0}, Quaternion::Identity(), {0, 0, 0}, {0, 0, 1});
             r.AddNode({0, 0, 4}, Quaternion::Identity(), {0, 0, -1}, {0, 0, 1});
         }},
    };
    for (const Path& path : paths) {
        SCOPED_TRACE(path.name);
        SplineRig rig;
        path.build(rig);
        rig.Frame();
        game::Kq_Spline& s = *rig.spline;
        const float length = s.Length();
        std::vector<std::vector<float>> lists;
        std::vector<float> samples;  // as the aim line takes them
        for (int k = 0; k < 15; ++k) samples.push_back(length / 15.0f * static_cast<float>(k));
        lists.push_back(samples);
        std::vector<float> nodes;  // exactly on every node, and just either side of it
        for (game::Kq_SplineNode* n : rig.nodes) {
            const float at = n->LengthPositionOnSpline();
            for (float p : {std::nextafter(at, -1.0f), at, std::nextafter(at, 1e9f)}) nodes.push_back(p);
        }
        lists.push_back(nodes);
        lists.push_back(std::vector<float>(samples.rbegin(), samples.rend()));
        const float nan = std::numeric_limits<float>::quiet_NaN();
        lists.push_back({-2.0f, 0.0f, length * 0.5f, length * 0.5f, nan, length * 0.25f, length,
                         length * 3.0f, length * 0.75f, length * 0.1f});
        for (const std::vector<float>& list : lists) {
            std::vector<Vector3> together(list.size());
            s.GetPositionsAtLengthPoints(list.data(), together.data(), static_cast<int>(list.size()));
            for (std::size_t i = 0; i < list.size(); ++i)
                EXPECT_TRUE(engine::SameBits(together[i], s.GetPositionAtLengthPoint(list[i])))
                    << "length point " << list[i] << " (" << i << ")";
        }
    }
}
