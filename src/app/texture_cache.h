// The preview's textures of drawn sheet sides, so that a steady frame draws from memory.
// Empty until the preview fills it.
#pragma once

namespace qb {

struct TextureCache {};

}  // namespace qb
