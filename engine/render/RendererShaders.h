// Internal to the renderer: the GLSL 3.30 sources of its programs.
#pragma once

namespace bm::shaders {

// Supplies the GLSL text for drawing meshes, their shadow depth, the sky behind them and textured
// sprites. MeshVertex skins and places a vertex for both mesh passes; MeshFragment then lights the
// surface, or ShadowFragment lets its depth through. Both drop pixels whose noise is below
// uDesolve, so a hole in a mesh is also a hole in its shadow. The in names of a fragment stage
// must match the out names of its vertex stage. Version has to come first when stages are joined,
// since GLSL allows only comments and white space before #version.
inline constexpr const char* Version = "#version 330 core\n";

// The dissolve pattern (value noise over the mesh's own space), the same in the main and the
// shadow pass; the fragment stages below are built as Version + DissolveFunctions + stage.
inline constexpr const char* DissolveFunctions = R"(
float Hash(vec3 p) {
    p = fract(p * 0.3183099 + vec3(0.1, 0.2, 0.3));
    p *= 17.0;
    return fract(p.x * p.y * p.z * (p.x + p.y + p.z));
}

float Noise(vec3 p) {
    vec3 i = floor(p);
    vec3 f = fract(p);
    f = f * f * (3.0 - 2.0 * f);
    return mix(mix(mix(Hash(i), Hash(i + vec3(1, 0, 0)), f.x), mix(Hash(i + vec3(0, 1, 0)), Hash(i + vec3(1, 1, 0)), f.x), f.y),
               mix(mix(Hash(i + vec3(0, 0, 1)), Hash(i + vec3(1, 0, 1)), f.x), mix(Hash(i + vec3(0, 1, 1)), Hash(i + vec3(1, 1, 1)), f.x), f.y),
               f.z);
}

float Dissolved(vec3 objectPosition) {
    return Noise(objectPosition * 7.0);
}
)";

// Shared by the main and the shadow pass: model, optional skinning by up to 64 joints.
inline constexpr const char* MeshVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
layout(location = 4) in uvec4 aJoints;
layout(location = 5) in vec4 aWeights;

uniform mat4 uModel;
uniform mat3 uNormalMatrix;
uniform mat4 uViewProjection;
uniform mat4 uLightViewProjection;
uniform int uJointCount;
uniform mat4 uJoints[64];

out vec3 vWorldPosition;
out vec3 vObjectPosition;
out vec3 vNormal;
out vec2 vUv;
out vec4 vColor;
out vec4 vLightPosition;

mat4 Joint(uint index) {
    return uJoints[min(int(index), uJointCount - 1)];
}

void main() {
    vec4 position = vec4(aPosition, 1.0);
    vec3 normal = aNormal;
    if (uJointCount > 0) {
        // Rigid parts (one joint, weight 1) are common; skipping empty weights saves three
        // matrix fetches per vertex on software GL.
        mat4 skin = aWeights.x * Joint(aJoints.x);
        if (aWeights.y > 0.0) skin += aWeights.y * Joint(aJoints.y);
        if (aWeights.z > 0.0) skin += aWeights.z * Joint(aJoints.z);
        if (aWeights.w > 0.0) skin += aWeights.w * Joint(aJoints.w);
        position = skin * position;
        normal = mat3(skin) * normal;
    }
    vec4 world = uModel * position;
    vWorldPosition = world.xyz;
    vObjectPosition = aPosition;
    vNormal = uNormalMatrix * normal;
    vUv = aUv;
    vColor = aColor;
    vLightPosition = uLightViewProjection * world;
    gl_Position = uViewProjection * world;
}
)";

// Dissolving runs first: with uDesolve 0.4 and uSize 0.1, noise 0.3 is discarded, 0.45 gets half
// the uShieldColor glow and 0.5 or more gets none. The floor on uSize keeps the two smoothstep
// edges apart, and the one on uFade avoids pow(0, 0). uSunDirection points the way the light
// travels, hence the minus, and back faces flip the normal. Points outside the shadow map count as
// lit; the 0.0015 taken off the depth keeps a surface from shadowing itself. Edge glow, emission
// and fog reach unlit materials too, and fog leaves alpha alone.
inline constexpr const char* MeshFragment = R"(
in vec3 vWorldPosition;
in vec3 vObjectPosition;
in vec3 vNormal;
in vec2 vUv;
in vec4 vColor;
in vec4 vLightPosition;

uniform vec4 uBaseColor;
uniform vec4 uEmission;
uniform bool uUnlit;
uniform sampler2D uTexture;
uniform vec3 uSunDirection;
uniform vec3 uSunColor;
uniform vec3 uAmbient;
uniform bool uShadows;
uniform sampler2DShadow uShadowMap;
uniform vec3 uCameraPosition;
uniform bool uFog;
uniform vec3 uFogColor;
uniform vec2 uFogRange;
uniform float uDesolve;
uniform float uFade;
uniform float uSize;
uniform float uSwitch;
uniform vec4 uShieldColor;

