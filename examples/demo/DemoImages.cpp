// SPDX-License-Identifier: Apache-2.0
#include "DemoImages.h"

#include <png.h>

#include <boost/make_shared.hpp>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>
// clang-format off
#include <jpeglib.h>
// clang-format on

#include <mapcore/io/FileOutputStream.h>
#include <mapcore/io/resource/PackageBuilder.h>

namespace demo {

namespace {

typedef std::vector<unsigned char> Bytes;

// libpng's write hook: png_get_io_ptr returns the Bytes given to png_set_write_fn, and each chunk
// libpng emits is appended, so the PNG is built in memory.
void appendBytes(png_structp png, png_bytep data, png_size_t length) {
    Bytes* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Row-major RGBA, 4 bytes per pixel.
Bytes markerPixels(unsigned width, unsigned height) {
    Bytes rgba(static_cast<size_t>(width) * height * 4);
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            // Both axes are divided by half the height, so the ring stays round on a 100 × 60
            // image: dx spans about -1.67 to 1.67 and dy spans -1 to 1.
            const float dx = (x + 0.5f - width / 2.0f) / (height / 2.0f);
            const float dy = (y + 0.5f - height / 2.0f) / (height / 2.0f);
            // Peaks at 1 where the distance from the centre is 0.7, and reaches 0 at 0.45 and
            // 0.95; e.g. a distance of 0.8 gives 1 - 0.1 × 4 = 0.6, so alpha is 153.
            const float ring = 1.0f - std::fabs(std::sqrt(dx * dx + dy * dy) - 0.7f) * 4.0f;
            unsigned char* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
            p[0] = 255;
            p[1] = static_cast<unsigned char>(120 + 100 * dx * dx);
            p[2] = 30;
            // Pixels outside the band get a negative ring value and are fully transparent.
            p[3] = static_cast<unsigned char>(ring > 0 ? 255 * ring : 0);
        }
    }
    return rgba;
}

}  // namespace

bool packMarkerPng(const std::string& packagePath) {
    const unsigned width = 100;
    const unsigned height = 60;
    const Bytes rgba = markerPixels(width, height);
    Bytes file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // When libpng reports an error, it longjmps back here with setjmp returning non-zero, so
    // encoded becomes false, the block is skipped and the structs are still destroyed.
    bool encoded = info != nullptr && setjmp(png_jmpbuf(png)) == 0;
    if (encoded) {
        png_set_write_fn(png, &file, appendBytes, nullptr);
        // 8 bits per channel RGBA, not interlaced, matching the 4-byte pixels of markerPixels.
        png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (unsigned y = 0; y < height; ++y) {
            // Row y starts y × width × 4 bytes into the buffer, e.g. 400 bytes per row at width
            // 100.
            png_write_row(png, &rgba[static_cast<size_t>(y) * width * 4]);
        }
        png_write_end(png, nullptr);
    }
    // Frees both structs on success and after an error alike.
    png_destroy_write_struct(&png, &info);
    boost::shared_ptr<IO::FileOutputStream> out = boost::make_shared<IO::FileOutputStream>();
    // Nothing is packaged if encoding failed or the output file cannot be opened.
    if (!encoded || !out->init(packagePath.c_str())) {
        return false;
    }
    IO::Resource::PackageBuilder builder(out, 4096);
    return builder.addResource("marker.png", file.data(), file.size(), false);
}

bool writePhotoJpeg(const char* path) {
    const unsigned side = 64;
    // 64 × 64 × 3 = 12288 bytes of RGB.
    Bytes rgb(side * side * 3);
    for (unsigned y = 0; y < side; ++y) {
        for (unsigned x = 0; x < side; ++x) {
            unsigned char* p = &rgb[(y * side + x) * 3];
            // Red runs from 40 to 229 across the image, green from 80 to 206 down it, and blue
            // from 220 down to 94 along the diagonal.
            p[0] = static_cast<unsigned char>(40 + x * 3);
            p[1] = static_cast<unsigned char>(80 + y * 2);
            p[2] = static_cast<unsigned char>(220 - x - y);
        }
    }
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    // With libjpeg's standard error manager, a fatal error ends the process instead of returning
    // here.
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the output buffer and sets size when compression finishes; it is released
    // with free below.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = side;
    cinfo.image_height = side;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // jpeg_set_defaults reads in_color_space, so the colour space must be set before this call.
    jpeg_set_defaults(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    // jpeg_write_scanlines advances next_scanline, which ends the loop after 64 rows.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = &rgb[cinfo.next_scanline * side * 3];
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    IO::FileOutputStream out;
    // The file counts as written only if every byte of the JPEG was accepted.
    const bool written =
        out.init(path) && out.write(buffer, static_cast<int>(size)) == static_cast<int>(size);
    // The buffer is freed whether or not the write succeeded.
    std::free(buffer);
    return written;
}

}  // namespace demo
