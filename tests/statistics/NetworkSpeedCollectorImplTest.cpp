// SPDX-License-Identifier: Apache-2.0
// Request measurements from the real HTTP engine and from other threads.
#include <atomic>
#include <boost/make_shared.hpp>
#include <string>
#include <thread>
#include <vector>

#include "http/HttpTest.h"
#include "statistics/wifipool/NetworkSpeedCollectorImpl.h"

namespace {

using Statistics::NetworkSpeedCollectorImpl;
using Statistics::RequestInfo;

// Records handed out by pop().
typedef std::vector<boost::shared_ptr<RequestInfo> > Requests;

// Counts reports once they are queued for the owner thread, so a test knows
// when one more pump delivers them all.
class CountingCollector : public NetworkSpeedCollectorImpl {
public:
    void onRequestSent(int id, Network::HttpConnection* connection) override {
        NetworkSpeedCollectorImpl::onRequestSent(id, connection);
        ++reports;
    }
    void onRequestFinished(int id) override {
        NetworkSpeedCollectorImpl::onRequestFinished(id);
        ++finishes;
        ++reports;
    }
    void onDataChunkReceived(int id, Network::DataChunk* dataChunk) override {
        NetworkSpeedCollectorImpl::onDataChunkReceived(id, dataChunk);
        ++reports;
    }
    void onRequestCanceled(int id) override {
        NetworkSpeedCollectorImpl::onRequestCanceled(id);
        ++reports;
    }

    std::atomic<int> reports{0};
    // Kept apart from reports, so a test can wait for the engine's last report of an exchange.
    std::atomic<int> finishes{0};
};

class NetworkSpeedCollectorImplTest : public HttpTest {
protected:
    void SetUp() override {
        HttpTest::SetUp();
        collector = boost::make_shared<CountingCollector>();
    }

    // Pumps while the reports come in, then delivers the last ones.
    void awaitReports(int count) {
        // Waits on the reporting side, then pumps once so that the queued reports reach the
        // records.
        EXPECT_TRUE(waitFor([&] { return collector->reports.load() >= count; }));
        pump();
    }

    Requests pop() {
        Requests out;
        collector->pop(out);
        return out;
    }

    boost::shared_ptr<Network::HttpConnection> idleConnection(int id, const std::string& path) {
        // The connection is built on a request but never run, and has no collector. Only the
        // test's direct calls report on it, with the id it was given.
        return boost::make_shared<Network::HttpConnection>(
            Recorder::get(server->url(path)), boost::weak_ptr<Network::NetworkSpeedCollector>(), id);
    }

    static long long totalSize(const boost::shared_ptr<RequestInfo>& info) {
        long long total = 0;
        for (const boost::shared_ptr<Statistics::ChunkInfo>& chunk : info->chunks) {
            // Every received chunk must be stamped no earlier than its request's start.
            EXPECT_GE(chunk->time, info->startTime);
            total += chunk->size;
        }
        return total;
    }

