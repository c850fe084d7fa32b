// SPDX-License-Identifier: Apache-2.0
#include "Packer.h"

#include <pal/Simulation.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <boost/make_shared.hpp>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "io/FileOutputStream.h"
#include "io/resource/PackageBuilder.h"

namespace Pak {

namespace {

// The level the package builder deflates with.
const int kDeflateLevel = 7;

// Prints the reason to stderr; listing goes on without the file.
void skip(const std::string& path, const char* why) {
    std::fprintf(stderr, "mapcore-pak: skipping %s: %s\n", path.c_str(), why);
}

// Compares device and inode, so the package is recognised under any path or hard link that reaches
// it.
bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Reads exactly size bytes as stat gave them; a file that shrank since then fails the gcount
// check.
bool readFile(const std::string& path, off_t size, std::vector<unsigned char>& data) {
    std::ifstream in(path, std::ios::binary);
    data.resize(static_cast<std::size_t>(size));
    return in.read(reinterpret_cast<char*>(data.data()), size) && in.gcount() == size;
}

// The platform layer's tree is rooted at the host's "/", so a host path is a platform path once
// it is absolute and free of "..".
std::string platformPath(const std::string& hostPath) {
    // E.g. "/work/out/../p.pak" becomes "/work/p.pak"; links in the existing part of the path are
    // resolved too.
    return std::filesystem::weakly_canonical(std::filesystem::absolute(hostPath)).string();
}

}  // namespace

Packer::Packer(Options options) : options(std::move(options)) {}

std::vector<Packer::File> Packer::list(const std::string& folder, const std::string& package) const {
    struct stat output = {};
    // Taken before listing; an output that does not exist yet cannot match any file.
    const bool outputExists = ::stat(package.c_str(), &output) == 0;
    std::vector<File> files;
    std::error_code failure;
    const std::filesystem::path root(folder);
    // Links to folders are not entered: they may lead back up the tree.
    for (std::filesystem::recursive_directory_iterator it(root, failure), end; !failure && it != end;
         it.increment(failure)) {
        const std::string path = it->path().string();
        struct stat info = {};
        // stat follows links, so a link to a regular file is packed with its target's content
        // under the link's name.
        if (::stat(path.c_str(), &info) != 0) {
            skip(path, "cannot be read (a dangling link?)");
        } else if (S_ISDIR(info.st_mode)) {
            if (it->is_symlink()) {
                skip(path, "a link to a folder is not followed");
            }
        } else if (!S_ISREG(info.st_mode)) {
            // Reading a pipe or a device could wait for ever.
            skip(path, "not a regular file");
        } else if (outputExists && sameFile(info, output)) {
            skip(path, "it is the package being written");
        } else {
            // The name is relative to root with '/' separators, e.g. root "maps" and
            // "maps/a/b.bin" give "a/b.bin".
            files.push_back(File{path, it->path().lexically_relative(root).generic_string()});
        }
    }
    if (failure) {
        std::fprintf(stderr, "mapcore-pak: cannot list %s: %s\n", folder.c_str(), failure.message().c_str());
    }
    // The same folder always gives the same package.
    std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.name < b.name; });
    return files;
}

// Deflates into a scratch buffer only to count, giving up as soon as the
// output is as large as the input.
bool Packer::deflateShrinks(const std::vector<unsigned char>& data) const {
    z_stream stream = {};
    // Raw deflate (negative window bits, no header or trailer), at the builder's level; if setup
    // fails the answer is true and the file stays marked for compressing.
    if (deflateInit2(&stream, kDeflateLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return true;
    }
    unsigned char scratch[64 * 1024];
    stream.next_in = const_cast<unsigned char*>(data.data());
    std::size_t consumed = 0;
    std::size_t produced = 0;
    int status = Z_OK;
    // Gives up once the output reaches the input's size, e.g. at 1000 bytes out for a 1000-byte
    // file.
    while (status == Z_OK && produced < data.size()) {
        // avail_in is a uInt, so the input is handed over in pieces of at most 1 GiB.
        const std::size_t chunk = std::min<std::size_t>(data.size() - consumed, 1u << 30);
        stream.avail_in = static_cast<uInt>(chunk);
        stream.next_out = scratch;
        stream.avail_out = sizeof(scratch);
        // Z_FINISH is asked for only once the last piece has been handed over.
        status = deflate(&stream, consumed + chunk == data.size() ? Z_FINISH : Z_NO_FLUSH);
        consumed += chunk - stream.avail_in;
        produced += sizeof(scratch) - stream.avail_out;
    }
    deflateEnd(&stream);
    // The whole stream must have finished and come out strictly smaller.
    return status == Z_STREAM_END && produced < data.size();
}

bool Packer::storedBySuffix(const std::string& name) const {
    for (const std::string& suffix : options.storedSuffixes) {
        // A plain case-sensitive suffix test, e.g. ".png" matches "a/b.png" but not "a/b.PNG".
        if (suffix.size() <= name.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            return true;
        }
    }
    return false;
}

int Packer::pack(const std::string& folder, const std::string& package, std::string& error) {
    const std::filesystem::path parent = std::filesystem::absolute(package).parent_path();
    std::error_code ignored;
    if (!std::filesystem::is_directory(parent, ignored)) {
        // As zip does: a mistyped output path is not turned into new folders.
        error = "cannot write " + package + ": there is no folder " + parent.string();
        return -1;
    }
    const std::vector<File> files = list(folder, package);
    if (files.empty()) {
        // A zip archive without entries cannot be opened again.
        error = folder + " holds no files to pack";
        return -1;
    }
    // With the platform root at the host's "/", the absolute path from platformPath names the same
    // file.
    pal::setFileRoot("/");
    boost::shared_ptr<IO::FileOutputStream> out = boost::make_shared<IO::FileOutputStream>();
    if (!out->init(platformPath(package).c_str())) {
        error = "cannot write " + package;
        return -1;
    }
    int added = 0;
    {
        // Kept in its own block so the builder is destroyed, and anything it does then is done,
        // before out is released.
        IO::Resource::PackageBuilder builder(out, static_cast<unsigned int>(options.blockSize));
        for (const File& file : files) {
            std::vector<unsigned char> data;
            struct stat info = {};
            if (::stat(file.path.c_str(), &info) != 0 || !readFile(file.path, info.st_size, data)) {
                error = "cannot read " + file.path;
                break;
            }
            // unshrunk is a member and is not reset here, so it counts across calls to pack.
            bool compressed = options.compressed && !storedBySuffix(file.name);
            if (compressed && !deflateShrinks(data)) {
                compressed = false;
                ++unshrunk;
            }
            // The file's modification time goes in as the entry's date.
            if (!builder.addResource(file.name, data.data(), data.size(), compressed, info.st_mtime)) {
                error = "cannot add " + file.path + " (see the line above)";
                break;
            }
            ++added;
        }
    }
    out.reset();
    // Any error removes the package, so a partial one is never left behind.
    if (!error.empty()) {
        std::filesystem::remove(package, ignored);
        return -1;
    }
    return added;
}

}  // namespace Pak
