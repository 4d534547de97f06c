#pragma once

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace engine {
class Registry;
}

namespace game {

class Kq_SplineNode;

// A handle of a spline node, on a direct child of the node object. Which of a node's two handles
// is the front one is the node's choice, not the handle's.
class Kq_SplineHandle : public engine::Component {
    // The node on the parent object.
    engine::Ref<Kq_SplineNode> m_attachNode;

public:
    static void Register(engine::Registry& r);

    Kq_SplineNode* AttachNode() const { return m_attachNode.Get(); }
    void SetAttachNode(Kq_SplineNode* node) { m_attachNode.Reset(node); }

    // A solid cube that turns and stretches with the handle object, and a white line to the node.
    void MyOnDrawGizmos();

    void OnStart() override;
    void OnDrawOverlay() override;

private:
    // Attaches to the node on the parent object; a handle at the scene root has none.
    void SetAttachNode();
};

}  // namespace game
