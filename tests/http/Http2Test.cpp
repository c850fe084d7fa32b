// SPDX-License-Identifier: Apache-2.0
#include <filesystem>
#include <map>

#include "HttpTest.h"
#include "devserver/CertificateAuthority.h"
#include "devserver/Http2Gateway.h"

using DevServer::CertificateAuthority;
using DevServer::Http2Gateway;
using Network::HttpEngine;
using Network::HttpRequest;

// HTTP/2 against nghttpx, a real HTTP/2 server, in front of the test's
// HTTP/1.1 server, which scripts the answers. The gateway serves TLS with a
// certificate of an authority made for the test, which the engine trusts.
class Http2Test : public HttpTest {
protected:
    // Creates a certificate authority in a fresh temporary folder and issues a leaf certificate
    // for the gateway. It then points the engine's CA bundle at the authority, so the engine
    // accepts the gateway's TLS certificate. Any failed ASSERT here ends the test before its body
    // runs.
    void SetUp() override {
        HttpTest::SetUp();
        folder = pal_test_detail::makeTempFolder();
        ASSERT_FALSE(folder.empty());
        std::string error;
        authority = CertificateAuthority::create(folder, error);
        ASSERT_TRUE(authority) << error;
        ASSERT_TRUE(authority->issue(CertificateAuthority::Leaf(), certificate, error)) << error;
        HttpEngine::setCaBundle(authority->certificatePath());
    }
    // Resets the engine-wide settings that tests change, so they do not carry over into later
    // tests. The gateway is destroyed before the base teardown and before its folder is removed;
    // removal errors go into an ignored error_code instead of throwing.
    void TearDown() override {
        HttpEngine::setCaBundle("");
        HttpEngine::setHttp2PriorKnowledge(false);
        gateway.reset();
        HttpTest::TearDown();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // Same backend and folder as cleartextOptions, plus the issued certificate and key.
    Http2Gateway::Options tlsOptions() const {
        Http2Gateway::Options options = cleartextOptions();
        options.certificateFile = certificate.certificate;
        options.keyFile = certificate.key;
        return options;
    }
    // The single backend is the test's HTTP/1.1 server, which scripts every answer.
    Http2Gateway::Options cleartextOptions() const {
        Http2Gateway::Options options;
        Http2Gateway::Backend backend;
        backend.port = server->port();
        options.backends.push_back(backend);
        options.folder = folder;
        return options;
    }

    void startGateway(const Http2Gateway::Options& options) {
        gateway.reset(new Http2Gateway(options));
        // A fatal assertion in a helper returns only from the helper, so the calling test keeps
        // running after a failure here.
        ASSERT_EQ("", gateway->error());
    }

    // A GET of /item/<i> through the gateway, answered "item <i>".
    std::unique_ptr<Recorder> item(int i) {
        // Registers the scripted answer and builds the recorder without starting it, so runItems
        // controls when each request begins.
        const std::string path = "/item/" + std::to_string(i);
        serve(path, Reply::Whole, "item " + std::to_string(i));
        return std::unique_ptr<Recorder>(new Recorder(Recorder::get(gateway->url(path))));
    }

    // Runs count requests with at most inFlight of them at once, starting
    // the next as one finishes.
    std::vector<std::unique_ptr<Recorder> > runItems(int count, int inFlight) {
        // Every recorder is created before any is started, so startNext can index the whole
        // vector. The hooks capture started and finished by reference.
        std::vector<std::unique_ptr<Recorder> > recorders;
        for (int i = 0; i < count; ++i) {
            recorders.push_back(item(i));
        }
        int started = 0;
        int finished = 0;
        auto startNext = [&] { recorders[started++]->start(); };
        for (std::unique_ptr<Recorder>& recorder : recorders) {
            // Each "finished" event starts the next unstarted item. With runItems(24, 4), items 0
            // to 3 start first, and when any one finishes item 4 starts, so at most four are ever
            // in flight.
            recorder->afterEvent = [&](const std::string& event) {
                if (event != "finished") {
                    return;
                }
                ++finished;
                if (started < count) {
                    startNext();
                }
            };
        }
        // Starts the first min(inFlight, count) items; runItems(8, 8) starts all eight at once.
        while (started < inFlight && started < count) {
            startNext();
        }
        // EXPECT rather than ASSERT, so the recorders are still returned and checked one by one.
        EXPECT_TRUE(waitFor([&] { return finished == count; }))
            << finished << " of " << count << " requests finished";
        return recorders;
    }

    static void expectItems(const std::vector<std::unique_ptr<Recorder> >& recorders,
                            const std::string& protocol) {
        for (std::size_t i = 0; i < recorders.size(); ++i) {
            SCOPED_TRACE("item " + std::to_string(i));
            // Each request must finish exactly once, succeed with 200 over the given protocol, and
            // carry the body for its own index.
            EXPECT_EQ(1, recorders[i]->finishCount);
            EXPECT_EQ(0, recorders[i]->code);
            ASSERT_TRUE(recorders[i]->response);
            EXPECT_EQ(200, recorders[i]->status());
            EXPECT_EQ(protocol, recorders[i]->response->getProtocol());
            EXPECT_EQ("item " + std::to_string(i), recorders[i]->body);
        }
    }

    std::string folder;
    std::unique_ptr<CertificateAuthority> authority;
    CertificateAuthority::Files certificate;
    std::unique_ptr<Http2Gateway> gateway;
};

TEST_F(Http2Test, HttpsRequestsStartedTogetherShareOneHttp2Connection) {
    startGateway(tlsOptions());

    std::vector<std::unique_ptr<Recorder> > recorders = runItems(8, 8);

    expectItems(recorders, "HTTP/2");
    const std::vector<Http2Gateway::Entry> log = gateway->waitForLog(8);
    ASSERT_EQ(8u, log.size());
    // Eight requests started together must all show the same client port in the log, meaning they
    // shared one connection.
    EXPECT_EQ(1u, Http2Gateway::connectionCount(log));
    for (const Http2Gateway::Entry& entry : log) {
        EXPECT_EQ("HTTP/2", entry.protocol);
    }
}

TEST_F(Http2Test, ServerDecliningHttp2IsSpokenToInHttp1) {
    Http2Gateway::Options options = tlsOptions();
    // The gateway offers only http/1.1 by ALPN, so the engine must fall back for every request.
    options.alpn = "http/1.1";
    startGateway(options);

    std::vector<std::unique_ptr<Recorder> > recorders = runItems(4, 4);

    expectItems(recorders, "HTTP/1.1");
    for (const Http2Gateway::Entry& entry : gateway->waitForLog(4)) {
        EXPECT_EQ("HTTP/1.1", entry.protocol);
    }
}

// The server stops taking new streams on a connection after five; requests
// keep starting as others finish, so the later ones need new connections.
TEST_F(Http2Test, GoawayMidBatchMovesTheRestToNewConnectionsEachRequestFinishingOnce) {
    Http2Gateway::Options options = tlsOptions();
    // With 24 requests, four in flight and five per connection, at least five connections are
    // needed, since 24 / 5 rounds up to 5; the test only requires more than one.
    options.maxRequestsPerConnection = 5;
    startGateway(options);

    std::vector<std::unique_ptr<Recorder> > recorders = runItems(24, 4);

    expectItems(recorders, "HTTP/2");
    const std::vector<Http2Gateway::Entry> log = gateway->waitForLog(24);
    EXPECT_EQ(24u, log.size());
    EXPECT_GE(Http2Gateway::connectionCount(log), 2u);
    std::map<std::string, int> served;
    // Counts backend hits per path: 24 distinct paths, each seen once, show that no request was
    // sent again after the server had received it.
    for (const TestHttpServer::Received& received : server->received()) {
        ++served[received.path];
    }
    EXPECT_EQ(24u, served.size());
    for (const auto& entry : served) {
        EXPECT_EQ(1, entry.second) << entry.first << " reached the server more than once";
    }
}

TEST_F(Http2Test, StreamResetFailsOnlyItsOwnRequest) {
    startGateway(tlsOptions());
    // The 64 KiB body is dropped partway, which resets this request's stream.
    serve("/dropped", Reply::DropMidBody, std::string(64 * 1024, 'x'));
    Recorder dropped(Recorder::get(gateway->url("/dropped")));
    std::unique_ptr<Recorder> before = item(0);
    std::unique_ptr<Recorder> after = item(1);

    ASSERT_TRUE(Recorder::runAll({before.get(), &dropped, after.get()})) << "not every request finished";

    EXPECT_EQ(Network::HTTP_CONNECTION_LOST_ERROR_CODE, dropped.code);
    EXPECT_EQ(1, dropped.finishCount);
    EXPECT_EQ(0, before->code);
    EXPECT_EQ("item 0", before->body);
    EXPECT_EQ(0, after->code);
    EXPECT_EQ("item 1", after->body);
    const std::vector<Http2Gateway::Entry> log = gateway->waitForLog(3);
    // All three requests share one client port, so the other streams kept the connection alive.
    EXPECT_EQ(1u, Http2Gateway::connectionCount(log)) << "the reset stream took its connection down";
}

TEST_F(Http2Test, StreamedBodyIsSentWholeAndReportedSentOnceOverHttp2) {
    startGateway(tlsOptions());
    serve("/echo", Reply::Echo);
    // The POST body is streamed: 40,000 of the 100,000 bytes are written before start and the
    // remaining 60,000 after, then closeWrite ends it.
    boost::shared_ptr<HttpRequest> request =
        HttpRequest::create(gateway->url("/echo").c_str(), "POST", 10000, false);
    boost::shared_ptr<HttpRequest::HttpBodyStream> body = request->getBodyStream();
    boost::shared_ptr<RecordingCollector> collector = boost::make_shared<RecordingCollector>();
    Recorder recorder(request, true, collector, 7);
    const std::string content(100 * 1000, 'b');
    body->write(content.data(), 40 * 1000);

    recorder.start();
    body->write(content.data() + 40 * 1000, static_cast<unsigned int>(content.size()) - 40 * 1000);
    body->closeWrite();

    // Waits until the recorder has finished and the collector has seen exactly one "finished"
    // event.
    ASSERT_TRUE(waitFor([&] { return recorder.finished() && collector->count("finished") == 1; }));
    EXPECT_EQ(0, recorder.code);
    ASSERT_TRUE(recorder.response);
    EXPECT_EQ("HTTP/2", recorder.response->getProtocol());
    EXPECT_EQ(content, recorder.body);
    EXPECT_EQ(1, collector->count("sent"));
    // The reported request size must be at least the 100,000 body bytes.
    EXPECT_GE(recorder.connection->getRequestSize(), static_cast<long long>(content.size()));
}

TEST_F(Http2Test, PlainHttpStaysHttp1) {
    // Without prior knowledge, a cleartext URL is fetched over HTTP/1.1.
    startGateway(cleartextOptions());
    serve("/item/0", Reply::Whole, "item 0");

    std::unique_ptr<Recorder> recorder = fetch(gateway->url("/item/0"));

    EXPECT_EQ(0, recorder->code);
    ASSERT_TRUE(recorder->response);
    EXPECT_EQ("HTTP/1.1", recorder->response->getProtocol());
}

TEST_F(Http2Test, PriorKnowledgeSpeaksHttp2OverPlainHttpRequestAfterRequest) {
    // A process-wide setting; TearDown sets it back to false.
    HttpEngine::setHttp2PriorKnowledge(true);
    startGateway(cleartextOptions());
    serve("/item/0", Reply::Whole, "item 0");

    // One after the other: the second may find the first one's connection.
    std::unique_ptr<Recorder> first = fetch(gateway->url("/item/0"));
    // Runs only after the first request has completed, so it tests HTTP/2 on a later request as
    // well.
    std::unique_ptr<Recorder> second = fetch(gateway->url("/item/0"));

    for (Recorder* recorder : {first.get(), second.get()}) {
        EXPECT_EQ(0, recorder->code);
        ASSERT_TRUE(recorder->response);
        EXPECT_EQ("HTTP/2", recorder->response->getProtocol());
        EXPECT_EQ("item 0", recorder->body);
    }
}
