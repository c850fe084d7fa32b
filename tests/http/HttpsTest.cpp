// SPDX-License-Identifier: Apache-2.0
#include <httplib.h>

#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "HttpTest.h"
#include "TlsPeer.h"
#include "devserver/CertificateAuthority.h"

using DevServer::CertificateAuthority;
using Network::HttpEngine;
using Network::HttpRequest;

namespace {

// Both are searched for in what a peer received, so their absence shows that no request byte
// reached it.
const char kSecretHeader[] = "X-Secret-Header";
const char kSecretBody[] = "secret-request-body";

// A POST carrying a header and a body that only a verified server may see.
boost::shared_ptr<HttpRequest> secretPost(const std::string& url) {
    boost::shared_ptr<HttpRequest> request = HttpRequest::create(url.c_str(), "POST", 10000, false);
    request->addHeader(kSecretHeader, "1");
    // sizeof counts the terminating NUL, so one is subtracted to send only the 19 characters of
    // text.
    request->getBodyStream()->write(kSecretBody, sizeof(kSecretBody) - 1);
    // The body is written and closed before any Recorder starts the request.
    request->getBodyStream()->closeWrite();
    return request;
}

}  // namespace

// HTTPS against TLS peers whose certificates come from a certificate
// authority made for the test, which the engine is told to trust.
class HttpsTest : public HttpTest {
protected:
    void SetUp() override {
        HttpTest::SetUp();
        // Each test gets its own temporary folder for the authority's files, and TearDown removes
        // it; an empty path means no folder was made.
        folder = pal_test_detail::makeTempFolder();
        ASSERT_FALSE(folder.empty());
        std::string error;
        authority = CertificateAuthority::create(folder, error);
        ASSERT_TRUE(authority) << error;
        // setCaBundle is static, so the trust setting belongs to the process rather than to the
        // engine made in HttpTest::SetUp, and TearDown must clear it before the next test.
        HttpEngine::setCaBundle(authority->certificatePath());
    }
    void TearDown() override {
        // The bundle is cleared first, and the folder is removed only after the base TearDown has
        // closed the engine and the server that could still read from it.
        HttpEngine::setCaBundle("");
        HttpTest::TearDown();
        std::error_code ignored;
        // Removal errors are ignored, so a leftover file cannot fail a test that has already run.
        std::filesystem::remove_all(folder, ignored);
    }

    // A failed issue is recorded as a test failure but still returns whatever files holds, so the
    // caller goes on and fails later at the peer.
    CertificateAuthority::Files issue(const CertificateAuthority::Leaf& leaf) {
        CertificateAuthority::Files files;
        std::string error;
        EXPECT_TRUE(authority->issue(leaf, files, error)) << error;
        return files;
    }

    // Options is taken by value, so the caller's versions and answer are kept while the issued
    // certificate and key are filled in.
    std::unique_ptr<TlsPeer> startPeer(const CertificateAuthority::Leaf& leaf, TlsPeer::Options options) {
        const CertificateAuthority::Files files = issue(leaf);
        options.certificateFile = files.certificate;
        options.keyFile = files.key;
        std::unique_ptr<TlsPeer> peer(new TlsPeer(options));
        // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions that
        // return void.
        EXPECT_TRUE(peer->isValid()) << "the TLS peer refused its certificate, key or versions";
        return peer;
    }
    std::unique_ptr<TlsPeer> startPeer(const CertificateAuthority::Leaf& leaf) {
        return startPeer(leaf, TlsPeer::Options());
    }

    // Runs a connection to its end and checks that it failed on TLS before
    // any of its request reached the peer. (The handshake itself may
    // complete: libcurl checks the host name right after it.)
    void expectRefusedBeforeSending(Recorder& recorder, const TlsPeer& peer) {
        // Events holding only "finished" show that no response or body was delivered. An accept
        // count of at least one with nothing received shows the client reached the socket but sent
        // nothing. The log line must appear exactly once.
        ASSERT_TRUE(Recorder::runAll({&recorder})) << "the connection never finished";
        EXPECT_EQ(Network::HTTP_TLS_ERROR_CODE, recorder.code);
        EXPECT_EQ(std::vector<std::string>{"finished"}, recorder.events);
        EXPECT_GE(peer.accepted(), 1) << "the client never reached the peer";
        EXPECT_EQ("", peer.received());
        EXPECT_EQ(1, countLogLines("failed with " + std::to_string(Network::HTTP_TLS_ERROR_CODE)));
    }

