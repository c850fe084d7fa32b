// SPDX-License-Identifier: Apache-2.0
// The kill test's child: runs a collector with the durable queue against a
// server on the virtual clock, each scan seeing one network named after the
// run and the second, until it is killed or its steps are done.
//
// Usage: statistics_queue_child ROOT SERVER_URL RUN KIND COUNT JOURNAL
// KIND says where the child kills itself with SIGKILL: "write" in the middle
// of writing its COUNT-th queue file, "rename-before"/"rename-after" around
// the COUNT-th rename of one; "none" leaves killing to the parent; "drain"
// makes no chunks and exits once the queue is empty. JOURNAL gets a line
// "R <chunk>" for every chunk of a file that reached the queue (written from
// the queue's own log line, before the file can go) and "M" per chunk made;
// each line goes straight to the file, so a kill loses none.
#include <dlfcn.h>
#include <fcntl.h>
#include <pal/Simulation.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../QueueChunks.h"
#include "statistics/wifipool/NetworkCollector.h"
#include "support/RealTimeBound.h"

namespace {

enum KillAt { Nowhere, Write, RenameBefore, RenameAfter };

KillAt killAt = Nowhere;
int killCountdown = 0;
int journal = -1;

const int kSteps = 40;
const int kDrainSteps = 600;
const char kQueueTemporary[] = ".upload.tmp";

bool endsWith(const std::string& text, const char* tail) {
    const std::size_t length = std::strlen(tail);
    return text.size() >= length && text.compare(text.size() - length, length, tail) == 0;
}

void journalLine(const std::string& line) {
    const std::string text = line + "\n";
    if (write(journal, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        std::_Exit(4);
    }
}

bool isQueueTemporary(FILE* stream) {
    char link[64];
    std::snprintf(link, sizeof(link), "/proc/self/fd/%d", fileno(stream));
    char target[4096];
    const ssize_t length = readlink(link, target, sizeof(target) - 1);
    return length > 0 && endsWith(std::string(target, static_cast<std::size_t>(length)), kQueueTemporary);
}

bool countedDown(KillAt where) {
    return killAt == where && --killCountdown == 0;
}

void onLogLine(const char* line) {
    static const std::string stored = "UploadQueue::push()[upload ";
    const std::string text = line;
    if (text.compare(0, stored.size(), stored) == 0) {
        const std::size_t from = text.find(" stored in ") + std::strlen(" stored in ");
        const std::string path = text.substr(from, text.size() - from - 1);
        std::vector<std::string> ids;
        if (!queue_chunks::ofQueueFile(pal::hostPath(path.c_str()), ids)) {
            std::_Exit(5);
        }
        for (const std::string& id : ids) {
            journalLine("R " + id);
        }
    } else if (text.find("WifiPoolChunk::addNetworkSpeedInfoToChunk()[requests.size()") == 0) {
        journalLine("M");
    }
}

// An upload always ends, by its answer or its timeout; one that does not ends
// the run with a line, well before the parent's own limit.
bool waitForTheUpload(const Statistics::NetworkCollector& collector) {
    for (int pump = 0; pump < 3; ++pump) {
        kdPumpEvents();
    }
    RealTimeBound bound(std::chrono::seconds(30));
    while (collector.isUploadPending()) {
        kdWaitEvent(static_cast<KDust>(-1));
        if (bound.expired()) {
            std::fprintf(stderr, "the upload in flight never ended\n");
            return false;
        }
    }
    return true;
}

int run(const std::string& url, int runNumber, bool drain) {
    pal::postAppResumed();
    kdPumpEvents();
    pal::scriptSignalStrength(pal::Answer::after(0), false, 0);
    Statistics::NetworkCollector collector;
    collector.setBaseUrl(url.c_str());
    collector.setScanTimeout(drain ? 1000000 : 1);
    collector.setSendTimeout(2);
    collector.enableDurableQueue();
    collector.start();
    for (int step = 0; step < (drain ? kDrainSteps : kSteps); ++step) {
        const std::string network = "L" + std::to_string(runNumber) + "S" + std::to_string(step);
        pal::scriptWifiScan(pal::Answer::after(0), {{"00:11:22:33:44:55", network, -50}});
        pal::advanceTime(1000000000ull);
        if (!waitForTheUpload(collector)) {
            return 4;
        }
        if (drain && collector.getQueuedUploadCount() == 0) {
            return 0;
        }
    }
    return drain ? 3 : 0;
}

}  // namespace

// Interposed on the C library for the platform layer's file calls: the kill
// lands inside the queue's own write and rename.
extern "C" size_t fwrite(const void* data, size_t size, size_t count, FILE* stream) {
    typedef size_t (*Fwrite)(const void*, size_t, size_t, FILE*);
    static const Fwrite real = reinterpret_cast<Fwrite>(dlsym(RTLD_NEXT, "fwrite"));
    if (killAt == Write && isQueueTemporary(stream) && countedDown(Write)) {
        real(data, size, count / 2, stream);
        fflush(stream);
        raise(SIGKILL);
    }
    return real(data, size, count, stream);
}

extern "C" int rename(const char* from, const char* to) {
    typedef int (*Rename)(const char*, const char*);
    static const Rename real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
    const bool queued = endsWith(from, kQueueTemporary);
    if (queued && countedDown(RenameBefore)) {
        raise(SIGKILL);
    }
    const int result = real(from, to);
    if (queued && countedDown(RenameAfter)) {
        raise(SIGKILL);
    }
    return result;
}

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr, "usage: %s ROOT SERVER_URL RUN KIND COUNT JOURNAL\n", argv[0]);
        return 2;
    }
    const int runNumber = std::atoi(argv[3]);
    const std::string kind = argv[4];
    killAt = kind == "write"           ? Write
             : kind == "rename-before" ? RenameBefore
             : kind == "rename-after"  ? RenameAfter
                                       : Nowhere;
    killCountdown = std::atoi(argv[5]);
    journal = open(argv[6], O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (journal < 0) {
        return 2;
    }
    pal::setFileRoot(argv[1]);
    // A wall clock of its own per run keeps chunk times and upload ids apart.
    pal::useVirtualClock(1000000000ull, 1767225600 + runNumber * 100000ll);
    pal::setLogSink(&onLogLine);
    pal::start();
    const int status = run(argv[2], runNumber, kind == "drain");
    pal::shutdown();
    return status;
}
