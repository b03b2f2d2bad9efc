// Everything of the engine's math in one include: vectors, matrices, quaternions, constants.
// Conventions: Y up, +Z forward, +X right (left-handed), radians, quaternions stored (x, y, z, w).
#pragma once

#include "engine/math/MathConstants.h"
#include "engine/math/Matrix.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"
