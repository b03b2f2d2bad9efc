// The common base of registered screens and popups, so the view registry can hand them out by type.
#pragma once

namespace game {

class BaseUI {
public:
    virtual ~BaseUI() = default;
};

}  // namespace game