    std::string folder;
    std::unique_ptr<CertificateAuthority> authority;
};

// This is the positive control for the refusals below: with the authority trusted, the whole POST
// arrives, starting with its request line, and the secret header and body come after it.
TEST_F(HttpsTest, ServerOfTheTrustedAuthorityGetsTheRequest) {
    std::unique_ptr<TlsPeer> peer = startPeer(CertificateAuthority::Leaf());
    Recorder recorder(secretPost(peer->url("/secure")));
    ASSERT_TRUE(Recorder::runAll({&recorder}));

    EXPECT_EQ(Network::HTTP_FINISHED_OK, recorder.code);
    EXPECT_EQ(200, recorder.status());
    EXPECT_EQ("ok", recorder.body);
    const std::string received = peer->received();
    EXPECT_EQ(0u, received.find("POST /secure HTTP/1.1\r\n")) << received;
    EXPECT_NE(std::string::npos, received.find(std::string(kSecretHeader) + ": 1\r\n"));
    EXPECT_NE(std::string::npos, received.find(kSecretBody));
}

// hosts limits the certificate to "localhost". peer->url reaches the peer by address, and that
// works with the default leaf in the test above.
TEST_F(HttpsTest, HostNameIsCheckedAgainstTheCertificatesNames) {
    CertificateAuthority::Leaf named;
    named.hosts = {"localhost"};
    std::unique_ptr<TlsPeer> peer = startPeer(named);
    Recorder byName(secretPost("https://localhost:" + std::to_string(peer->getPort()) + "/"));
    ASSERT_TRUE(Recorder::runAll({&byName}));
    EXPECT_EQ(Network::HTTP_FINISHED_OK, byName.code);

    // The same server, reached by its address, which the certificate does not name.
    Recorder byAddress(secretPost(peer->url("/")));
    // The snapshot isolates what the second run adds, and equality shows that the refused request
    // added nothing.
    std::string before = peer->received();
    ASSERT_TRUE(Recorder::runAll({&byAddress}));
    EXPECT_EQ(Network::HTTP_TLS_ERROR_CODE, byAddress.code);
    EXPECT_EQ(before, peer->received());
}

// One refused case. PrintTo makes gtest print just its name rather than the struct's bytes.
struct RefusedPeer {
    const char* name;
    CertificateAuthority::Leaf leaf;
    int minVersion;
    int maxVersion;
};

void PrintTo(const RefusedPeer& peer, std::ostream* out) {
    *out << peer.name;
}

CertificateAuthority::Leaf selfSigned() {
    CertificateAuthority::Leaf leaf;
    leaf.selfSigned = true;
    return leaf;
}

CertificateAuthority::Leaf forHost(const char* host) {
    CertificateAuthority::Leaf leaf;
    leaf.hosts = {host};
    return leaf;
}

// The bounds are passed straight to the authority. The instantiation below uses multiples of
// 24*3600, negative for Expired and positive for NotYetValid.
CertificateAuthority::Leaf valid(long long from, long long until) {
    CertificateAuthority::Leaf leaf;
    leaf.validFrom = from;
    leaf.validUntil = until;
    return leaf;
}

// HttpsTest's SetUp runs for each parameter, so every case gets a fresh authority and a trusted
// bundle.
class HttpsRefusalTest : public HttpsTest, public ::testing::WithParamInterface<RefusedPeer> {};

// Every case is a peer that the trusted bundle must refuse; the shared check requires the TLS code
// with no request byte at the peer.
TEST_P(HttpsRefusalTest, FailsOnTlsBeforeAnyRequestByteLeaves) {
    TlsPeer::Options options;
    options.minVersion = GetParam().minVersion;
    options.maxVersion = GetParam().maxVersion;
    std::unique_ptr<TlsPeer> peer = startPeer(GetParam().leaf, options);
    Recorder recorder(secretPost(peer->url("/secure")));
    expectRefusedBeforeSending(recorder, *peer);
}

