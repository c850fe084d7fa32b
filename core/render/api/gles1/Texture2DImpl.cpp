// SPDX-License-Identifier: Apache-2.0
#include "render/api/gles1/Texture2DImpl.h"

#include <GLES/glext.h>
#include <KD/kd.h>

namespace Render {
namespace API {
namespace GLES1 {

namespace {

// Creates GL 2D textures from the engine's texture settings and updates rectangles of them. The
// constructor binds a new texture, sets its filtering and wrapping, uploads the pixels through
// upload() and then unbinds. setSubData() binds, writes a sub-rectangle and unbinds. The helpers
// in the anonymous namespace turn the engine's format, filter and wrap values into GL values.
const unsigned kPaletteBytes = 256 * 3;

GLenum glFormat(TextureFormat format) {
    switch (format) {
        case FORMAT_RGB:
            return GL_RGB;
        case FORMAT_RGBA:
            return GL_RGBA;
        case FORMAT_ALPHA:
            return GL_ALPHA;
        case FORMAT_LUMINANCE:
            return GL_LUMINANCE;
        case FORMAT_PALETTE8_RGB8:
            return GL_PALETTE8_RGB8_OES;
    }
    // Any format value not listed asserts and falls back to RGBA.
    KD_ASSERT(false);
    return GL_RGBA;
}

void setFilter(TextureFilter filter) {
    // Any filter other than linear or trilinear samples the nearest texel.
    GLint minFilter = GL_NEAREST;
    GLint magFilter = GL_NEAREST;
    if (filter == FILTER_LINEAR) {
        minFilter = GL_LINEAR;
        magFilter = GL_LINEAR;
    } else if (filter == FILTER_TRILINEAR) {
        // Minifying blends the two nearest mip levels. Magnifying only ever uses the base level,
        // so plain linear is enough.
        minFilter = GL_LINEAR_MIPMAP_LINEAR;
        magFilter = GL_LINEAR;
        // Must be set before the upload that should fill the mipmaps.
        glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
}

GLint glWrap(TextureWrap wrap) {
    return wrap == WRAP_REPEAT ? GL_REPEAT : GL_CLAMP_TO_EDGE;
}

}  // namespace

Texture2DImpl::Texture2DImpl(unsigned width, unsigned height, TextureFormat format, TextureFilter filter,
                             TextureWrap wrapS, TextureWrap wrapT, const void* data)
    : name(0), width(width), height(height), format(format) {
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    setFilter(filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, glWrap(wrapS));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, glWrap(wrapT));
    upload(data);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void Texture2DImpl::upload(const void* data) {
    const GLenum pixelFormat = glFormat(format);
    if (format == FORMAT_PALETTE8_RGB8) {
        // The palette is the data: there is no paletted texture without it.
        KD_ASSERT(data != nullptr);
        if (data == nullptr) {
            return;
        }
        // The size is one index byte per pixel plus the 256-entry RGB palette: a 64×32 texture
        // takes 2048 + 768 = 2816 bytes.
        glCompressedTexImage2D(GL_TEXTURE_2D, 0, pixelFormat, width, height, 0,
                               width * height + kPaletteBytes, data);
        return;
    }
    // Our rows are packed; GL would otherwise expect them padded to 4 bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The internal and external formats are the same. With null data, GL allocates the texture
    // without contents, and setSubData() can fill it later.
    glTexImage2D(GL_TEXTURE_2D, 0, pixelFormat, width, height, 0, pixelFormat, GL_UNSIGNED_BYTE, data);
}

void Texture2DImpl::release() {
    if (name != 0) {
        glDeleteTextures(1, &name);
        name = 0;
    }
}

void Texture2DImpl::setSubData(const void* data, int x, int y, int subWidth, int subHeight) {
    // Paletted textures are compressed in GL terms: they cannot be updated in part.
    KD_ASSERT(format != FORMAT_PALETTE8_RGB8);
    // After release() the name is 0, so the update does nothing.
    if (format == FORMAT_PALETTE8_RGB8 || name == 0) {
        return;
    }
    const GLenum pixelFormat = glFormat(format);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, subWidth, subHeight, pixelFormat, GL_UNSIGNED_BYTE, data);
    glBindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace GLES1
}  // namespace API
}  // namespace Render
