// Textures for the painter: uploaded pictures that free themselves, behind a small interface
// so that code above it can be tested without OpenGL.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace qb {

// An uploaded picture; destroying it frees the texture.
class GuiTexture {
  public:
    virtual ~GuiTexture() = default;
    virtual std::uint64_t id() const = 0;  // what the painter draws with
};

class TextureUploader {
  public:
    virtual ~TextureUploader() = default;
    // `pixels` holds `height` rows of `stride` bytes, each pixel one native-endian 0xAARRGGBB
    // word, premultiplied (the drawing layer's pixmap layout). Null when it cannot be made.
    virtual std::unique_ptr<GuiTexture> upload(const std::string& name, std::uint32_t width,
                                               std::uint32_t height, const std::uint8_t* pixels,
                                               std::uint32_t stride) = 0;
    // The largest width and height the driver takes.
    virtual std::uint32_t max_size() const = 0;
};

// The window's uploader: OpenGL textures with linear filtering, clamped edges and no
// mipmaps, for the toolkit's painter. Use on the UI thread while the window's context exists.
std::shared_ptr<TextureUploader> make_gl_texture_uploader();

}  // namespace qb
