// SPDX-License-Identifier: Apache-2.0
#include "io/FileManager.h"

#include <KD/kdext.h>

#include "io/FileInputStream.h"
#include "io/FileOutputStream.h"
#include "io/resource/ResourceFile.h"
#include "util/Logger.h"

namespace IO {

namespace {

// Size of the package path and override path buffers, terminator included.
const int kPathSize = 256;

// Index of the package, made by the first initResourceFileSystem. It stays empty if the package
// could not be opened, and the last shutdown resets it.
boost::shared_ptr<Resource::FileSystem> packageFileSystem;
// Number of init calls not yet matched by a shutdown; openInputRes refuses every name while it is
// zero.
int initFsCount = 0;
// Written once on the first init. Each openInputRes opens this path again.
char packagePath[kPathSize] = "";

}  // namespace

bool FileManager::isResourceFile(const char* aFileName) {
    KD_ASSERT(aFileName);
    if (!aFileName) {
        return false;
    }
    KD_ASSERT(kdStrlen(aFileName) >= 4);
    KD_ASSERT(aFileName[0] == '/');
    // Compares the four characters only, so "/resources/x" counts too; stops at a shorter
    // name's terminator.
    return kdStrncmp(aFileName, "/res", 4) == 0;
}

boost::shared_ptr<InputStream> FileManager::openInput(const char* aFileName) {
    KD_ASSERT(!isResourceFile(aFileName));
    return doOpenInput(aFileName);
}

boost::shared_ptr<InputStream> FileManager::doOpenInput(const char* aFileName) {
    // The stream is created first and handed back only once init has opened the file. On failure
    // its destructor finds no file and closes nothing.
    boost::shared_ptr<FileInputStream> stream(new FileInputStream());
    if (!stream->init(aFileName)) {
        return boost::shared_ptr<InputStream>();
    }
    return stream;
}

boost::shared_ptr<OutputStream> FileManager::openOutput(const char* aFileName) {
    KD_ASSERT(!isResourceFile(aFileName));
    boost::shared_ptr<FileOutputStream> stream(new FileOutputStream());
    if (!stream->init(aFileName)) {
        return boost::shared_ptr<OutputStream>();
    }
    return stream;
}

boost::shared_ptr<InputStream> FileManager::openInputRes(const char* aFileName) {
    if (initFsCount == 0) {
        Logger::log(Logger::Error, "FileManager::openInputRes()[resource file system not initialised] %s",
                    aFileName);
        return boost::shared_ptr<InputStream>();
    }
    char overridePath[kPathSize];
    // A cut path could name another file: a name too long to override is not overridden.
    int length = kdSprintf_s(overridePath, sizeof(overridePath), "/data/%s", aFileName);
    // Only a length below the buffer size is taken as the whole path. With the six-character
    // "/data/" prefix, a 249-character name gives 255 and is tried.
    if (length >= 0 && length < kPathSize) {
        boost::shared_ptr<InputStream> stream = doOpenInput(overridePath);
        if (stream) {
            return stream;
        }
    }
    // The package is reopened for every resource, so each returned stream reads through its own
    // handle and position, not one shared with other resources.
    boost::shared_ptr<InputStream> package =
        packageFileSystem ? doOpenInput(packagePath) : boost::shared_ptr<InputStream>();
    if (!package) {
        Logger::log(Logger::Info, "File %s not found in resource", aFileName);
        return boost::shared_ptr<InputStream>();
    }
    boost::shared_ptr<Resource::ResourceFile> resource(new Resource::ResourceFile(package));
    // Looks up aFileName through the index built at init; the result, empty or not, is returned as
    // is.
    return resource->openInputStream(aFileName, packageFileSystem);
}

void FileManager::initResourceFileSystem() {
    // Init and shutdown both run on the main thread, so the count and the index are never changed
    // by two threads at once.
    KD_ASSERT(kdThreadIsMainZVR());
    KD_ASSERT(initFsCount >= 0);
    if (initFsCount == 0) {
        const char* packageName = kdGetStringZVR(KD_STRING_PACKAGE_NAME_ZVR);
        // A missing package name gives "/res/.pak".
        kdSprintf_s(packagePath, sizeof(packagePath), "/res/%s.pak", packageName ? packageName : "");
        boost::shared_ptr<InputStream> package = doOpenInput(packagePath);
        if (package) {
            packageFileSystem = Resource::ResourceFile::createFileSystem(package);
        } else {
            // The count still rises below, so later inits do not retry. openInputRes then serves
            // overrides but finds no resources.
            Logger::log(Logger::Error, "FileManager::initResourceFileSystem()[could not open %s]",
                        packagePath);
        }
    }
    ++initFsCount;
}

void FileManager::shutdownResourceFileSystem() {
    KD_ASSERT(kdThreadIsMainZVR());
    KD_ASSERT(initFsCount > 0);
    // An unmatched call leaves the count at zero instead of taking it negative.
    if (initFsCount <= 0) {
        return;
    }
    --initFsCount;
    if (initFsCount == 0) {
        // Drops only this reference to the index; streams or objects still holding it keep it
        // alive.
        packageFileSystem.reset();
    }
}

void FileManager::scanDirectory(const char* dir, std::vector<std::string>& out, const char* suffix,
                                bool recursive) {
    KDDir* handle = kdOpenDir(dir);
    if (!handle) {
        Logger::log(Logger::Error, "FileManager::scanDirectory()[could not open dir]");
        return;
    }
    // A null suffix becomes empty, which every file matches.
    std::string ending = suffix ? suffix : "";
    for (KDDirent* entry = kdReadDir(handle); entry; entry = kdReadDir(handle)) {
        std::string name = entry->d_name;
        std::string path = std::string(dir) + "/" + name;
        // A link to a folder is not followed: it may lead back up the tree and never end. A link
        // to a file is listed as the file.
        KDStat info;
        // The lstat call describes the link itself rather than its target. An entry that cannot be
        // examined is skipped.
        if (kdLstatZVR(path.c_str(), &info) != 0) {
            continue;
        }
        const bool link = KD_ISLNK_ZVR(info.st_mode);
        // For a link, kdStat follows it. A broken link or a link to a folder is skipped; otherwise
        // info now describes the target file.
        if (link && (kdStat(path.c_str(), &info) != 0 || KD_ISDIR(info.st_mode))) {
            continue;
        }
        if (!KD_ISDIR(info.st_mode)) {
            // The suffix is matched against the end of the full path: ".png" matches "maps/a.png"
            // but not "maps/a.png.bak".
            if (ending.empty() || (ending.size() <= path.size() &&
                                   path.compare(path.size() - ending.size(), ending.size(), ending) == 0)) {
                out.push_back(path);
            }
        } else if (recursive && name != "." && name != "..") {
            // The joined path is passed down, so nested results carry the full path from the first
            // dir.
            scanDirectory(path.c_str(), out, suffix, recursive);
        }
    }
    // Reached after every entry; the continue paths inside the loop do not skip it.
    kdCloseDir(handle);
}

}  // namespace IO
