// SPDX-License-Identifier: Apache-2.0
#include "render/impl/TextureAccessors.h"

#include <KD/kd.h>

#include "io/ByteArrayInputStream.h"
#include "util/Logger.h"

namespace Render {

// Implements the accessor kinds that produce images for textures, and the Texture::Accessor
// factories that build them and return them through the base type. Each getImage() gets its image
// in its own way: it decodes a file through a stored loader, decodes its own encoded bytes, wraps
// raw pixels, or hands over a held image once. When no image results, it logs. Every result then
// passes through deliver(), which flips the image in place when the accessor was made with inverse
// set.
boost::shared_ptr<Image> FileAccessor::getImage() {
    boost::shared_ptr<Image> image = loader(path.c_str(), format);
    if (!image) {
        Logger::log(Logger::Info, "Image %s could not be read", path.c_str());
    }
    return deliver(image);
}

boost::shared_ptr<Image> BytesAccessor::getImage() {
    IO::ByteArrayInputStream in(bytes.data(), static_cast<int>(bytes.size()));
    boost::shared_ptr<Image> image = Image::createImage(&in, format);
    if (!image) {
        Logger::log(Logger::Info, "Image from bytes could not be read");
    }
    return deliver(image);
}

boost::shared_ptr<Image> RawBytesAccessor::getImage() {
    boost::shared_ptr<Image> image = Image::createImage(bytes, width, height, bitsPerPixel);
    if (!image) {
        Logger::log(Logger::Info, "Image from bytes could not be read");
    }
    return deliver(image);
}

boost::shared_ptr<Image> SingleAccessImageAccessor::getImage() {
    boost::shared_ptr<Image> handedOut;
    // The swap empties the member. A second call therefore gets null, logs, and trips deliver()'s
    // assertion.
    handedOut.swap(image);
    if (!handedOut) {
        Logger::log(Logger::Info, "Image already been accessed");
    }
    return deliver(handedOut);
}

boost::shared_ptr<Image> Texture::Accessor::deliver(const boost::shared_ptr<Image>& image) const {
    KD_ASSERT(image);
    // Only a non-null image is inverted. A null result passes through, in release builds, after
    // the assertion.
    if (image && inverse) {
        image->inverse();
    }
    return image;
}

boost::shared_ptr<Texture::Accessor> Texture::Accessor::createRawFileAccessor(bool inverse,
                                                                              Image::ImageFormat format,
                                                                              const std::string& path) {
    // The two file factories differ only in the loader they bind: plain files go through
    // Image::createImageFromFile, and resource files through Image::createImageFromResource.
    return boost::shared_ptr<Accessor>(
        new FileAccessor(inverse, format, path, FileAccessor::Loader::make<&Image::createImageFromFile>()));
}

boost::shared_ptr<Texture::Accessor> Texture::Accessor::createResourceFileAccessor(bool inverse,
                                                                                   Image::ImageFormat format,
                                                                                   const std::string& path) {
    return boost::shared_ptr<Accessor>(new FileAccessor(
        inverse, format, path, FileAccessor::Loader::make<&Image::createImageFromResource>()));
}

boost::shared_ptr<Texture::Accessor> Texture::Accessor::createBytesAccessor(
    bool inverse, Image::ImageFormat format, const std::vector<unsigned char>& bytes) {
    // The accessor keeps its own copy of the vector, so the caller may change or free theirs
    // afterwards.
    return boost::shared_ptr<Accessor>(new BytesAccessor(inverse, format, bytes));
}

boost::shared_ptr<Texture::Accessor> Texture::Accessor::createRawBytesAccessor(
    bool inverse, const std::vector<unsigned char>& bytes, unsigned width, unsigned height,
    unsigned bitsPerPixel) {
    return boost::shared_ptr<Accessor>(new RawBytesAccessor(inverse, bytes, width, height, bitsPerPixel));
}

boost::shared_ptr<Texture::Accessor> Texture::Accessor::createSingleAccessImageAccessor(
    bool inverse, const boost::shared_ptr<Image>& image) {
    return boost::shared_ptr<Accessor>(new SingleAccessImageAccessor(inverse, image));
}

}  // namespace Render
