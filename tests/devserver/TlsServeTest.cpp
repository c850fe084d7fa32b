// SPDX-License-Identifier: Apache-2.0
#include "DevServerFixture.h"
#include "devserver/CertificateAuthority.h"

using DevServer::CertificateAuthority;

// The development server serving HTTPS with a certificate of an authority
// made for the test.
class TlsServeTest : public DevServerFixture {
protected:
    void SetUp() override {
        DevServerFixture::SetUp();
        // The fixture's plain server makes way for a TLS one on the same data.
        server.reset();
        std::string error;
        authority = CertificateAuthority::create(dataFolder, error);
        ASSERT_TRUE(authority) << error;
        ASSERT_TRUE(authority->issue(CertificateAuthority::Leaf(), files, error)) << error;
    }

    bool startTls(const std::string& certificate, const std::string& key) {
        server.reset(new DevServer::Server(configure(DevServer::Config::defaults()), ""));
        server->setLogSink([this](const std::string& line) {
            std::lock_guard<std::mutex> lock(logMutex);
            log.push_back(line);
        });
        server->setTls(certificate, key);
        return server->start();
    }

    std::unique_ptr<CertificateAuthority> authority;
    CertificateAuthority::Files files;
};

TEST_F(TlsServeTest, UnusableCertificateOrKeyFailsTheStartWithALogLine) {
    EXPECT_FALSE(startTls(dataFolder + "/missing.pem", files.key));
    EXPECT_TRUE(logged("devserver: cannot serve TLS with " + dataFolder + "/missing.pem"));
    // A key that is not the certificate's.
    EXPECT_FALSE(startTls(files.certificate, dataFolder + "/ca-key.pem"));
    EXPECT_EQ(0, server->port());
}
