/*
 * Uploads pixel rows as OpenGL textures and hands each one out as an object that deletes its
 * texture name when destroyed. An upload checks the dimensions against the driver's limit, creates
 * and fills the texture, then reads the OpenGL error state to decide between the texture and null.
 * The limit is asked for once and cached in the uploader. These calls need a current context, and
 * so does destroying a texture.
 */
#include "app/ui/texture.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>

#include <algorithm>

namespace qb {

namespace {

class GlTexture final : public GuiTexture {
  public:
    explicit GlTexture(GLuint name) : name_(name) {}
    ~GlTexture() override { glDeleteTextures(1, &name_); }
    // Each object owns its name alone; a copy would delete the same texture twice.
    GlTexture(const GlTexture&) = delete;
    GlTexture& operator=(const GlTexture&) = delete;
    std::uint64_t id() const override { return name_; }

  private:
    GLuint name_;
};

class GlTextureUploader final : public TextureUploader {
  public:
    std::unique_ptr<GuiTexture> upload(const std::string& /*name*/, std::uint32_t width,
                                       std::uint32_t height, const std::uint8_t* pixels,
                                       std::uint32_t stride) override {
        // The row length is later given in whole pixels, so the stride must be a multiple of 4 and
        // cover the width: 100 pixels need at least 400 bytes.
        if (width == 0 || height == 0 || width > max_size() || height > max_size() ||
            stride % 4 != 0 || stride / 4 < width) {
            return nullptr;
        }
        // Empties errors left by earlier calls, so that the check after the upload reports only
        // this one.
        while (glGetError() != GL_NO_ERROR) {
        }
        GLuint name = 0;
        glGenTextures(1, &name);
        if (name == 0) return nullptr;
        // Owned from here on, so the name is freed on every later return that does not hand it
        // over.
        auto texture = std::make_unique<GlTexture>(name);
        GLint previous = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
        glBindTexture(GL_TEXTURE_2D, name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        // Skips padding at the row ends: a stride of 416 bytes is 104 pixels, of which only the
        // first width are read.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(stride / 4));
        // Native-endian 0xAARRGGBB words are what BGRA with the reversed packed type reads.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(width),
                     static_cast<GLsizei>(height), 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels);
        // Row length is context state; left set, it would skew later uploads that expect tightly
        // packed rows.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        const bool failed = glGetError() != GL_NO_ERROR;
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
        if (failed) return nullptr;  // frees the name
        return texture;
    }

    std::uint32_t max_size() const override {
        // Zero means not asked yet; the stored value is at least 1024.
        if (max_ == 0) {
            GLint v = 0;
            glGetIntegerv(GL_MAX_TEXTURE_SIZE, &v);
            // Every OpenGL 3.3 driver takes at least 1024.
            max_ = static_cast<std::uint32_t>(std::max<GLint>(v, 1024));
        }
        return max_;
    }

  private:
    mutable std::uint32_t max_ = 0;
};

}  // namespace

std::shared_ptr<TextureUploader> make_gl_texture_uploader() {
    return std::make_shared<GlTextureUploader>();
}

}  // namespace qb
