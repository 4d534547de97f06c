/*
 * Checks two static drawing stores: the gizmo command list, which a new pass empties and resets,
 * and the debug lines, which stay until game time passes their duration. The state is shared by
 * the whole process, so each test clears what it uses before recording.
 */
#include "engine/core/Gizmos.h"

#include <gtest/gtest.h>

#include "engine/core/Time.h"

using namespace engine;

TEST(Gizmos, CommandsKeepColourAndMatrixAndAPassStartsClean) {
    Gizmos::BeginPass();
    Gizmos::DrawLine({0, 0, 0}, {1, 0, 0});
    // Colour and matrix are stamped on a command when it is recorded, so the line drawn before
    // this stays white.
    Gizmos::SetColor(Color::Red());
    Gizmos::SetMatrix(Matrix4x4::Translate({0, 5, 0}));
    Gizmos::DrawWireSphere({1, 2, 3}, 0.5f);
    ASSERT_EQ(Gizmos::Commands().size(), 2u);
    EXPECT_EQ(Gizmos::Commands()[0].kind, GizmoKind::Line);
    EXPECT_EQ(Gizmos::Commands()[0].color, Color::White());
    EXPECT_EQ(Gizmos::Commands()[1].kind, GizmoKind::WireSphere);
    EXPECT_EQ(Gizmos::Commands()[1].color, Color::Red());
    // The matrix is indexed column first: column 3 holds the translation and row 1 is its y.
    EXPECT_FLOAT_EQ(Gizmos::Commands()[1].matrix.m[3][1], 5.0f);
    EXPECT_FLOAT_EQ(Gizmos::Commands()[1].radius, 0.5f);
    Gizmos::BeginPass();
    EXPECT_TRUE(Gizmos::Commands().empty());
    EXPECT_EQ(Gizmos::GetColor(), Color::White());
    EXPECT_FLOAT_EQ(Gizmos::GetMatrix().m[3][1], 0.0f);
}

TEST(Gizmos, DebugLinesLastTheirDurationInGameTime) {
    Time::Reset();
    DebugLines::Clear();
    DebugLines::Draw({0, 0, 0}, {1, 0, 0});  // this frame only
    DebugLines::Draw({0, 0, 0}, {0, 1, 0}, Color::Red(), 0.25f);
    EXPECT_EQ(DebugLines::Lines().size(), 2u);
    DebugLines::Expire(Time::GameTime());  // after this frame's drawing
    ASSERT_EQ(DebugLines::Lines().size(), 1u);
    EXPECT_EQ(DebugLines::Lines()[0].color, Color::Red());
    Time::BeginFrame(0.1f);
    Time::BeginFrame(0.1f);
    DebugLines::Expire(Time::GameTime());
    EXPECT_EQ(DebugLines::Lines().size(), 1u);
    // Two frames brought game time to 0.2, short of 0.25; this one reaches 0.3 and the red line
    // goes.
    Time::BeginFrame(0.1f);
    DebugLines::Expire(Time::GameTime());
    EXPECT_TRUE(DebugLines::Lines().empty());
    Time::Reset();
}
