// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <deque>
#include <string>

namespace Statistics {

// Uploads waiting for a server to take them, one file each in a folder of
// the platform's file tree, oldest first. A file is written under a temporary
// name, flushed and renamed, so that a process killed at any moment leaves
// either the whole file or none under its final name. Bounded by bytes and by
// count: a new upload that does not fit pushes out the oldest, which are
// counted. Owned and called by one thread.
class UploadQueue {
public:
    UploadQueue(const std::string& folder, std::size_t maxBytes, std::size_t maxCount);

    // Takes in what an earlier run left: whole files join the queue in the
    // order they were written; a damaged file or an unfinished temporary one
    // is removed with one log line. Call once, before the rest.
    void load();

    // Writes payload as the newest upload under the id, then drops the oldest
    // while the queue is over a bound. False (logged, nothing kept) when the
    // file cannot be written or the payload alone is over the byte bound.
    bool push(const std::string& id, const std::string& payload);

    bool empty() const { return entries.empty(); }
    std::size_t size() const { return entries.size(); }
    // File bytes of the uploads queued.
    std::size_t bytes() const { return totalBytes; }
    // Uploads pushed out by the bounds (or unreadable at their turn) since construction.
    unsigned long long droppedCount() const { return dropped; }

    // Reads back the oldest upload. A file that can no longer be read is
    // dropped (logged, counted) and the next one tried; false when none is left.
    bool readOldest(std::string& id, std::string& payload);
    // Removes the file of the upload with this id, if the bounds have not
    // pushed it out meanwhile: the server has it.
    void remove(const std::string& id);

private:
    struct Entry {
        unsigned long long sequence;
        std::size_t bytes;
        std::string id;
    };

    UploadQueue(const UploadQueue&) = delete;
    UploadQueue& operator=(const UploadQueue&) = delete;

    std::string pathOf(unsigned long long sequence) const;
    bool writeFile(const std::string& path, const std::string& content) const;
    bool readFile(const std::string& path, std::string& content) const;
    void takeIn(const std::string& path);
    void dropOldest(const char* why);
    void erase(std::deque<Entry>::iterator entry);

    std::string folder;
    std::size_t maxBytes;
    std::size_t maxCount;
    std::deque<Entry> entries;
    std::size_t totalBytes;
    unsigned long long nextSequence;
    unsigned long long dropped;
};

}  // namespace Statistics
