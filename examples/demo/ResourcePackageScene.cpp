// SPDX-License-Identifier: Apache-2.0
// Resource packages: builds a small package with the package builder into the
// platform's "/res" folder (one resource split into parts, one overridden by a
// file in "/data"), opens it through the file manager and shows what reads
// back, including a gzip round trip of one resource.

#include <KD/kdext.h>
#include <mapcore/io/ByteArrayInputStream.h>
#include <mapcore/io/ByteArrayOutputStream.h>
#include <mapcore/io/FileManager.h>
#include <mapcore/io/FileOutputStream.h>
#include <mapcore/io/resource/PackageBuilder.h>
#include <mapcore/io/zip/GzipInputStream.h>
#include <mapcore/io/zip/GzipOutputStream.h>

#include <algorithm>
#include <boost/make_shared.hpp>
#include <string>
#include <vector>

#include "DemoScene.h"

namespace {

// The 2500-byte atlas splits into pieces of 1000, 1000 and 500 bytes, so offsets 2000 to 2499 lie
// in the third piece.
const unsigned int kBlockSize = 1000;
const int kAtlasSize = 2500;

// Byte i is i % 251, so the expected value at any offset can be worked out; for example offsets
// 2200 to 2203 hold 192, 193, 194 and 195.
std::vector<unsigned char> atlasBytes() {
    std::vector<unsigned char> bytes(kAtlasSize);
    for (int i = 0; i < kAtlasSize; ++i) {
        bytes[i] = static_cast<unsigned char>(i % 251);
    }
    return bytes;
}

// Reads the whole stream at once, with available() as its length; for an empty stream the read is
// skipped and the result is empty.
std::string readText(IO::InputStream& stream) {
    std::string text(static_cast<size_t>(stream.available()), '\0');
    if (!text.empty()) {
        stream.read(&text[0], static_cast<int>(text.size()));
    }
    return text;
}

// Main thread only.
class ResourcePackageScene : public DemoScene {
public:
    // Order matters: the package and the /data override are both written before the resource file
    // system starts, so it sees both; it is shut down after show(); done() is called on every
    // path.
    void run(Done done) override {
        std::string package = std::string("/res/") + kdGetStringZVR(KD_STRING_PACKAGE_NAME_ZVR) + ".pak";
        if (build(package)) {
            writeOverride();
            IO::FileManager::initResourceFileSystem();
            show();
            IO::FileManager::shutdownResourceFileSystem();
        }
        done();
    }

private:
    static bool build(const std::string& package) {
        if (!pack(package)) {
            demo::say("cannot write %s", package.c_str());
            return false;
        }
        KDStat info;
        kdStat(package.c_str(), &info);
        demo::say(
            "built %s (%lld bytes): readme.txt and greeting.txt deflated, atlas.bin (%d bytes) stored "
            "in blocks of %u as atlas.bin, atlas.bin.part001, atlas.bin.part002",
            package.c_str(), static_cast<long long>(info.st_size), kAtlasSize, kBlockSize);
        return true;
    }

    // The package is complete once the builder has finished and the file is closed.
    static bool pack(const std::string& package) {
        boost::shared_ptr<IO::FileOutputStream> out = boost::make_shared<IO::FileOutputStream>();
        if (!out->init(package.c_str())) {
            return false;
        }
        // The last argument of addResource is true for the two text resources, which the message
        // in build reports as deflated, and false for the atlas, which is stored; && stops at the
        // first resource that fails.
        IO::Resource::PackageBuilder builder(out, kBlockSize);
        const std::string readme = "Resources ship in one zip package; big ones are split into parts.";
        const std::string greeting = "Hello from the package";
        std::vector<unsigned char> atlas = atlasBytes();
        return builder.addResource("readme.txt", readme.data(), readme.size(), true) &&
               builder.addResource("greeting.txt", greeting.data(), greeting.size(), true) &&
               builder.addResource("atlas.bin", atlas.data(), atlas.size(), false);
    }

    // Written after the package and before the resource file system starts, so greeting.txt should
    // read back from /data rather than from the package.
    static void writeOverride() {
        IO::FileOutputStream out;
        const std::string text = "Hello from /data, which overrides the package";
        if (out.init("/data/greeting.txt")) {
            out.write(text.data(), static_cast<int>(text.size()));
            demo::say("wrote the override /data/greeting.txt");
        }
    }

    static void show() {
        boost::shared_ptr<IO::InputStream> readme = IO::FileManager::openInputRes("readme.txt");
        demo::say("readme.txt: \"%s\"", readme ? readText(*readme).c_str() : "(missing)");
        boost::shared_ptr<IO::InputStream> greeting = IO::FileManager::openInputRes("greeting.txt");
        demo::say("greeting.txt: \"%s\"", greeting ? readText(*greeting).c_str() : "(missing)");

        boost::shared_ptr<IO::InputStream> atlas = IO::FileManager::openInputRes("atlas.bin");
        if (atlas) {
            // Offset 2200 lies in the third piece, so this read checks seeking across parts; the
            // expected bytes are 192 to 195.
            atlas->seek(2200, KD_SEEK_SET);
            unsigned char bytes[4];
            atlas->read(bytes, sizeof(bytes));
            std::vector<unsigned char> expected = atlasBytes();
            bool same = std::equal(bytes, bytes + 4, expected.begin() + 2200);
            // After reading 4 bytes at 2200 the position is 2204, and available() plus tell()
            // gives back the full length, 2500.
            demo::say("atlas.bin: %lld bytes; after seeking to 2200 (in .part002) read %u %u %u %u: %s",
                      static_cast<long long>(atlas->available() + atlas->tell()), bytes[0], bytes[1],
                      bytes[2], bytes[3], same ? "as packed" : "WRONG");
            // Back to the start, one read of 2500 bytes has to cross both part boundaries.
            atlas->seek(0, KD_SEEK_SET);
            std::vector<unsigned char> all(kAtlasSize);
            int count = atlas->read(all.data(), kAtlasSize);
            demo::say("atlas.bin: read %d bytes across all parts: %s", count,
                      all == expected ? "as packed" : "WRONG");
            gzipRoundTrip(all);
        }
        demo::say("missing.png gives %s",
                  IO::FileManager::openInputRes("missing.png") ? "a stream" : "no stream");
    }

    static void gzipRoundTrip(const std::vector<unsigned char>& data) {
        IO::ByteArrayOutputStream compressed;
        {
            IO::Zip::GzipOutputStream gzip(&compressed);
            gzip.write(data.data(), static_cast<int>(data.size()));
        }
        IO::ByteArrayInputStream in(compressed.getData().data(),
                                    static_cast<int>(compressed.getData().size()));
        IO::Zip::GzipInputStream unzipped(&in);
        // The output buffer is sized from what the decompressing stream reports as available.
        std::vector<unsigned char> back(static_cast<size_t>(unzipped.available()));
        if (!back.empty()) {
            unzipped.read(back.data(), static_cast<int>(back.size()));
        }
        demo::say("gzip: %zu bytes compressed to %zu and back: %s", data.size(), compressed.getData().size(),
                  back == data ? "identical" : "DIFFERENT");
    }
};

DemoSceneRegistration<ResourcePackageScene> registration("Resource packages", 40);

}  // namespace
