#pragma once

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "game/spline/Kq_CurveBezier.h"
#include "game/spline/Kq_SplineDebugOption.h"

namespace engine {
class Registry;
}

namespace game {

class Kq_SplineNode;

// A smooth path of cubic Bezier segments through an ordered list of node objects, queried by
// distance along it. A length point is a distance from the start (0..Length); a spline
// coefficient is a length point divided by Length.
//
// Builds once before its first frame and again every frame while m_optionDebug.m_bDrawDebug is
// on and the path is in use: held (SetHeld), or queried or drawn by the overlay since its last
// build. A path nobody reads skips those builds, which every idle fighter's arc would otherwise
// pay each frame; the first query after skipped builds builds first, from where the nodes are
// then (a frame fresher than a held path would answer, and with the handles aligned fewer
// times, so a reader that needs the same answers as every-frame builds holds the path). Every
// query answers from the segments and lengths of the last build, so nodes moved by other code
// show only after the next build.
//
// Paths with no segment (fewer than two nodes, or no build has succeeded yet) are taken to be
// their first node alone: position queries answer that node's position, or the origin when it is
// missing too; the nearest search answers coefficient 0 and the tangent the zero vector.
class Kq_Spline : public engine::Component {
public:
    Kq_SplineDebugOption m_optionDebug;

private:
    // Sum of the segment lengths in segment order; 0 without segments.
    float m_fLength = 0.0f;

public:
    std::vector<engine::Ref<Kq_SplineNode>> m_nodeOrder;
    // Entry i joins node i to node i + 1. Refilled on every build; the list keeps its capacity,
    // so a steady-state rebuild allocates nothing.
    std::vector<Kq_CurveBezier> m_curveArray;

private:
    // True when the last build found every listed node present.
    bool m_bIsValid = false;
    // The segment list is created by the first build; a query that comes before it builds.
    bool m_bHasCurveArray = false;
    // Read since the last build: the next frame builds again.
    bool m_bInUse = false;
    bool m_bHeld = false;
    // A per-frame build was skipped for want of a reader; the next query builds first.
    bool m_bStale = false;
    // Moved segments are measured, and the lengths summed, only when something reads them.
    bool m_bLengthsPending = false;

public:
    static void Register(engine::Registry& r);

    // The value of m_optionDebug.m_bDrawDebug.
    virtual bool CanDrawGizmo() const;
    // m_optionDebug.m_mainColor, all four components.
    virtual engine::Color SplineColor() const;
    virtual void SetSplineColor(engine::Color color);

    // Builds first when per-frame builds were skipped.
    float Length();
    // A held path builds every frame (while m_bDrawDebug is on) whether or not it is read.
    void SetHeld(bool held) { m_bHeld = held; }
    bool Held() const { return m_bHeld; }
    // Read-out for tools and tests.
    bool IsValid() const { return m_bIsValid; }
    // Measures what the last build moved, sums the lengths and writes the nodes' length points.
    // Every query does this first; a node's LengthPositionOnSpline asks its spline for it.
    void SettleLengths() {
        if (m_bLengthsPending) UpdateLength();
    }

    // Held at the ends. A length point exactly on an inner node belongs to the segment that ends
    // there. Builds first when no build has run yet. Allocates nothing once built.
    engine::Vector3 GetPositionAtLengthPoint(float _length);
    // GetPositionAtLengthPoint for each of `count` length points, to the bit. Points in rising
    // order (the usual samples along the path) share one walk along the segments; any order
    // is answered.
    void GetPositionsAtLengthPoints(const float* _lengths, engine::Vector3* _positions, int count);
    // The nodes that end and start the segment holding _length, as placed at the last build.
    engine::Vector3 GetNextNodePositionAtLengthPoint(float _length);
    engine::Vector3 GetPreviousNodePositionAtLengthPoint(float _length);

    // Spline coefficient of the sampled point nearest to _vPosition. The bounds are length points;
    // an upper bound below 0 stands for Length. The bounds hold the first pass; each later pass
    // halves the step and samples around the best so far, anywhere on the path. Samples stop
    // short of the upper bound, so the one-argument forms answer below 1. A step that no longer
    // moves a length point (a start step of 0 or less, too many passes) ends the search with the
    // best sample so far instead of sampling forever.
    float GetNearestSplineCoef(engine::Vector3 _vPosition, float _fStartStep, int _nbPass,
                               float _fMinSplinePosition, float _fMaxSplinePosition);
    float GetNearestSplineCoef(engine::Vector3 _vPosition);
    engine::Vector3 GetNearestSplinePosition(engine::Vector3 _vPosition, float _fStartStep,
                                             int _nbPass, float _fMinSplinePosition,
                                             float _fMaxSplinePosition);
    engine::Vector3 GetNearestSplinePosition(engine::Vector3 _vPosition);

    // Unit direction of travel at a spline coefficient: a central difference over 0.002 length
    // units, one-sided within 0.001 units of either end, using _splinePoint (the point at _fCoef)
    // on the cut side.
    engine::Vector3 GetTangentAtCoef(float _fCoef, engine::Vector3 _splinePoint);
    engine::Vector3 GetTangentAtCoef(float _fCoef);

    // Rebuilds the segments from where nodes and handles are now (without aligning handles) and
    // draws them.
    void MyOnDrawGizmos();

    void OnStart() override;
    void OnFrame() override;
    void OnDrawOverlay() override;

private:
    void UpdateSpline();
    void UpdateBezierArray();
    void UpdateLength();
    void DrawSpline();
    // Index of the segment holding a length point strictly inside the path (needs a segment), and
    // the running sum of lengths up to its end.
    int SegmentAtLengthPoint(float _length, float& _sum);
    // The same walk, going on from the state (_sum, _walked) it left for a smaller length point,
    // or from (0, 0).
    int WalkToLengthPoint(float _length, float& _sum, int& _walked);
    // Builds first when no build has run yet.
    void EnsureBuilt();
    // The position of a length point at or past either end of the path (or of a path with no
    // segment); false for one strictly inside it.
    bool PositionAtEnds(float _length, engine::Vector3& _position);
    // The position of a length point inside a segment, given the running sum to its end.
    engine::Vector3 PositionInSegment(int _segment, float _sum, float _length);
    // Every query starts here: marks the path in use and catches up on skipped builds.
    void BeforeQuery();
    engine::Vector3 FirstNodePosition() const;
};

}  // namespace game
