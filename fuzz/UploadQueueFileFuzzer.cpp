// SPDX-License-Identifier: Apache-2.0
// Files found in the statistics upload queue's folder at start: the bytes are
// read as a queue file and also placed in the folder for a queue to take in.
// Whatever they hold, a file is taken whole (and then it is exactly what the
// writer would write) or removed, and reading never runs past the bounds.
#include <KD/kd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "statistics/wifipool/impl/UploadFile.h"
#include "statistics/wifipool/impl/UploadQueue.h"

using fuzz::check;

namespace {

const char kFolder[] = "/data/fuzz-queue";
const std::size_t kMaxBytes = 64 * 1024;

void writeFile(const char* path, const std::string& bytes) {
    KDFile* file = kdFopen(path, "wb");
    if (file != nullptr) {
        kdFwrite(bytes.data(), 1, bytes.size(), file);
        kdFclose(file);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::bootPlatform();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::string id;
    std::string payload;
    if (Statistics::UploadFile::decode(bytes, kMaxBytes, id, payload)) {
        check(Statistics::UploadFile::encode(id, payload) == bytes,
              "a file read whole is what the writer writes");
        check(payload.size() <= kMaxBytes, "a payload read is within the bound");
    }

    kdMkdirAllZVR(kFolder);
    writeFile("/data/fuzz-queue/00000000000000000001.upload", bytes);
    Statistics::UploadQueue queue(kFolder, kMaxBytes, 10);
    queue.load();
    const bool taken = !queue.empty();
    std::string readId;
    std::string readPayload;
    check(queue.readOldest(readId, readPayload) == taken, "a file taken in reads back");
    check(!taken || (readId == id && readPayload == payload), "the queue reads what the file holds");
    queue.remove(readId);
    KDStat info;
    check(kdStat("/data/fuzz-queue/00000000000000000001.upload", &info) != 0, "the file is gone either way");
    return 0;
}