// The generator names each test after its case, such as
// Peers/HttpsRefusalTest.FailsOnTlsBeforeAnyRequestByteLeaves/Expired, so each name must hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Peers, HttpsRefusalTest,
                         ::testing::Values(RefusedPeer{"SelfSigned", selfSigned(), 0, 0},
                                           RefusedPeer{"OtherHost", forHost("maps.example.com"), 0, 0},
                                           RefusedPeer{"Expired", valid(-2 * 24 * 3600, -24 * 3600), 0, 0},
                                           RefusedPeer{"NotYetValid", valid(24 * 3600, 2 * 24 * 3600), 0, 0},
                                           RefusedPeer{"Tls10And11Only", CertificateAuthority::Leaf(),
                                                       TLS1_VERSION, TLS1_1_VERSION}),
                         [](const ::testing::TestParamInfo<RefusedPeer>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(HttpsTest, SystemStoreDoesNotTrustAPrivateAuthority) {
    std::unique_ptr<TlsPeer> peer = startPeer(CertificateAuthority::Leaf());
    // With the bundle cleared, the same default leaf that succeeds in
    // ServerOfTheTrustedAuthorityGetsTheRequest must now be refused.
    HttpEngine::setCaBundle("");
    Recorder recorder(secretPost(peer->url("/secure")));
    expectRefusedBeforeSending(recorder, *peer);
}

TEST_F(HttpsTest, UnreadableBundleFailsOnTls) {
    std::unique_ptr<TlsPeer> peer = startPeer(CertificateAuthority::Leaf());
    // The path lies inside the test's folder but is never written, so the bundle cannot be read;
    // the request must still end with the TLS code, with nothing reaching the peer.
    HttpEngine::setCaBundle(folder + "/missing.pem");
    Recorder recorder(secretPost(peer->url("/secure")));
    ASSERT_TRUE(Recorder::runAll({&recorder}));
    EXPECT_EQ(Network::HTTP_TLS_ERROR_CODE, recorder.code);
    EXPECT_EQ("", peer->received());
}

TEST_F(HttpsTest, NoRedirectLeadsFromHttpsToHttpWhateverThePolicy) {
    const std::string plain = serve("/plain", Reply::Whole, "in the clear");
    TlsPeer::Options options;
    // Every request to the peer gets a 302 to the plain HTTP server; Content-Length 5 matches the
    // body "moved".
    options.answer = "HTTP/1.1 302 Found\r\nLocation: " + plain +
                     "\r\nContent-Length: 5\r\nConnection: close\r\n\r\nmoved";
    std::unique_ptr<TlsPeer> peer = startPeer(CertificateAuthority::Leaf(), options);
    std::vector<std::unique_ptr<Recorder> > recorders;
    for (HttpRequest::RedirectPolicy policy :
         {HttpRequest::AnyRedirect, HttpRequest::SameHostRedirects, HttpRequest::NoRedirects}) {
        boost::shared_ptr<HttpRequest> request = Recorder::get(peer->url("/secure"));
        request->setRedirectPolicy(policy);
        recorders.emplace_back(new Recorder(request));
        ASSERT_TRUE(Recorder::runAll({recorders.back().get()}));
    }

    for (const std::unique_ptr<Recorder>& recorder : recorders) {
        EXPECT_EQ(Network::HTTP_FINISHED_OK, recorder->code);
        EXPECT_EQ(302, recorder->status());
    }
    // A count of zero shows that none of the three requests reached the plain server. The log line
    // is expected twice across the three runs, not once per run.
    EXPECT_EQ(0u, server->requestCount());
    EXPECT_EQ(2, countLogLines("not following the redirect to " + plain + ": it leaves https"));
}

// A 307 keeps the method and body, so a followed redirect would carry the secret POST. Both peers
// share the loopback address, so SameHostRedirects follows it too: untrusted accepts both
// connections, yet verification fails and it receives nothing.
TEST_F(HttpsTest, RedirectedRequestVerifiesItsNewServerToo) {
    std::unique_ptr<TlsPeer> untrusted = startPeer(selfSigned());
    TlsPeer::Options options;
    options.answer = "HTTP/1.1 307 Temporary Redirect\r\nLocation: " + untrusted->url("/next") +
                     "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    std::unique_ptr<TlsPeer> trusted = startPeer(CertificateAuthority::Leaf(), options);
    for (HttpRequest::RedirectPolicy policy : {HttpRequest::AnyRedirect, HttpRequest::SameHostRedirects}) {
        boost::shared_ptr<HttpRequest> request = secretPost(trusted->url("/secure"));
        request->setRedirectPolicy(policy);
        Recorder recorder(request);
        ASSERT_TRUE(Recorder::runAll({&recorder}));
        EXPECT_EQ(Network::HTTP_TLS_ERROR_CODE, recorder.code) << "policy " << policy;
    }

    // One handshake per run on the trusted peer, because its answer closes each connection.
    EXPECT_EQ(2, trusted->handshakes());
    EXPECT_EQ(2, untrusted->accepted());
    EXPECT_EQ("", untrusted->received());
}

// A connection verified under the bundle of its time is kept open between
// requests; once the application trusts others, it is not taken again.
TEST_F(HttpsTest, KeptConnectionIsNotReusedOnceTheBundleNoLongerTrustsItsServer) {
    // The cpp-httplib SSLServer keeps connections alive, unlike the one-answer TlsPeer, and the
    // client port of each request shows whether one connection served two requests.
    const CertificateAuthority::Files files = issue(CertificateAuthority::Leaf());
    httplib::SSLServer keepingAlive(files.certificate.c_str(), files.key.c_str());
    ASSERT_TRUE(keepingAlive.is_valid());
    // Longer than any pause between the requests, however loaded the machine.
    keepingAlive.set_keep_alive_timeout(60);
    std::mutex mutex;
    std::vector<int> clientPorts;
    keepingAlive.Get("/", [&](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard<std::mutex> lock(mutex);
        clientPorts.push_back(request.remote_port);
        response.set_content("ok", "text/plain");
    });
    // bind_to_any_port picks a free loopback port, and listen_after_bind serves on the loop thread
    // until stop is called.
    const int port = keepingAlive.bind_to_any_port("127.0.0.1");
    std::thread loop([&] { keepingAlive.listen_after_bind(); });
    const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/";

    EXPECT_EQ(Network::HTTP_FINISHED_OK, fetch(url)->code);
    EXPECT_EQ(Network::HTTP_FINISHED_OK, fetch(url)->code);
    std::filesystem::create_directory(folder + "/other");
    std::string error;
    std::unique_ptr<CertificateAuthority> other = CertificateAuthority::create(folder + "/other", error);
    ASSERT_TRUE(other) << error;
    HttpEngine::setCaBundle(other->certificatePath());
    // If the kept connection were reused, this fetch would skip verification and succeed; the
    // refusal also means the handler never runs, so clientPorts stays at two.
    EXPECT_EQ(Network::HTTP_TLS_ERROR_CODE, fetch(url)->code);

    // The engine's kept connections close with it, so the server stops at once.
    engine.reset();
    keepingAlive.stop();
    loop.join();
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(2u, clientPorts.size());
    // Equal ports show that the first two requests shared one kept connection. Without that, the
    // third request's refusal would not show that the kept connection was dropped.
    EXPECT_EQ(clientPorts[0], clientPorts[1]) << "the connection was not kept, so its reuse is not tested";
}

TEST_F(HttpsTest, NewConnectionsResumeTheSessionOfAnEarlierOne) {
    // The peer closes every connection after one answer. It speaks TLS 1.2,
    // whose sessions may be resumed more than once: a TLS 1.3 client offers
    // each ticket once, so of two connections started together only one
    // could resume, whichever came first.
    TlsPeer::Options options;
    options.maxVersion = TLS1_2_VERSION;
    std::unique_ptr<TlsPeer> peer = startPeer(CertificateAuthority::Leaf(), options);
    Recorder first(Recorder::get(peer->url("/first")));
    // The first connection runs alone, so its session exists before the two concurrent ones start
    // and both can resume it.
    ASSERT_TRUE(Recorder::runAll({&first}));
    // Two at once: each makes its own connection.
    Recorder second(Recorder::get(peer->url("/second")));
    Recorder third(Recorder::get(peer->url("/third")));
    ASSERT_TRUE(Recorder::runAll({&second, &third}));

    for (Recorder* recorder : {&first, &second, &third}) {
        EXPECT_EQ(Network::HTTP_FINISHED_OK, recorder->code);
    }
    // Three full connections, of which only the first negotiates from scratch.
    EXPECT_EQ(3, peer->handshakes());
    EXPECT_EQ(2, peer->resumedHandshakes()) << "a connection made a full handshake again";
}
