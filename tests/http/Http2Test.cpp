// SPDX-License-Identifier: Apache-2.0
#include <filesystem>

#include "Http2Frontend.h"
#include "HttpTest.h"

using Network::HttpEngine;

// HTTP/2 against nghttpx, a real HTTP/2 server, in front of the test's
// HTTP/1.1 server, which scripts the answers.
class Http2Test : public HttpTest {
protected:
    void SetUp() override {
        HttpTest::SetUp();
        folder = pal_test_detail::makeTempFolder();
        ASSERT_FALSE(folder.empty());
    }
    void TearDown() override {
        HttpEngine::setHttp2PriorKnowledge(false);
        frontend.reset();
        HttpTest::TearDown();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    Http2Frontend::Options frontendOptions() const {
        Http2Frontend::Options options;
        options.backendPort = server->port();
        options.folder = folder;
        return options;
    }

    void startFrontend(const Http2Frontend::Options& options) {
        frontend.reset(new Http2Frontend(options));
        ASSERT_EQ("", frontend->error());
    }

    // count recorders for /item/0 ... /item/<count-1>, each served its own
    // body by the backend.
    std::vector<std::unique_ptr<Recorder> > items(int count) {
        std::vector<std::unique_ptr<Recorder> > recorders;
        for (int i = 0; i < count; ++i) {
            const std::string path = "/item/" + std::to_string(i);
            serve(path, Reply::Whole, "item " + std::to_string(i));
            recorders.emplace_back(new Recorder(Recorder::get(frontend->url(path))));
        }
        return recorders;
    }

    static bool runAll(const std::vector<std::unique_ptr<Recorder> >& recorders) {
        for (const std::unique_ptr<Recorder>& recorder : recorders) {
            recorder->start();
        }
        return waitFor([&] {
            for (const std::unique_ptr<Recorder>& recorder : recorders) {
                if (!recorder->finished()) {
                    return false;
                }
            }
            return true;
        });
    }

    std::string folder;
    std::unique_ptr<Http2Frontend> frontend;
};

TEST_F(Http2Test, PriorKnowledgeRequestsStartedTogetherShareOneConnection) {
    HttpEngine::setHttp2PriorKnowledge(true);
    startFrontend(frontendOptions());
    std::vector<std::unique_ptr<Recorder> > recorders = items(8);

    ASSERT_TRUE(runAll(recorders)) << "not every request finished";

    for (std::size_t i = 0; i < recorders.size(); ++i) {
        EXPECT_EQ(0, recorders[i]->code);
        ASSERT_EQ(200, recorders[i]->status());
        EXPECT_EQ("HTTP/2", recorders[i]->response->getProtocol());
        EXPECT_EQ("item " + std::to_string(i), recorders[i]->body);
    }
    const std::vector<Http2Frontend::Entry> log = frontend->waitForLog(8);
    ASSERT_EQ(8u, log.size());
    EXPECT_EQ(1u, Http2Frontend::connectionCount(log));
}
