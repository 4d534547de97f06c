#include "game/spline/Kq_Spline.h"

#include <cmath>
#include <string>

#include "engine/core/Gizmos.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/data/Registry.h"
#include "game/spline/Kq_SplineNode.h"

namespace game {

using engine::Color;
using engine::Vector3;

namespace {
float SqrDistance(Vector3 a, Vector3 b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}
}  // namespace

void Kq_Spline::Register(engine::Registry& r) {
    r.Component<Kq_Spline>("Kq_Spline")
        .Field("m_optionDebug", &Kq_Spline::m_optionDebug)
        .Field("m_nodeOrder", &Kq_Spline::m_nodeOrder);
}

bool Kq_Spline::CanDrawGizmo() const { return m_optionDebug.m_bDrawDebug; }
Color Kq_Spline::SplineColor() const { return m_optionDebug.m_mainColor; }
void Kq_Spline::SetSplineColor(Color color) { m_optionDebug.m_mainColor = color; }

// ---- lifecycle ----

void Kq_Spline::OnStart() {
    m_bHasCurveArray = true;
    m_curveArray.clear();
    UpdateSpline();
}

void Kq_Spline::OnFrame() {
    if (!CanDrawGizmo()) return;
    if (m_bInUse || m_bHeld)
        UpdateSpline();
    else
        m_bStale = true;
}

void Kq_Spline::BeforeQuery() {
    if (m_bStale) UpdateSpline();
    SettleLengths();
    m_bInUse = true;
}

float Kq_Spline::Length() {
    BeforeQuery();
    return m_fLength;
}

void Kq_Spline::OnDrawOverlay() {
    if (!CanDrawGizmo()) return;
    // Drawing reads the path: the frames' builds go on while the overlay shows it. The pass
    // makes its segments from where the nodes are now (below), without aligning handles, so a
    // skipped build needs no catching up first.
    m_bInUse = true;
    m_bStale = false;
    if (!m_bIsValid) {
        UpdateSpline();
        m_bInUse = true;
        if (!m_bIsValid) return;
    }
    UpdateBezierArray();
    DrawSpline();
}

void Kq_Spline::MyOnDrawGizmos() {
    UpdateBezierArray();
    DrawSpline();
}

void Kq_Spline::DrawSpline() {
    Color color = SplineColor();
    color.a = 1.0f;
    engine::Gizmos::SetColor(color);
    m_bHasCurveArray = true;
    for (const Kq_CurveBezier& curve : m_curveArray) curve.Draw();
}

// ---- build ----

void Kq_Spline::UpdateSpline() {
    // A failed build counts too: it is what the next frame would have done again.
    m_bInUse = false;
    m_bStale = false;
    m_bIsValid = false;
    for (const engine::Ref<Kq_SplineNode>& entry : m_nodeOrder) {
        Kq_SplineNode* node = entry.Get();
        if (!node) {
            // The previous segments stay, so aimed throws keep a path while the data is wrong.
            std::string line = GetObject().Name();
            line += " Node Order contain some None or Null node";
            engine::Log::Error(line);
            return;
        }
        if (!node->AttachSpline()) node->SetAttachSpline(this);
        node->UpdateNode();
    }
    m_bIsValid = true;
    UpdateBezierArray();
}

void Kq_Spline::UpdateBezierArray() {
    // Reached without the node check of UpdateSpline from the overlay and MyOnDrawGizmos: a node
    // destroyed since the last build keeps the previous segments rather than reading a dead node.
    for (const engine::Ref<Kq_SplineNode>& entry : m_nodeOrder)
        if (!entry) return;

    m_bHasCurveArray = true;
    const int nodeCount = static_cast<int>(m_nodeOrder.size());
    const std::size_t segments = nodeCount > 1 ? static_cast<std::size_t>(nodeCount - 1) : 0;
    if (m_curveArray.size() > segments)
        m_curveArray.erase(m_curveArray.begin() + static_cast<std::ptrdiff_t>(segments), m_curveArray.end());
    // A segment is its four points and the length measured from them: one whose points are, to
    // the bit, those it was made from last time is kept instead of measured again (a fighter
    // standing still holds its arc unchanged frame after frame). A moved one takes its new points
    // and is measured when a length is first read: a held arc is rebuilt every frame but read
    // only while its fighter aims.
    for (std::size_t i = 0; i < segments; ++i) {
        Kq_SplineNode& start = *m_nodeOrder[i];
        Kq_SplineNode& end = *m_nodeOrder[i + 1];
        const Vector3 point1 = start.NodePosition();
        const Vector3 handle1 = start.HandleFrontPosition();
        const Vector3 point2 = end.NodePosition();
        const Vector3 handle2 = end.HandleBackPosition();
        if (i < m_curveArray.size()) {
            const Kq_CurveBezier& kept = m_curveArray[i];
            if (SameBits(kept.Point1(), point1) && SameBits(kept.Handle1(), handle1) &&
                SameBits(kept.Point2(), point2) && SameBits(kept.Handle2(), handle2))
                continue;
            Kq_CurveBezier& moved = m_curveArray[i];
            moved.SetPoint1(point1);
            moved.SetHandle1(handle1);
            moved.SetPoint2(point2);
            moved.SetHandle2(handle2);
            moved.m_fLength = -1.0f;  // measured by its first Length()
        } else {
            m_curveArray.emplace_back(point1, handle1, point2, handle2);
        }
    }
    // A node's length point is read and written through the spline it is attached to, which
    // first lands its own pending lengths. A node attached to another spline gets this spline's
    // value now, after that spline's, so that a shared node still holds the value of the last
    // build that wrote it.
    bool shared = false;
    for (const engine::Ref<Kq_SplineNode>& entry : m_nodeOrder)
        if (entry->AttachSpline() != this) shared = true;
    if (shared)
        UpdateLength();
    else
        m_bLengthsPending = true;
}

void Kq_Spline::UpdateLength() {
    m_bLengthsPending = false;
    m_fLength = 0.0f;
    if (m_nodeOrder.empty()) return;
    if (Kq_SplineNode* first = m_nodeOrder[0].Get()) first->SetLengthPositionOnSpline(0.0f);
    for (std::size_t i = 0; i < m_curveArray.size(); ++i) {
        m_fLength = m_fLength + m_curveArray[i].Length();
        if (i + 1 < m_nodeOrder.size())
            if (Kq_SplineNode* node = m_nodeOrder[i + 1].Get())
                node->SetLengthPositionOnSpline(m_fLength);
    }
}

// ---- queries ----

Vector3 Kq_Spline::FirstNodePosition() const {
    if (!m_nodeOrder.empty())
        if (const Kq_SplineNode* node = m_nodeOrder[0].Get()) return node->NodePosition();
    return Vector3::Zero();
}

int Kq_Spline::SegmentAtLengthPoint(float _length, float& _sum) {
    _sum = 0.0f;
    int walked = 0;
    return WalkToLengthPoint(_length, _sum, walked);
}

inline int Kq_Spline::WalkToLengthPoint(float _length, float& _sum, int& _walked) {
    // The sum is built in the same order as m_fLength, so for _length below m_fLength it reaches
    // _length by the last segment. A NaN fails every comparison and leaves the walk at 0, which
    // would pick segment -1: it gets segment 0 (and a NaN point).
    const int count = static_cast<int>(m_curveArray.size());
    while (_sum < _length && _walked < count) {
        _sum = _sum + m_curveArray[_walked].Length();
        ++_walked;
    }
    if (_walked == 0) {
        _walked = 1;
        _sum = m_curveArray[0].Length();
    }
    return _walked - 1;
}

void Kq_Spline::EnsureBuilt() {
    BeforeQuery();
    if (!m_bHasCurveArray) {
        UpdateSpline();
        SettleLengths();
    }
}

bool Kq_Spline::PositionAtEnds(float _length, Vector3& _position) {
    const int count = static_cast<int>(m_curveArray.size());
    if (count == 0)
        _position = FirstNodePosition();
    else if (_length <= 0.0f)
        _position = m_curveArray[0].GetWorldPostionAtCoef(0.0f);
    else if (_length >= m_fLength)
        _position = m_curveArray[count - 1].GetWorldPostionAtCoef(1.0f);
    else
        return false;
    return true;
}

Vector3 Kq_Spline::PositionInSegment(int _segment, float _sum, float _length) {
    // A length point on an inner node belongs to the segment that ends there (coefficient 1). A
    // segment of length 0 is never chosen: adding it does not move the sum past _length.
    Kq_CurveBezier& curve = m_curveArray[static_cast<std::size_t>(_segment)];
    const float curveLength = curve.Length();
    const float coef = (_length - (_sum - curveLength)) / curveLength;
    return curve.GetWorldPostionAtCoef(coef);
}

Vector3 Kq_Spline::GetPositionAtLengthPoint(float _length) {
    EnsureBuilt();
    Vector3 position;
    if (PositionAtEnds(_length, position)) return position;
    float sum = 0.0f;
    const int segment = SegmentAtLengthPoint(_length, sum);
    return PositionInSegment(segment, sum, _length);
}

void Kq_Spline::GetPositionsAtLengthPoints(const float* _lengths, Vector3* _positions, int count) {
    EnsureBuilt();
    // For a larger length point the walk passes through the same sums as for a smaller one, so
    // it goes on from where the last point left it; a step back (or a NaN) starts it again.
    float sum = 0.0f;
    int walked = 0;
    float previous = 0.0f;
    for (int i = 0; i < count; ++i) {
        const float length = _lengths[i];
        if (PositionAtEnds(length, _positions[i])) continue;
        if (!(length >= previous)) {
            sum = 0.0f;
            walked = 0;
        }
        previous = length;
        const int segment = WalkToLengthPoint(length, sum, walked);
        _positions[i] = PositionInSegment(segment, sum, length);
    }
}

Vector3 Kq_Spline::GetNextNodePositionAtLengthPoint(float _length) {
    BeforeQuery();
    const int count = static_cast<int>(m_curveArray.size());
    if (count == 0) return FirstNodePosition();
    if (_length <= 0.0f) return m_curveArray[0].Point2();
    if (_length >= m_fLength) return m_curveArray[count - 1].Point2();
    float sum = 0.0f;
    return m_curveArray[SegmentAtLengthPoint(_length, sum)].Point2();
}

Vector3 Kq_Spline::GetPreviousNodePositionAtLengthPoint(float _length) {
    BeforeQuery();
    const int count = static_cast<int>(m_curveArray.size());
    if (count == 0) return FirstNodePosition();
    if (_length <= 0.0f) return m_curveArray[0].Point1();
    if (_length >= m_fLength) return m_curveArray[count - 1].Point1();
    float sum = 0.0f;
    return m_curveArray[SegmentAtLengthPoint(_length, sum)].Point1();
}

float Kq_Spline::GetNearestSplineCoef(Vector3 _vPosition, float _fStartStep, int _nbPass,
                                      float _fMinSplinePosition, float _fMaxSplinePosition) {
    BeforeQuery();
    float lower = _fMinSplinePosition;
    float upper = _fMaxSplinePosition;
    if (upper < 0.0f) upper = m_fLength;
    // A path of length 0 is all start, and the answer below divides by the length.
    if (!(m_fLength > 0.0f)) return 0.0f;

    // 0.33333 rather than 1/3: the first pass's last sample lands just short of the end.
    const float third = upper * 0.33333f;
    float step = _fStartStep < third ? _fStartStep : third;
    float best = lower;
    for (int pass = 0; pass < _nbPass; ++pass) {
        float reference = SqrDistance(_vPosition, GetPositionAtLengthPoint(lower));
        step = step * 0.5f;
        float x = lower;
        while (x < upper) {
            const float d = SqrDistance(_vPosition, GetPositionAtLengthPoint(x));
            if (d < reference) {
                reference = d;
                best = x;
            }
            const float next = x + step;
            // A step of 0 or less, or one too small to change x, would sample forever; the later
            // passes only halve it further. This also ends a large pass count once the halved
            // step has run out of bits, before the bounds collapse onto best.
            if (!(next > x)) return best / m_fLength;
            x = next;
        }
        lower = engine::Mathf::Clamp(best - step, 0.0f, m_fLength);
        upper = engine::Mathf::Clamp(best + step, 0.0f, m_fLength);
    }
    return best / m_fLength;
}

float Kq_Spline::GetNearestSplineCoef(Vector3 _vPosition) {
    BeforeQuery();
    return GetNearestSplineCoef(_vPosition, m_fLength, 10, 0.0f, -1.0f);
}

Vector3 Kq_Spline::GetNearestSplinePosition(Vector3 _vPosition, float _fStartStep, int _nbPass,
                                            float _fMinSplinePosition, float _fMaxSplinePosition) {
    BeforeQuery();
    if (_fMaxSplinePosition < 0.0f) _fMaxSplinePosition = m_fLength;
    const float coef = GetNearestSplineCoef(_vPosition, _fStartStep, _nbPass, _fMinSplinePosition,
                                            _fMaxSplinePosition);
    return GetPositionAtLengthPoint(coef * m_fLength);
}

Vector3 Kq_Spline::GetNearestSplinePosition(Vector3 _vPosition) {
    BeforeQuery();
    return GetNearestSplinePosition(_vPosition, 200.0f, 10, 0.0f, m_fLength);
}

Vector3 Kq_Spline::GetTangentAtCoef(float _fCoef, Vector3 _splinePoint) {
    BeforeQuery();
    // No direction on a path of length 0 (and the step below divides by the length).
    if (!(m_fLength > 0.0f)) return Vector3::Zero();
    const float d = 0.001f / m_fLength;
    Vector3 ahead = _splinePoint;
    if (_fCoef <= 1.0f - d) ahead = GetPositionAtLengthPoint(m_fLength * (d + _fCoef));
    Vector3 behind = _splinePoint;
    if (_fCoef > d) behind = GetPositionAtLengthPoint((_fCoef - d) * m_fLength);

    const Vector3 diff{ahead.x - behind.x, ahead.y - behind.y, ahead.z - behind.z};
    const float magnitude = std::sqrt(diff.x * diff.x + diff.y * diff.y + diff.z * diff.z);
    if (!(magnitude > 0.00001f)) return Vector3::Zero();
    return {diff.x / magnitude, diff.y / magnitude, diff.z / magnitude};
}

Vector3 Kq_Spline::GetTangentAtCoef(float _fCoef) {
    BeforeQuery();
    return GetTangentAtCoef(_fCoef, GetPositionAtLengthPoint(m_fLength * _fCoef));
}

}  // namespace game