    boost::shared_ptr<CountingCollector> collector;
};

TEST_F(NetworkSpeedCollectorImplTest, RecordsRealExchangesWhatWasSentAndReceived) {
    Reply reply;
    reply.mode = Reply::Chunked;
    reply.body = std::string(30000, 'x');
    // The 30000-byte body comes back in 1000-byte chunks, so the record holds many chunks.
    reply.chunkSize = 1000;
    server->on("/tiles/7", reply);
    const std::string upload(20000, 'u');
    boost::shared_ptr<Network::HttpRequest> post =
        Network::HttpRequest::create(server->url("/tiles/7?z=1").c_str(), "POST", 10000, false);
    boost::shared_ptr<Network::HttpRequest::MultipartBuilder> form =
        Network::HttpRequest::MultipartBuilder::create("BOUNDARY0123456789A");
    // The form carries a 20000-byte field.
    form->addField("data", upload, true, false, "");
    post->setBody(form->getBoundary(), form->getEncodedContent());
    Recorder recorder(post, true, collector, 7);
    ASSERT_TRUE(Recorder::runAll({&recorder}));
    ASSERT_EQ(0, recorder.code);
    ASSERT_EQ(200, recorder.status());
    ASSERT_EQ(30000u, recorder.body.size());
    // The engine tells the collector last.
    EXPECT_TRUE(waitFor([&] { return collector->finishes.load() == 1; }));
    pump();

    Requests out = pop();
    ASSERT_EQ(1u, out.size());
    EXPECT_EQ(7, out[0]->id);
    EXPECT_EQ("/tiles/7", out[0]->path);
    // The recorded upload size is larger than the field alone, and the path has lost the query.
    EXPECT_GT(out[0]->uploadSize, static_cast<long long>(upload.size()));
    EXPECT_EQ(30000, totalSize(out[0]));
    EXPECT_TRUE(out[0]->finished);
}

TEST_F(NetworkSpeedCollectorImplTest, RequestThatTimesOutIsRecordedFinishedWithoutData) {
    std::string url = serve("/slow", Reply::StallBeforeReply);
    // The request times out after 300 while the server stalls, so no data ever arrives.
    Recorder recorder(Recorder::get(url, 300), true, collector, 3);
    ASSERT_TRUE(Recorder::runAll({&recorder}));
    EXPECT_EQ(Network::HTTP_TIMEOUT_ERROR_CODE, recorder.code);
    // Frees the stalled server side; the test waits for the finish report after this.
    server->releaseStalls();
    EXPECT_TRUE(waitFor([&] { return collector->finishes.load() == 1; }));
    pump();

    Requests out = pop();
    ASSERT_EQ(1u, out.size());
    EXPECT_EQ("/slow", out[0]->path);
    // The request was sent before the timeout, so its size is recorded even though no chunk came.
    EXPECT_GT(out[0]->uploadSize, 0);
    EXPECT_TRUE(out[0]->chunks.empty());
    EXPECT_TRUE(out[0]->finished);
}

TEST_F(NetworkSpeedCollectorImplTest, ReportsFromAnotherThreadWhileOwnerPumpsLoseNothing) {
    const int kRequests = 12;
    std::vector<boost::shared_ptr<Network::HttpConnection> > connections;
    for (int id = 1; id <= kRequests; ++id) {
        connections.push_back(idleConnection(id, "/r" + std::to_string(id)));
    }
    // Another thread reports five times per request: sent, three chunks of 1, 2 and 3 bytes, and
    // an end. Even ids finish and odd ids are canceled, for 60 reports in all.
    std::thread reporter([&] {
        for (int id = 1; id <= kRequests; ++id) {
            collector->onRequestSent(id, connections[id - 1].get());
            for (int block = 1; block <= 3; ++block) {
                Network::DataChunk data(reinterpret_cast<const unsigned char*>("abcdef"), block);
                collector->onDataChunkReceived(id, &data);
            }
            if (id % 2 == 0) {
                collector->onRequestFinished(id);
            } else {
                collector->onRequestCanceled(id);
            }
        }
    });
    awaitReports(kRequests * 5);
    reporter.join();

    Requests out = pop();
    // A pop hands out 10 of the 12 records, in id order.
    ASSERT_EQ(10u, out.size());
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(i + 1, out[i]->id);
        EXPECT_EQ("/r" + std::to_string(i + 1), out[i]->path);
        ASSERT_EQ(3u, out[i]->chunks.size());
        for (int block = 0; block < 3; ++block) {
            EXPECT_EQ(block + 1, out[i]->chunks[block]->size);
        }
        // Canceled requests are handed out unfinished.
        EXPECT_EQ((i + 1) % 2 == 0, out[i]->finished);
    }
    // The log shows 12 records held and 10 handed out; the two left over are not given by the next
    // pop().
    EXPECT_TRUE(hasLogLine("NetworkSpeedCollectorImpl::pop()[requests count: 12; output list size: 10]"));
    EXPECT_TRUE(pop().empty());
}

// The statistics collector goes (stopped, destroyed) while the HTTP engine's
// thread holds the speed collector for a report: the last reference then goes
// on that thread, with the report still queued for the owner thread.
TEST_F(NetworkSpeedCollectorImplTest, LastReferenceDroppedOnAReportingThreadIsDeletedOnTheOwnerThread) {
    boost::shared_ptr<NetworkSpeedCollectorImpl> shared = NetworkSpeedCollectorImpl::create();
    const boost::weak_ptr<NetworkSpeedCollectorImpl> watched = shared;
    // The thread takes the only reference, reports, and drops the reference while the report is
    // still queued for this thread.
    std::thread reporter([held = std::move(shared)]() mutable {
        held->onRequestFinished(7);
        held.reset();
    });
    reporter.join();
    // The reference is gone on the reporting thread.
    EXPECT_TRUE(watched.expired());

    // The queued report, then the deletion, run here; nothing asserts.
    pump();
    pump();
}

TEST_F(NetworkSpeedCollectorImplTest, HandedOutRecordsAreNoLongerChanged) {
    boost::shared_ptr<Network::HttpConnection> connection = idleConnection(5, "/a");
    collector->onRequestSent(5, connection.get());
    // The record is handed out while its request is still open.
    awaitReports(1);
    Requests first = pop();
    ASSERT_EQ(1u, first.size());

    Network::DataChunk data(reinterpret_cast<const unsigned char*>("abc"), 3);
    collector->onDataChunkReceived(5, &data);
    collector->onRequestFinished(5);
    awaitReports(3);
    // The chunk and the finish reported after the pop leave the handed-out record unchanged.
    EXPECT_TRUE(first[0]->chunks.empty());
    EXPECT_FALSE(first[0]->finished);
    EXPECT_TRUE(pop().empty());
    // The log shows that pop() handed the record out of the collector, which now holds none.
    EXPECT_TRUE(hasLogLine("NetworkSpeedCollectorImpl::pop()[requests count: 0; output list size: 0]"));
}

