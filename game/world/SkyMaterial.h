// The sky's material as the scene names it: named float properties ("_Blend_new" mixes night into
// day) and the two skies' colours. The client's renderer draws the sky from it.
#pragma once

#include "engine/math/Math.h"
#include "engine/scene/Behaviour.h"

#include <map>
#include <string>

namespace game {

class SkyMaterial : public bm::Behaviour {
public:
    static constexpr const char* kBlendProperty = "_Blend_new";

    void SetFloat(const std::string& name, float value) { floats_[name] = value; }
    // `fallback` when the property was never set.
    float GetFloat(const std::string& name, float fallback = 0.0f) const;

    // Night (blend 0) and day (blend 1) skies, zenith and horizon.
    bm::float4 nightZenith{0.02f, 0.03f, 0.08f, 1.0f};
    bm::float4 nightHorizon{0.10f, 0.10f, 0.18f, 1.0f};
    bm::float4 dayZenith{0.18f, 0.42f, 0.85f, 1.0f};
    bm::float4 dayHorizon{0.70f, 0.80f, 0.92f, 1.0f};

protected:
    void ReadFields(bm::SceneFields& fields) override;

private:
    std::map<std::string, float> floats_;
};

}  // namespace game
