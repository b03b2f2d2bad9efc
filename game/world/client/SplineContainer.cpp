// Knots of a scene spline from the container's children.
#include "game/world/client/SplineContainer.h"

#include "engine/scene/SceneFields.h"
#include "engine/scene/SceneObject.h"

namespace game {

void SplineContainer::ReadFields(bm::SceneFields& fields) { spline.Closed = fields.Bool("closed", spline.Closed); }

void SplineContainer::Awake() {
    spline.Knots.clear();
    for (size_t i = 0; i < Object().ChildCount(); ++i) spline.Knots.push_back(Object().Child(i).WorldPosition());
}

}  // namespace game
