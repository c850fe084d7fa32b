// SPDX-License-Identifier: Apache-2.0
// The durable upload queue's files: what survives a restart, what a damaged
// folder costs, and the bounds.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "statistics/wifipool/impl/UploadFile.h"
#include "statistics/wifipool/impl/UploadQueue.h"
#include "support/PalTest.h"

namespace {

using Statistics::UploadFile;
using Statistics::UploadQueue;

// The folder as the queue names it; the helpers pass it through hostPath before touching the real
// file system, so they see exactly the files the queue wrote.
const char kFolder[] = "/data/queue";

class UploadQueueTest : public PalTest {
protected:
    // The error_code overload makes a folder that does not exist yet read as empty instead of
    // throwing. Sorting puts the zero-padded numeric names in push order, because equal-width
    // digit strings sort like their numbers.
    std::vector<std::string> filesInFolder() const {
        std::vector<std::string> names;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(hostPath(kFolder), ignored)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string hostFile(const std::string& name) const {
        return hostPath(std::string(kFolder) + "/" + name);
    }

    // The folder is created first so a test can plant files before any queue has run load.
    void writeHostFile(const std::string& name, const std::string& content) const {
        std::filesystem::create_directories(hostPath(kFolder));
        std::ofstream(hostFile(name), std::ios::binary) << content;
    }

    std::string readHostFile(const std::string& name) const {
        std::ifstream in(hostFile(name), std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }

    // The ids of every upload, oldest first, read back and removed in turn.
    static std::vector<std::string> drain(UploadQueue& queue) {
        std::vector<std::string> ids;
        std::string id;
        std::string payload;
        while (queue.readOldest(id, payload)) {
            ids.push_back(id + "=" + payload);
            queue.remove(id);
        }
        return ids;
    }
};

// encode must give these 28 bytes exactly. decode must read them back, with a bound of 100 that is
// well above the 5-byte payload.
TEST_F(UploadQueueTest, FileLayoutMatchesBytesMadeByPythonsZlib) {
    // struct.pack("<I", ...) fields and zlib.crc32 of everything before the checksum.
    const std::string expected = std::string(
        "MCUQ\x01\x00\x00\x00\x03\x00\x00\x00"
        "abc\x05\x00\x00\x00hello\x16\xbe\x66\xb3",
        28);
    EXPECT_EQ(expected, UploadFile::encode("abc", "hello"));
    std::string id;
    std::string payload;
    ASSERT_TRUE(UploadFile::decode(expected, 100, id, payload));
    EXPECT_EQ("abc", id);
    EXPECT_EQ("hello", payload);
}

// Three kinds of input must fail: every proper prefix from length 0 up, every single-byte change,
// and one trailing extra byte. The final check shows that a failed decode leaves id as it was.
TEST_F(UploadQueueTest, EveryCutOrChangedByteMakesAFileDamaged) {
    const std::string whole = UploadFile::encode("id-1", "payload bytes");
    std::string id = "unchanged";
    std::string payload;
    for (std::size_t length = 0; length < whole.size(); ++length) {
        EXPECT_FALSE(UploadFile::decode(whole.substr(0, length), 100, id, payload)) << "cut at " << length;
    }
    for (std::size_t at = 0; at < whole.size(); ++at) {
        std::string changed = whole;
        // XOR with 0x20 flips one bit, so each position is changed by exactly one bit.
        changed[at] ^= 0x20;
        EXPECT_FALSE(UploadFile::decode(changed, 100, id, payload)) << "byte " << at << " changed";
    }
    EXPECT_FALSE(UploadFile::decode(whole + "x", 100, id, payload));
    // "payload bytes" is 13 bytes, above the bound of 5, so an otherwise whole file is refused.
    EXPECT_FALSE(UploadFile::decode(whole, 5, id, payload)) << "payload over the bound";
    EXPECT_EQ("unchanged", id);
}

// The constructor takes the folder, a byte bound and a count bound, as the bounds test shows. The
// first queue lives in its own scope so it is destroyed before the second one loads the same
// folder.
TEST_F(UploadQueueTest, UploadsSurviveARestartInTheOrderTheyWereWritten) {
    {
        UploadQueue queue(kFolder, 100000, 100);
        queue.load();
        ASSERT_TRUE(queue.push("a", "first"));
        ASSERT_TRUE(queue.push("b", "second"));
        ASSERT_TRUE(queue.push("c", "third"));
        queue.remove("b");
    }
    // The three pushes took numbers 1 to 3. Removing "b" deleted file 2 only.
    EXPECT_EQ((std::vector<std::string>{"00000000000000000001.upload", "00000000000000000003.upload"}),
              filesInFolder());

    UploadQueue restarted(kFolder, 100000, 100);
    restarted.load();
    EXPECT_EQ(2u, restarted.size());
    // Two files of overhead, plus 2 bytes for the ids "a" and "c", plus 5 each for "first" and
    // "third".
    EXPECT_EQ(2 * UploadFile::OVERHEAD + 2 + 5 + 5, restarted.bytes());
    // New uploads take numbers after the ones found.
    ASSERT_TRUE(restarted.push("d", "fourth"));
    // The highest number found was 3, so "d" gets 4 and not the free 2.
    EXPECT_EQ("00000000000000000004.upload", filesInFolder().back());
    EXPECT_EQ((std::vector<std::string>{"a=first", "c=third", "d=fourth"}), drain(restarted));
    EXPECT_TRUE(filesInFolder().empty());
}

// Only the two good numbered files may stay, and "notes.txt" is kept because it lacks the queue's
// suffix. The cut file, the flipped file and the badly named one give the three "damaged" lines.
// The ".tmp" file gives the single "unfinished" line.
TEST_F(UploadQueueTest, DamagedAndUnfinishedFilesAreRemovedWithOneLogLineEach) {
    writeHostFile("00000000000000000001.upload", UploadFile::encode("good-1", "one"));
    std::string cut = UploadFile::encode("cut", "cut short");
    writeHostFile("00000000000000000002.upload", cut.substr(0, cut.size() - 3));
    std::string flipped = UploadFile::encode("flipped", "a changed byte");
    flipped[flipped.size() / 2] ^= 1;
    writeHostFile("00000000000000000003.upload", flipped);
    writeHostFile("00000000000000000004.upload.tmp", "half a file");
    writeHostFile("not-a-number.upload", UploadFile::encode("named", "badly"));
    writeHostFile("00000000000000000005.upload", UploadFile::encode("good-5", "five"));
    writeHostFile("notes.txt", "not ours");

    UploadQueue queue(kFolder, 100000, 100);
    queue.load();

    EXPECT_EQ(3, countLogLines("damaged file"));
    EXPECT_EQ(1, countLogLines("unfinished file"));
    // The removal line names the file and closes with "removed]", so the count matches only the
    // cut file's line.
    EXPECT_EQ(1, countLogLines("00000000000000000002.upload removed]"));
    EXPECT_EQ(
        (std::vector<std::string>{"00000000000000000001.upload", "00000000000000000005.upload", "notes.txt"}),
        filesInFolder());
    // Files removed during load do not count as dropped.
    EXPECT_EQ(0u, queue.droppedCount());
    EXPECT_EQ((std::vector<std::string>{"good-1=one", "good-5=five"}), drain(queue));
}

TEST_F(UploadQueueTest, AFileDamagedWhileQueuedIsDroppedAtItsTurn) {
    UploadQueue queue(kFolder, 100000, 100);
    queue.load();
    ASSERT_TRUE(queue.push("a", "first"));
    ASSERT_TRUE(queue.push("b", "second"));
    // Cutting file 1 to 10 bytes after it was queued damages it behind the queue's back.
    std::filesystem::resize_file(hostFile("00000000000000000001.upload"), 10);

    EXPECT_EQ((std::vector<std::string>{"b=second"}), drain(queue));
    // A file found damaged at its turn is counted as dropped, unlike one removed at load.
    EXPECT_EQ(1u, queue.droppedCount());
}

TEST_F(UploadQueueTest, BoundsDropTheOldestAndCountThem) {
    // Each file holds a one-byte id and a ten-byte payload on top of the fixed overhead.
    const std::size_t fileBytes = UploadFile::OVERHEAD + 1 + 10;
    UploadQueue byCount(kFolder, 100000, 3);
    byCount.load();
    for (char id = 'a'; id <= 'e'; ++id) {
        // push still returns true when it has to push the oldest out to make room.
        ASSERT_TRUE(byCount.push(std::string(1, id), std::string(10, id)));
    }
    EXPECT_EQ(3u, byCount.size());
    EXPECT_EQ(2u, byCount.droppedCount());
    // With a count bound of 3, pushing "d" drops file 1 and pushing "e" drops file 2. The second
    // drop is the logged line with "2 so far".
    EXPECT_EQ(2, countLogLines("UploadQueue::dropOldest()[queue full"));
    EXPECT_TRUE(
        hasLogLine("UploadQueue::dropOldest()[queue full: /data/queue/00000000000000000002.upload "
                   "dropped, 2 so far]"));
    EXPECT_EQ(3 * fileBytes, byCount.bytes());
    EXPECT_EQ(3u, filesInFolder().size());

    // Fewer bytes allowed at the next start: the oldest go at once.
    UploadQueue byBytes(kFolder, 2 * fileBytes, 100);
    byBytes.load();
    EXPECT_EQ(1u, byBytes.droppedCount());
    // substr(2) strips "e=" from the last entry, leaving its payload.
    EXPECT_EQ(std::string(10, 'e'), drain(byBytes).back().substr(2));

    // An upload larger than the whole queue is refused rather than pushing all out.
    ASSERT_TRUE(byBytes.push("f", "small"));
    // The payload alone is three files' worth, above the whole bound of two. It is refused, "f"
    // stays, and the count rises from 1 to 2 for the refusal.
    EXPECT_FALSE(byBytes.push("g", std::string(3 * fileBytes, 'g')));
    EXPECT_EQ(1u, byBytes.size());
    EXPECT_EQ(2u, byBytes.droppedCount());
}

// With a count bound of 1, pushing "b" drops "a". A later remove of "a" must leave "b" in place.
TEST_F(UploadQueueTest, RemovingAnUploadTheBoundsPushedOutChangesNothing) {
    UploadQueue queue(kFolder, 100000, 1);
    queue.load();
    ASSERT_TRUE(queue.push("a", "first"));
    ASSERT_TRUE(queue.push("b", "second"));
    queue.remove("a");
    EXPECT_EQ(1u, queue.size());
    EXPECT_EQ((std::vector<std::string>{"b=second"}), drain(queue));
}

}  // namespace
