// SPDX-License-Identifier: Apache-2.0
// Resource packages (zip archives, possibly with split resources) as the application opens them:
// the package "/res/<package name>.pak" indexed by the resource file system, then every resource
// it names opened through FileManager::openInputRes and read to its end.
#include <KD/kdext.h>
#include <pal/Simulation.h>

#include <boost/shared_ptr.hpp>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "io/ByteArrayInputStream.h"
#include "io/Exception.h"
#include "io/FileManager.h"
#include "io/zip/ZipFile.h"

namespace {

// Bounds the work per input: a damaged entry may claim gigabytes.
const long long kReadBudget = 1 << 20;
// Bounds how many entries of one package are opened, so an archive that lists thousands of names
// stays quick; the loop below stops at whichever of this count and the read budget runs out first.
const int kMaxResources = 64;

// Lists the entry names by parsing the same bytes directly as a zip archive; when ZipFile::init
// rejects them the list is empty and no resource is opened.
std::vector<std::string> entryNames(const uint8_t* data, size_t size) {
    std::vector<std::string> names;
    boost::shared_ptr<IO::InputStream> archive(new IO::ByteArrayInputStream(data, static_cast<int>(size)));
    boost::shared_ptr<IO::Zip::ZipFile> zip(new IO::Zip::ZipFile());
    if (!zip->init(archive, nullptr)) {
        return names;
    }
    for (const auto& entry : zip->getEntries()) {
        names.push_back(entry.first);
    }
    return names;
}

// Returns the bytes read, in chunks of at most 4096, until the budget is reached or available()
// reports nothing left; a name that openInputRes cannot open counts as zero. The last chunk may
// pass the budget by up to 4095 bytes.
long long readResource(const std::string& name, long long budget, bool exceptions) {
    boost::shared_ptr<IO::InputStream> stream = IO::FileManager::openInputRes(name.c_str());
    if (!stream) {
        return 0;
    }
    // Odd-numbered calls switch exceptions on, so both ways a stream reports errors are exercised;
    // an IO::Exception is caught below and the count so far is still returned.
    if (exceptions) {
        stream->enableExceptions();
    }
    long long total = 0;
    char buffer[4096];
    try {
        while (total < budget && stream->available() > 0) {
            const long long left = stream->available();
            const int length = left < static_cast<long long>(sizeof(buffer))
                                   ? static_cast<int>(left)
                                   : static_cast<int>(sizeof(buffer));
            const int got = stream->read(buffer, length);
            if (got <= 0) {
                break;
            }
            total += got;
        }
        // Seeking relative to the end runs even when the loop stopped early at the budget.
        stream->seek(-1, KD_SEEK_END);
        stream->read(buffer, 1);
    } catch (const IO::Exception&) {
    }
    return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The static initializer runs only on the first call, so the platform boots and the package
    // name is set once per process; the name "fuzz" is why the package is written as
    // "/res/fuzz.pak".
    static const bool named = [] {
        fuzz::bootPlatform();
        pal::setDeviceString(KD_STRING_PACKAGE_NAME_ZVR, "fuzz");
        return true;
    }();
    (void)named;
    fuzz::check(fuzz::writePlatformFile("/res/fuzz.pak", data, size), "the package is written");
    // Indexing comes after the write so it sees this input's package, and the shutdown at the end
    // drops it before the next input.
    IO::FileManager::initResourceFileSystem();
    long long budget = kReadBudget;
    int opened = 0;
    for (const std::string& name : entryNames(data, size)) {
        if (budget <= 0 || ++opened > kMaxResources) {
            break;
        }
        // For example, a first resource that yields 1048576 bytes leaves the budget at 0, and the
        // next iteration breaks.
        budget -= readResource(name, budget, (opened & 1) != 0);
    }
    IO::FileManager::shutdownResourceFileSystem();
    return 0;
}