out vec4 fragColor;

float Shadow() {
    if (!uShadows) return 1.0;
    vec3 p = vLightPosition.xyz / vLightPosition.w * 0.5 + 0.5;
    if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
    // One linear-filtered compare: GL blends four depth tests, which softens edges enough.
    return texture(uShadowMap, vec3(p.xy, p.z - 0.0015));
}

void main() {
    vec4 albedo = uBaseColor * vColor * texture(uTexture, vUv);
    float edge = 0.0;
    if (uDesolve > 0.0) {
        float n = Dissolved(vObjectPosition);
        if (n < uDesolve) discard;
        edge = 1.0 - smoothstep(uDesolve, uDesolve + max(uSize, 0.0001), n);
    }
    vec3 color = albedo.rgb;
    if (!uUnlit) {
        vec3 normal = normalize(gl_FrontFacing ? vNormal : -vNormal);
        float diffuse = max(dot(normal, -uSunDirection), 0.0);
        float shadow = diffuse > 0.0 ? Shadow() : 1.0;
        color = albedo.rgb * (uAmbient + uSunColor * diffuse * shadow);
        if (uSwitch > 0.0) {
            vec3 toCamera = normalize(uCameraPosition - vWorldPosition);
            float rim = pow(1.0 - clamp(dot(normal, toCamera), 0.0, 1.0), max(uFade, 0.01));
            color += uShieldColor.rgb * rim * uSwitch;
        }
    }
    color += uShieldColor.rgb * edge + uEmission.rgb;
    if (uFog) {
        float distance = length(vWorldPosition - uCameraPosition);
        float f = clamp((distance - uFogRange.x) / max(uFogRange.y - uFogRange.x, 0.001), 0.0, 1.0);
        color = mix(color, uFogColor, f);
    }
    fragColor = vec4(color, albedo.a);
}
)";

// Writes no colour: the depth test stores the depth by itself, and discard is what keeps a
// dissolved pixel out of the shadow map. The comparison must stay the same as in MeshFragment, or
// shadow and surface would show different holes. The noise uses the position before skinning, so
// the pattern stays put on a moving limb.
inline constexpr const char* ShadowFragment = R"(
in vec3 vObjectPosition;
uniform float uDesolve;
void main() {
    if (uDesolve > 0.0 && Dissolved(vObjectPosition) < uDesolve) discard;
}
)";

// A triangle over the whole screen; the ray through each pixel picks the gradient colour.
inline constexpr const char* SkyVertex = R"(#version 330 core
out vec2 vNdc;
void main() {
    vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2) * 2.0 - 1.0;
    vNdc = p;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

// Takes the pixel's point on the far plane back to world space and subtracts the camera position
// to get the view ray, so the inverse matrix must include the camera's translation. The square
// root makes the colour leave the horizon quickly: at direction.y 0.25 it is already halfway to
// the zenith. Below the horizon the ground colour is complete at y = -1/6, about 10 degrees down.
// uBlend moves from the A pair at 0 to the B pair at 1, while the ground has a single colour.
inline constexpr const char* SkyFragment = R"(#version 330 core
in vec2 vNdc;
uniform mat4 uInverseViewProjection;
uniform vec3 uCameraPosition;
uniform vec4 uZenithA;
uniform vec4 uHorizonA;
uniform vec4 uZenithB;
uniform vec4 uHorizonB;
uniform vec4 uGround;
uniform float uBlend;
out vec4 fragColor;
void main() {
    vec4 far = uInverseViewProjection * vec4(vNdc, 1.0, 1.0);
    vec3 direction = normalize(far.xyz / far.w - uCameraPosition);
    vec3 zenith = mix(uZenithA.rgb, uZenithB.rgb, uBlend);
    vec3 horizon = mix(uHorizonA.rgb, uHorizonB.rgb, uBlend);
    vec3 color = direction.y >= 0.0 ? mix(horizon, zenith, sqrt(direction.y))
                                    : mix(horizon, uGround.rgb, clamp(-direction.y * 6.0, 0.0, 1.0));
    fragColor = vec4(color, 1.0);
}
)";

// Billboards, lines, beams and the 2D layer: positions already in place, a texture times a colour.
inline constexpr const char* SpriteVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uMatrix;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = uMatrix * vec4(aPosition, 1.0);
}
)";

// Colour and alpha multiply separately, with no lighting or fog. A white texture leaves the vertex
// colour as it is, and one with white colour and coverage in alpha, such as a font atlas, takes
// its colour from the vertices: vertex alpha 0.5 over coverage 0.5 gives 0.25. The colour is not
// multiplied by alpha here, which the blend function has to allow for.
inline constexpr const char* SpriteFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() {
    fragColor = vColor * texture(uTexture, vUv);
}
)";

}  // namespace bm::shaders
