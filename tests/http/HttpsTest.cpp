// SPDX-License-Identifier: Apache-2.0
#include <filesystem>

#include "HttpTest.h"
#include "TlsPeer.h"
#include "devserver/CertificateAuthority.h"

using DevServer::CertificateAuthority;
using Network::HttpEngine;
using Network::HttpRequest;

namespace {

const char kSecretHeader[] = "X-Secret-Header";
const char kSecretBody[] = "secret-request-body";

// A POST carrying a header and a body that only a verified server may see.
boost::shared_ptr<HttpRequest> secretPost(const std::string& url) {
    boost::shared_ptr<HttpRequest> request = HttpRequest::create(url.c_str(), "POST", 10000, false);
    request->addHeader(kSecretHeader, "1");
    request->getBodyStream()->write(kSecretBody, sizeof(kSecretBody) - 1);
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
        folder = pal_test_detail::makeTempFolder();
        ASSERT_FALSE(folder.empty());
        std::string error;
        authority = CertificateAuthority::create(folder, error);
        ASSERT_TRUE(authority) << error;
        HttpEngine::setCaBundle(authority->certificatePath());
    }
    void TearDown() override {
        HttpEngine::setCaBundle("");
        HttpTest::TearDown();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    CertificateAuthority::Files issue(const CertificateAuthority::Leaf& leaf) {
        CertificateAuthority::Files files;
        std::string error;
        EXPECT_TRUE(authority->issue(leaf, files, error)) << error;
        return files;
    }

    std::unique_ptr<TlsPeer> startPeer(const CertificateAuthority::Leaf& leaf, TlsPeer::Options options) {
        const CertificateAuthority::Files files = issue(leaf);
        options.certificateFile = files.certificate;
        options.keyFile = files.key;
        std::unique_ptr<TlsPeer> peer(new TlsPeer(options));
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

TEST_F(HttpsTest, HostNameIsCheckedAgainstTheCertificatesNames) {
    CertificateAuthority::Leaf named;
    named.hosts = {"localhost"};
    std::unique_ptr<TlsPeer> peer = startPeer(named);
    Recorder byName(secretPost("https://localhost:" + std::to_string(peer->getPort()) + "/"));
    ASSERT_TRUE(Recorder::runAll({&byName}));
    EXPECT_EQ(Network::HTTP_FINISHED_OK, byName.code);

    // The same server, reached by its address, which the certificate does not name.
    Recorder byAddress(secretPost(peer->url("/")));
    std::string before = peer->received();
    ASSERT_TRUE(Recorder::runAll({&byAddress}));
    EXPECT_EQ(Network::HTTP_TLS_ERROR_CODE, byAddress.code);
    EXPECT_EQ(before, peer->received());
}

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

CertificateAuthority::Leaf valid(long long from, long long until) {
    CertificateAuthority::Leaf leaf;
    leaf.validFrom = from;
    leaf.validUntil = until;
    return leaf;
}

class HttpsRefusalTest : public HttpsTest, public ::testing::WithParamInterface<RefusedPeer> {};

TEST_P(HttpsRefusalTest, FailsOnTlsBeforeAnyRequestByteLeaves) {
    TlsPeer::Options options;
    options.minVersion = GetParam().minVersion;
    options.maxVersion = GetParam().maxVersion;
    std::unique_ptr<TlsPeer> peer = startPeer(GetParam().leaf, options);
    Recorder recorder(secretPost(peer->url("/secure")));
    expectRefusedBeforeSending(recorder, *peer);
}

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
    HttpEngine::setCaBundle("");
    Recorder recorder(secretPost(peer->url("/secure")));
    expectRefusedBeforeSending(recorder, *peer);
}

TEST_F(HttpsTest, UnreadableBundleFailsOnTls) {
    std::unique_ptr<TlsPeer> peer = startPeer(CertificateAuthority::Leaf());
    HttpEngine::setCaBundle(folder + "/missing.pem");
    Recorder recorder(secretPost(peer->url("/secure")));
    ASSERT_TRUE(Recorder::runAll({&recorder}));
    EXPECT_EQ(Network::HTTP_TLS_ERROR_CODE, recorder.code);
    EXPECT_EQ("", peer->received());
}