TEST_F(NetworkSpeedCollectorImplTest, IdIsReusedOnlyAfterItsRequestEnded) {
    boost::shared_ptr<Network::HttpConnection> first = idleConnection(9, "/first");
    boost::shared_ptr<Network::HttpConnection> other = idleConnection(10, "/other");
    boost::shared_ptr<Network::HttpConnection> second = idleConnection(9, "/second");
    collector->onRequestSent(9, first.get());
    collector->onRequestSent(10, other.get());
    // Id 9 ends before it is sent again, so the reuse is allowed.
    collector->onRequestFinished(9);
    collector->onRequestSent(9, second.get());
    awaitReports(4);
    Requests out = pop();
    ASSERT_EQ(2u, out.size());
    // The reused id's record comes first, ahead of "/other".
    EXPECT_EQ("/second", out[0]->path);
    EXPECT_FALSE(out[0]->finished);
    EXPECT_EQ("/other", out[1]->path);

    // A second send of id 10 while its request is unfinished trips the assertion that is checked
    // below.
    collector->onRequestSent(10, other.get());
    collector->onRequestSent(10, other.get());
    awaitReports(6);
    expectAssertion("oldItem->finished && \"unfinished request with the same id already exists\"");
}

// Chunks may come seldom (the scan period is the server's to set) while a
// map downloads hundreds of tiles: only what pop() can hand out is held.
TEST_F(NetworkSpeedCollectorImplTest, HoldsNoMoreRecordsThanOnePopHandsOut) {
    const int kRequests = 300;
    std::vector<boost::shared_ptr<Network::HttpConnection> > connections;
    // Each of the 300 requests is sent and finished at once.
    for (int id = 1; id <= kRequests; ++id) {
        connections.push_back(idleConnection(id, "/tile/" + std::to_string(id)));
        collector->onRequestSent(id, connections.back().get());
        collector->onRequestFinished(id);
    }
    awaitReports(2 * kRequests);
    // Records held stop at MAX_REQUEST_COUNT, although 300 requests were reported.
    EXPECT_EQ(NetworkSpeedCollectorImpl::MAX_REQUEST_COUNT, collector->getRecordCount());

    // The same batch as without the bound.
    Requests out = pop();
    ASSERT_EQ(10u, out.size());
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ("/tile/" + std::to_string(i + 1), out[i]->path);
        EXPECT_TRUE(out[i]->finished);
    }
    EXPECT_TRUE(hasLogLine("NetworkSpeedCollectorImpl::pop()[requests count: 300; output list size: 10]"));

    // A full window refuses newcomers only: a finished id may still be reused.
    for (int id = 1; id <= 11; ++id) {
        collector->onRequestSent(id, connections[id - 1].get());
    }
    collector->onRequestFinished(3);
    // Id 3 is finished and then sent again with the connection for "/tile/300", so its record
    // carries that path.
    collector->onRequestSent(3, connections[299].get());
    // 11 sends, one finish and one resend make 13 more reports.
    awaitReports(2 * kRequests + 13);
    out = pop();
    ASSERT_EQ(10u, out.size());
    // The resent id 3 keeps its place, third in the batch.
    EXPECT_EQ("/tile/300", out[2]->path);
    EXPECT_TRUE(hasLogLine("NetworkSpeedCollectorImpl::pop()[requests count: 11; output list size: 10]"));
}

TEST_F(NetworkSpeedCollectorImplTest, RecordsNothingWhileSwitchedOff) {
    boost::shared_ptr<Network::HttpConnection> first = idleConnection(1, "/first");
    boost::shared_ptr<Network::HttpConnection> second = idleConnection(2, "/second");
    collector->onRequestSent(1, first.get());
    awaitReports(1);
    // Switching recording off drops the record already held.
    collector->setRecording(false);
    EXPECT_EQ(0, collector->getRecordCount());

    Network::DataChunk data(reinterpret_cast<const unsigned char*>("abc"), 3);
    collector->onDataChunkReceived(1, &data);
    // Both the chunk for the held id and a new request are ignored while recording is off.
    collector->onRequestSent(2, second.get());
    awaitReports(3);
    EXPECT_TRUE(pop().empty());

    collector->setRecording(true);
    // Recording again starts a new record for id 1.
    collector->onRequestSent(1, first.get());
    awaitReports(4);
    Requests out = pop();
    ASSERT_EQ(1u, out.size());
    EXPECT_EQ("/first", out[0]->path);
}

TEST_F(NetworkSpeedCollectorImplTest, NullReportsAreRefused) {
    collector->onRequestSent(1, nullptr);
    collector->onDataChunkReceived(1, nullptr);
    pump();
    // A null connection and a null chunk each fail the assertion on that argument, and neither
    // leaves a record.
    expectAssertion("httpConnection");
    expectAssertion("dataChunk");
    EXPECT_TRUE(pop().empty());
}

}  // namespace
