// SPDX-License-Identifier: Apache-2.0
#include "DevServerFixture.h"
#include "statistics/wifipool/UploadConstants.h"

namespace {

// Lowers the body limit to 4096 bytes so that small bodies can exceed it.
class RefusalTest : public DevServerFixture {
protected:
    DevServer::Config configure(DevServer::Config config) override {
        config = DevServerFixture::configure(config);
        config.maxBodyBytes = 4096;
        return config;
    }

    // A body of head and then filler up to size, sent in chunks without a
    // Content-Length.
    httplib::Result postChunked(const std::string& path, const std::string& head, std::size_t size,
                                const char* contentType) {
        const std::size_t chunk = 1000;
        // A content provider with no length makes httplib send the body chunked, with no
        // Content-Length, so the limit has to be applied to the bytes as they arrive.
        return client->Post(
            path.c_str(),
            [head, size, chunk](std::size_t offset, httplib::DataSink& sink) {
                // The provider is called with the running offset and closes the sink once the
                // offset reaches size. The head goes first, then 'x' filler in pieces of at most
                // 1000, the last one cut to what remains. For size 4000 and no head, that is four
                // chunks of 1000.
                if (offset >= size) {
                    sink.done();
                    return true;
                }
                const std::string data =
                    offset == 0 && !head.empty() ? head : std::string(std::min(chunk, size - offset), 'x');
                return sink.write(data.data(), data.size());
            },
            contentType);
    }
};

// The request method and path, the expected status, and the expected Allow header. The Allow value
// is empty for an unknown path, since get_header_value gives "" when the header is absent.
struct WrongMethod {
    const char* method;
    const char* path;
    int status;
    const char* allowed;
};

class WrongMethodTest : public RefusalTest, public ::testing::WithParamInterface<WrongMethod> {};

TEST_P(WrongMethodTest, IsAnsweredWithTheMethodsThePathTakes) {
    httplib::Request request;
    request.method = GetParam().method;
    request.path = GetParam().path;
    // Non-GET requests carry a small form body, so the refusal is about the method and not a
    // missing body.
    if (request.method != "GET") {
        request.body = "x=1";
        request.set_header("Content-Type", "application/x-www-form-urlencoded");
    }
    httplib::Result result = client->send(request);
    ASSERT_TRUE(result);
    EXPECT_EQ(GetParam().status, result->status) << result->body;
    EXPECT_EQ(GetParam().allowed, result->get_header_value("Allow"));
    // Each refusal must be logged with its method and path, and the server must keep serving.
    EXPECT_TRUE(logged(std::string("refused ") + GetParam().method + " " + GetParam().path))
        << ::testing::PrintToString(logLines());
    expectServing();
}

INSTANTIATE_TEST_SUITE_P(Requests, WrongMethodTest,
                         ::testing::Values(WrongMethod{"GET", "/wifipool/2.x/", 405, "POST"},
                                           WrongMethod{"POST", "/startup", 405, "GET, HEAD"},
                                           WrongMethod{"PUT", "/cellid_location/", 405, "GET, HEAD"},
                                           WrongMethod{"DELETE", "/", 405, "GET, HEAD"},
                                           WrongMethod{"OPTIONS", "/status.json", 405, "GET, HEAD"},
                                           WrongMethod{"POST", "/nowhere", 404, ""}),
                         [](const ::testing::TestParamInfo<WrongMethod>& info) {
                             // Names join the method and the index because methods repeat across
                             // the cases.
                             return std::string(info.param.method) + "_" + std::to_string(info.index);
                         });

// Both the upload path and /startup must refuse a 64 KiB chunked body with 413. The multipart head
// makes the upload look well formed, so the size is what gets refused. Only the upload is
// journaled, with status 413 and a reason naming the limit.
TEST_F(RefusalTest, ChunkedBodiesOverTheLimitAreRefusedWith413) {
    const std::string boundary = Statistics::kUploadBoundary;
    const std::string part = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"data\"\r\n\r\n";
    httplib::Result upload =
        postChunked("/wifipool/2.x/", part, 64 * 1024, ("multipart/form-data; boundary=" + boundary).c_str());
    ASSERT_TRUE(upload);
    EXPECT_EQ(413, upload->status) << upload->body;
    httplib::Result other = postChunked("/startup", "", 64 * 1024, "text/plain");
    ASSERT_TRUE(other);
    EXPECT_EQ(413, other->status) << other->body;

    const DevServer::Journal journal = server->journal();
    ASSERT_EQ(1u, journal.uploads.size());
    EXPECT_EQ(413, journal.uploads[0].status);
    EXPECT_EQ("body larger than 4096 bytes", journal.uploads[0].reason);
    expectServing();
}

// 4000 bytes stay under 4096, so the body is read to its end and the journal records all 4000
// bytes, even though the request is refused with 415.
TEST_F(RefusalTest, ChunkedBodiesWithinTheLimitAreRead) {
    // Not multipart, so refused for that, after the body was read whole.
    httplib::Result result = postChunked("/wifipool/2.x/", "", 4000, "application/octet-stream");
    ASSERT_TRUE(result);
    EXPECT_EQ(415, result->status) << result->body;
    EXPECT_EQ(4000u, server->journal().uploads.at(0).bytes);
}

}  // namespace
