// One binding of an action map: a control path, or a composite followed by its part bindings,
// with its processors and binding groups, as the map's JSON gives them and as resolved at load.
#pragma once

#include "engine/input/ControlPath.h"
#include "engine/input/InputProcessor.h"

#include <string>
#include <string_view>
#include <vector>

namespace bm {

enum class CompositeKind : uint8_t { None, Vector2D, Axis1D };

struct InputBinding {
    // As stored.
    std::string name;
    std::string id;
    std::string path;
    std::string interactions;
    std::string processors;
    std::string groups;  // ';'-separated binding groups, empty entries ignored
    std::string action;
    bool isComposite = false;
    bool isPartOfComposite = false;

    // Resolved at load.
    std::vector<std::string> groupList;
    std::vector<InputProcessor> processorList;
    ResolvedControlPath control;                    // not for composites
    CompositeKind composite = CompositeKind::None;  // composites only
    bool normalize = true;                          // 2D vector: length capped at 1
    float minValue = -1.0f;                         // 1D axis
    float maxValue = 1.0f;
    int part = -1;            // parts: 2D up, down, left, right = 0..3; 1D negative, positive = 0, 1
    int compositeIndex = -1;  // parts: index of their composite in the map's bindings

    bool InGroup(std::string_view group) const {
        for (const std::string& g : groupList) {
            if (g == group) return true;
        }
        return false;
    }
};

}  // namespace bm
