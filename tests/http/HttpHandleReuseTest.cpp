// SPDX-License-Identifier: Apache-2.0
// The engine runs its transfers on a few libcurl handles that it keeps and
// reuses. One request after the other on one engine, each request must go
// out and end exactly as it would on a fresh handle, whatever the request
// before it asked for or met.
#include <string>

#include "HttpTest.h"
#include "RawReplyServer.h"

using Network::HttpRequest;

class HttpHandleReuseTest : public HttpTest {
protected:
    static boost::shared_ptr<HttpRequest> request(const std::string& url, const char* method,
                                                  int timeoutMs = 10000) {
        return HttpRequest::create(url.c_str(), method, timeoutMs, false);
    }
};

TEST_F(HttpHandleReuseTest, EachRequestSendsOnlyWhatItAsksFor) {
    const std::string echo = serve("/echo", Reply::Echo);
    Reply moved;
    moved.status = 302;
    moved.headers = {{"Location", "/echo"}};
    server->on("/moved", moved);
    boost::shared_ptr<HttpRequest> put = request(echo, "PUT");
    put->addHeader("X-Only-Once", "1");
    put->getBodyStream()->write("streamed", 8);
    put->getBodyStream()->closeWrite();
    boost::shared_ptr<HttpRequest> following =
        HttpRequest::create(server->url("/moved").c_str(), "GET", 10000, true);

    for (const boost::shared_ptr<HttpRequest>& each :
         {put, request(echo, "HEAD"), request(echo, "GET"), request(echo, "POST"), following,
          request(server->url("/moved"), "GET")}) {
        Recorder recorder(each);
        ASSERT_TRUE(Recorder::runAll({&recorder})) << each->getMethod() << " never finished";
        EXPECT_EQ(0, recorder.code) << each->getMethod();
    }

    const std::vector<TestHttpServer::Received> received = server->received();
    ASSERT_EQ(7u, received.size());
    const char* methods[] = {"PUT", "HEAD", "GET", "POST", "GET", "GET", "GET"};
    const char* paths[] = {"/echo", "/echo", "/echo", "/echo", "/moved", "/echo", "/moved"};
    for (std::size_t i = 0; i < received.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(methods[i], received[i].method);
        EXPECT_EQ(paths[i], received[i].path);
        EXPECT_EQ(i == 0 ? "1" : "", received[i].header("X-Only-Once"));
        EXPECT_EQ(i == 0 ? "streamed" : "", received[i].body);
        EXPECT_EQ("", received[i].header("Transfer-Encoding"));
    }
    EXPECT_EQ("0", received[3].header("Content-Length"));
}

TEST_F(HttpHandleReuseTest, WhatARequestMetDoesNotChangeHowTheNextEnds) {
    const std::string fine = serve("/fine", Reply::Whole, "fine");
    RawReplyServer::Options reset;
    reset.reset = true;
    RawReplyServer resetInHead("HTTP/1.1 200 OK\r\nX-A: b\r\n", reset);
    RawReplyServer resetInBody("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n", reset);
    RawReplyServer badChunk("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n");
    const std::string large = serve("/large", Reply::Whole, std::string(64 * 1024, 'l'));

    // A request refused before it leaves is a bad request even after one that
    // reached a server.
    EXPECT_EQ(0, fetch(fine)->code);
    EXPECT_EQ(Network::HTTP_BAD_REQUEST_ERROR_CODE, fetch("file:///etc/hostname")->code);
    // A broken answer is told from a broken connection also after a socket
    // error.
    EXPECT_EQ(Network::HTTP_CONNECTION_LOST_ERROR_CODE, fetch(resetInHead.url())->code);
    EXPECT_EQ(Network::HTTP_CONNECTION_LOST_ERROR_CODE, fetch(resetInBody.url())->code);
    EXPECT_EQ(Network::HTTP_BAD_RESPONSE_ERROR_CODE, fetch(badChunk.url())->code);
    // A transfer stopped on its body limit, then one without a limit.
    Recorder limited(Recorder::get(large));
    limited.connection->setMaxBodySize(1000);
    ASSERT_TRUE(Recorder::runAll({&limited}));
    EXPECT_EQ(Network::HTTP_BODY_TOO_LARGE_ERROR_CODE, limited.code);
    std::unique_ptr<Recorder> after = fetch(large);
    EXPECT_EQ(0, after->code);
    EXPECT_EQ(64u * 1024u, after->body.size());
}

TEST_F(HttpHandleReuseTest, ATransferCancelledWhileHeldBackLeavesTheNextUntouched) {
    // Parts the caller does not take hold the transfer paused.
    const std::string big = serve("/big", Reply::Whole, std::string(4 * 1024 * 1024, 'b'));
    boost::shared_ptr<RecordingCollector> collector = boost::make_shared<RecordingCollector>();
    Recorder held(Recorder::get(big), false, collector, 1);
    held.start();
    ASSERT_TRUE(waitUnpumped([&] { return collector->receivedBytes() >= 1024 * 1024; }))
        << "the held transfer never filled its backlog";
    held.connection->cancel();
    ASSERT_TRUE(waitFor([&] { return collector->count("canceled") == 1; }))
        << "the cancel never reached the engine";

    std::unique_ptr<Recorder> next = fetch(serve("/small", Reply::Whole, "small"));

    EXPECT_TRUE(held.events.empty());
    EXPECT_EQ(0, next->code);
    EXPECT_EQ("small", next->body);
    EXPECT_EQ((std::vector<std::string>{"response", "body", "finished"}), next->events);
}
