// SPDX-License-Identifier: Apache-2.0
#include "Extractor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace Pak {

namespace {

// Both modes pass through the process umask, so the files and folders made can have fewer
// permissions than these.
const mode_t kFolderMode = 0755;
const mode_t kFileMode = 0644;

// Builds "path: what: reason" from errno, so it must be called straight after the failing call,
// before anything else can change errno.
std::string failure(const std::string& path, const char* what) {
    return path + ": " + what + ": " + std::strerror(errno);
}

// The entry's local date as a file time; -1 when it is no date.
std::time_t dateOf(const PackageReader::Entry& entry) {
    // The fields are read as local time, and tm_isdst = -1 lets mktime choose daylight saving;
    // e.g. year 2021, month 3 gives tm_year 121 and tm_mon 2.
    std::tm local = {};
    local.tm_year = entry.year - 1900;
    local.tm_mon = entry.month - 1;
    local.tm_mday = entry.day;
    local.tm_hour = entry.hour;
    local.tm_min = entry.minute;
    local.tm_sec = entry.second;
    local.tm_isdst = -1;
    // A year before 1980 or a day of 0 (as in an all-zero date) gives -1, and the file then keeps
    // the time it was created.
    return entry.year >= 1980 && entry.day >= 1 ? std::mktime(&local) : -1;
}

// Loops because write may take fewer bytes than asked; it retries on EINTR and returns false on
// any other error or a zero-byte write, with errno left as write set it.
bool writeAll(int fd, const unsigned char* data, std::size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        data += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

// Only a reference is kept, so the reader must outlive the extractor and be opened before extract
// is called.
Extractor::Extractor(PackageReader& reader, std::uint64_t maxBytes) : reader(reader), maxBytes(maxBytes) {}

// Runs over every resource before anything is written, so a refusal leaves the disk untouched; the
// limit applies to the running sum, e.g. maxBytes 100 with sizes 60 and 50 is refused at 110 even
// though each fits alone.
bool Extractor::check(std::string& error) const {
    std::uint64_t total = 0;
    for (const PackageReader::Resource& resource : reader.resources()) {
        const std::string unsafe = PackageReader::unsafeName(resource.name);
        if (!unsafe.empty()) {
            error = "entry \"" + resource.name + "\" is refused: " + unsafe;
            return false;
        }
        for (std::size_t index : resource.parts) {
            // A resource is refused if any of its parts, not only the first, is a link.
            if (reader.entries()[index].symbolicLink) {
                error = "entry \"" + resource.name + "\" is refused: a symbolic link";
                return false;
            }
        }
        total += resource.size;
        if (total > maxBytes) {
            error = "the package declares more than " + std::to_string(maxBytes) + " bytes (--max-bytes)";
            return false;
        }
    }
    return true;
}

long Extractor::extract(const std::string& folder, std::string& error) {
    if (!check(error)) {
        return -1;
    }
    // An existing folder is used as it is; files already in it are not overwritten, because write
    // creates with O_EXCL.
    if (::mkdir(folder.c_str(), kFolderMode) != 0 && errno != EEXIST) {
        error = failure(folder, "cannot make the folder");
        return -1;
    }
    // Every later folder and file is reached through this descriptor with the *at calls, not by
    // joining path strings.
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) {
        error = failure(folder, "cannot open the folder");
        return -1;
    }
    long written = 0;
    for (const PackageReader::Resource& resource : reader.resources()) {
        if (!write(folderFd, resource, error)) {
            ::close(folderFd);
            return -1;
        }
        // A name ending in '/' is a folder entry and is not counted; back() is safe because check
        // refused empty names.
        written += resource.name.back() == '/' ? 0 : 1;
    }
    ::close(folderFd);
    return written;
}

int Extractor::openParent(int folderFd, const std::string& path, std::string& leaf, std::string& error) {
    // A duplicate is taken so that closing current on the way never closes the caller's folderFd;
    // the caller owns the descriptor returned.
    int current = ::dup(folderFd);
    std::size_t start = 0;
    // Each '/'-ended component is made and entered in turn; e.g. "a/b/c.txt" enters a, then b, and
    // leaves "c.txt" as leaf, while "a/b/" leaves an empty leaf.
    for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', start)) {
        const std::string component = path.substr(start, slash - start);
        start = slash + 1;
        // EEXIST is accepted here; whether the existing name is a folder is settled by the
        // O_DIRECTORY open below.
        if (::mkdirat(current, component.c_str(), kFolderMode) != 0 && errno != EEXIST) {
            error = failure(path, "cannot make a folder");
            ::close(current);
            return -1;
        }
        // O_NOFOLLOW: a link planted as a folder (by this package or before it) is not entered.
        const int next =
            ::openat(current, component.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(current);
        if (next < 0) {
            error = failure(path, "a folder on the way is a link or no folder");
            return -1;
        }
        current = next;
    }
    leaf = path.substr(start);
    return current;
}

bool Extractor::write(int folderFd, const PackageReader::Resource& resource, std::string& error) {
    std::string leaf;
    const int parent = openParent(folderFd, resource.name, leaf, error);
    if (parent < 0) {
        return false;
    }
    // An empty leaf is a folder entry, whose folders openParent has already made.
    if (leaf.empty()) {
        ::close(parent);
        return true;
    }
    // O_EXCL and O_NOFOLLOW make the open fail if anything, a link included, already has this
    // name.
    const int fd =
        ::openat(parent, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
    if (fd < 0) {
        error = errno == EEXIST ? resource.name + ": exists already (extract into a new folder)"
                                : failure(resource.name, "cannot create");
        ::close(parent);
        return false;
    }
    bool ok = reader.read(
        resource, [fd](const unsigned char* data, std::size_t length) { return writeAll(fd, data, length); },
        error);
    // The date comes from the first part; parts is never empty, since grouping always puts the
    // head entry first.
    const std::time_t date = dateOf(reader.entries()[resource.parts.front()]);
    if (ok && date >= 0) {
        const timespec times[2] = {{date, 0}, {date, 0}};
        ::futimens(fd, times);
    }
    // close can report a deferred write error; it is reported only when nothing failed before, so
    // the first error message is kept.
    if (::close(fd) != 0 && ok) {
        error = failure(resource.name, "cannot write");
        ok = false;
    }
    // Removed through parent by its leaf name, so a partly written file does not remain.
    if (!ok) {
        ::unlinkat(parent, leaf.c_str(), 0);
    }
    ::close(parent);
    return ok;
}

}  // namespace Pak
