// SPDX-License-Identifier: Apache-2.0
// The Wi-Fi pool collector, switched on by the startup answer, has been
// collecting chunks in the background since the startup scene: the radios
// and the last fix every second, the timings of the requests made meanwhile,
// an upload every few seconds. The development server undoes the scrambling,
// gunzips and parses each upload. This scene turns the collector's durable
// queue on, has the server refuse two uploads and then go away for a while,
// and shows that every chunk still arrives, and arrives once: the bodies
// wait in files, the retries back off, and the server drops the repeat of an
// upload whose answer was lost.
#include <KD/kd.h>
#include <mapcore/statistics/wifipool/NetworkCollectorWrapper.h>
#include <mapcore/util/Timer.h>

#include <map>
#include <string>
#include <vector>

#include "DemoScene.h"
#include "devserver/Server.h"

namespace {

const long long kPollNs = 100 * 1000000ll;
// How long the server stays away.
const long long kAwayNs = 4 * 1000000000ll;
// Polls the scene waits at most for the queue to empty once the server is back.
const int kDrainPolls = 200;

std::string joined(const std::vector<std::string>& values) {
    std::string text;
    for (const std::string& value : values) {
        text += (text.empty() ? "" : ",") + value;
    }
    return text;
}

// The chunks of a decoded document, each named by its type and time.
std::vector<std::string> chunksOf(const std::string& document) {
    std::vector<std::string> chunks;
    const std::string start = "<chunk type=\"";
    for (std::size_t at = document.find(start); at != std::string::npos; at = document.find(start, at + 1)) {
        const std::size_t typeEnd = document.find('"', at + start.size());
        const std::size_t time = document.find("time=\"", typeEnd);
        const std::size_t timeEnd = time == std::string::npos ? time : document.find('"', time + 6);
        if (timeEnd == std::string::npos) {
            break;
        }
        chunks.push_back(document.substr(at + start.size(), typeEnd - at - start.size()) + "@" +
                         document.substr(time + 6, timeEnd - time - 6));
    }
    return chunks;
}

// Main thread.
class StatisticsScene : public DemoScene {
public:
    StatisticsScene()
        : stage(Refusing),
          shown(0),
          polls(0),
          port(0),
          pollTimer(callback<void (*)()>::make<StatisticsScene, &StatisticsScene::poll>(this)) {}

    void run(Done done) override {
        finished = done;
        shown = demo::server().journal().uploads.size();
        Statistics::NetworkCollectorWrapper* wrapper = demo::statisticsCollector();
        if (wrapper == nullptr) {
            demo::say("no statistics collector runs");
            finished();
            return;
        }
        collector = &wrapper->getNetworkCollector();
        wrapper->enableDurableQueue();
        demo::say("the collector's durable queue is on: each body waits in a file until the server takes it");
        demo::server().refuseUploads(2);
        demo::say("the server refuses the next two uploads with 503");
        // Minimum intervals: polls missed while the server stops are not made up at once.
        pollTimer.start(Util::Timer::PeriodicMinimum, kPollNs);
    }

    // Two refusals and an outage, each waited out with the queue's backoff.
    long long timeoutNs() const override { return 45ll * 1000000000ll; }

private:
    enum Stage { Refusing, Away, Draining };

    void poll() {
        ++polls;
        showNewUploads();
        if (stage == Refusing && refusals >= 2 && delivered > 0) {
            port = demo::server().port();
            demo::server().stop();
            demo::say("the server goes away for a while; %zu uploads wait in the queue",
                      collector->getQueuedUploadCount());
            stage = Away;
            awaySince = kdGetTimeUST();
        } else if (stage == Away && kdGetTimeUST() - awaySince >= static_cast<KDust>(kAwayNs)) {
            demo::say("the server is back on port %d; %zu uploads wait in the queue", port,
                      collector->getQueuedUploadCount());
            demo::server().start(port);
            stage = Draining;
            polls = 0;
            deliveredBeforeReturn = delivered;
        } else if (stage == Draining &&
                   ((delivered > deliveredBeforeReturn && collector->getQueuedUploadCount() == 0 &&
                     !collector->isUploadPending()) ||
                    polls >= kDrainPolls)) {
            pollTimer.cancel();
            summarise();
            finished();
        }
    }

    void showNewUploads() {
        const DevServer::Journal journal = demo::server().journal();
        for (; shown < journal.uploads.size(); ++shown) {
            show(journal.uploads[shown]);
        }
        repeats = journal.repeatsDropped;
    }

    void show(const DevServer::UploadRecord& upload) {
        if (!upload.accepted) {
            ++refusals;
            demo::say("  server refused upload %s: %d %s", upload.uploadId.c_str(), upload.status,
                      upload.reason.c_str());
            return;
        }
        if (upload.repeat) {
            demo::say("  server dropped a repeat of upload %s", upload.uploadId.c_str());
            return;
        }
        ++delivered;
        const std::vector<std::string> chunks = chunksOf(upload.document);
        for (const std::string& chunk : chunks) {
            ++arrivals[chunk];
        }
        demo::say("  server decoded upload %s: %zu bytes, model \"%s\", %d chunks (%s), %d access points",
                  upload.uploadId.empty() ? "(no id)" : upload.uploadId.c_str(), upload.bytes,
                  upload.model.c_str(), upload.chunks, joined(upload.chunkTypes).c_str(),
                  upload.accessPoints);
        demo::say("    chunks: %s", joined(chunks).c_str());
    }

    void summarise() {
        int twice = 0;
        for (const std::pair<const std::string, int>& chunk : arrivals) {
            twice += chunk.second > 1 ? 1 : 0;
        }
        demo::say(
            "%zu chunks arrived in %d uploads, %d of them more than once; %d uploads refused, "
            "%zu repeats dropped by the server, %zu uploads still queued",
            arrivals.size(), delivered, twice, refusals, repeats, collector->getQueuedUploadCount());
        demo::addCount("statistics chunks arrived once", static_cast<int>(arrivals.size()) - twice);
        demo::addCount("statistics uploads retried after a refusal or outage", refusals);
    }

    Done finished;
    Stage stage;
    size_t shown;
    int polls;
    int port;
    KDust awaySince = 0;
    int refusals = 0;
    int delivered = 0;
    int deliveredBeforeReturn = 0;
    size_t repeats = 0;
    std::map<std::string, int> arrivals;
    const Statistics::NetworkCollector* collector = nullptr;
    Util::Timer pollTimer;
};

DemoSceneRegistration<StatisticsScene> registration("Statistics", 65);

}  // namespace
