// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "devserver/CertificateAuthority.h"

using DevServer::CertificateAuthority;

namespace {

// status is pclose's result, or -1 when popen failed. output holds openssl's stdout and stderr
// together.
struct Outcome {
    int status;
    std::string output;
};

// Debian's openssl program judges what we made: another implementation's
// reading of the files, not ours.
Outcome openssl(const std::string& arguments) {
    // stderr is merged into the pipe, so the tests can search openssl's diagnostics as well as its
    // normal output.
    const std::string command = "openssl " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    // A failed popen counts as a test failure, but the function still returns, with status -1 and
    // empty output.
    EXPECT_NE(nullptr, pipe) << command;
    Outcome outcome = {-1, ""};
    if (pipe == nullptr) {
        return outcome;
    }
    char buffer[1024];
    std::size_t got = 0;
    // Reads until fread returns 0, at end of stream or on error.
    while ((got = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
        outcome.output.append(buffer, got);
    }
    // pclose gives the shell's wait status, which is 0 only when openssl exited with 0. The tests
    // compare it only against 0.
    outcome.status = pclose(pipe);
    return outcome;
}

}  // namespace

class CertificateAuthorityTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the trailing XXXXXX in place, so it needs the writable buffer from
        // data(). Afterwards pattern holds the created folder's name.
        std::string pattern = (std::filesystem::temp_directory_path() / "mapcore-ca-XXXXXX").string();
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        folder = pattern;
        std::string error;
        // Each test gets a fresh authority in its own folder. A failed ASSERT in SetUp keeps the
        // test body from running.
        authority = CertificateAuthority::create(folder, error);
        ASSERT_TRUE(authority) << error;
    }
    void TearDown() override {
        std::error_code ignored;
        // The error_code overload does not throw, so a failed cleanup does not fail the test.
        std::filesystem::remove_all(folder, ignored);
    }

    CertificateAuthority::Files issue(const CertificateAuthority::Leaf& leaf) {
        CertificateAuthority::Files files;
        std::string error;
        // EXPECT rather than ASSERT, because the helper returns a value. A failed issue yields
        // default Files, and the checks that follow fail too.
        EXPECT_TRUE(authority->issue(leaf, files, error)) << error;
        return files;
    }

    Outcome verify(const std::string& certificate) {
        // Verifies against this authority's root certificate alone.
        return openssl("verify -CAfile " + authority->certificatePath() + " " + certificate);
    }

    std::string folder;
    std::unique_ptr<CertificateAuthority> authority;
};

TEST_F(CertificateAuthorityTest, IssuesCertificatesOpensslVerifiesForTheirNamesOnly) {
    CertificateAuthority::Leaf leaf;
    // One IPv4 address, one IPv6 address and one DNS name. The negative checks show that an
    // unlisted name fails, even the neighbouring loopback address 127.0.0.2.
    leaf.hosts = {"127.0.0.1", "::1", "localhost"};
    const CertificateAuthority::Files files = issue(leaf);

    const Outcome verified = verify(files.certificate);
    EXPECT_EQ(0, verified.status) << verified.output;
    const std::string x509 = "x509 -noout -in " + files.certificate;
    EXPECT_NE(std::string::npos, openssl(x509 + " -checkip 127.0.0.1").output.find("does match"));
    EXPECT_NE(std::string::npos, openssl(x509 + " -checkip ::1").output.find("does match"));
    EXPECT_NE(std::string::npos, openssl(x509 + " -checkhost localhost").output.find("does match"));
    EXPECT_NE(std::string::npos, openssl(x509 + " -checkhost maps.example.com").output.find("NOT match"));
    EXPECT_NE(std::string::npos, openssl(x509 + " -checkip 127.0.0.2").output.find("NOT match"));
    const Outcome keyMatches = openssl("x509 -noout -pubkey -in " + files.certificate);
    // The public key inside the certificate must equal the one derived from the key file, so the
    // two files belong together.
    EXPECT_EQ(keyMatches.output, openssl("pkey -pubout -in " + files.key).output);
}

TEST_F(CertificateAuthorityTest, KeysAreReadableByTheOwnerOnly) {
    const CertificateAuthority::Files files = issue(CertificateAuthority::Leaf());
    // Checks both the leaf key and the authority's own key, which this test expects at ca-key.pem
    // in the folder.
    for (const std::string& key : {files.key, folder + "/ca-key.pem"}) {
        struct stat status;
        ASSERT_EQ(0, ::stat(key.c_str(), &status)) << key;
        // Only the permission bits are compared: 0600 allows read and write to the owner and
        // nothing to group or others.
        EXPECT_EQ(0600u, status.st_mode & 0777u) << key;
    }
}

TEST_F(CertificateAuthorityTest, ExpiredFutureAndSelfSignedCertificatesFailVerification) {
    CertificateAuthority::Leaf expired;
    expired.name = "expired";
    // In seconds: the expired leaf ran from two days before to one day before, and the future one
    // starts one day after.
    expired.validFrom = -2 * 24 * 3600;
    expired.validUntil = -24 * 3600;
    CertificateAuthority::Leaf future;
    future.name = "future";
    future.validFrom = 24 * 3600;
    future.validUntil = 2 * 24 * 3600;
    CertificateAuthority::Leaf selfSigned;
    selfSigned.name = "self";
    // A self-signed leaf does not chain to the root, so verify must reject it and name the reason.
    selfSigned.selfSigned = true;

    const Outcome expiredOutcome = verify(issue(expired).certificate);
    EXPECT_NE(0, expiredOutcome.status);
    EXPECT_NE(std::string::npos, expiredOutcome.output.find("expired")) << expiredOutcome.output;
    const Outcome futureOutcome = verify(issue(future).certificate);
    EXPECT_NE(0, futureOutcome.status);
    EXPECT_NE(std::string::npos, futureOutcome.output.find("not yet valid")) << futureOutcome.output;
    const Outcome selfOutcome = verify(issue(selfSigned).certificate);
    EXPECT_NE(0, selfOutcome.status);
    EXPECT_NE(std::string::npos, selfOutcome.output.find("self-signed")) << selfOutcome.output;
}

TEST_F(CertificateAuthorityTest, LoadedAuthorityIssuesUnderTheSameRoot) {
    std::string error;
    // Reads back the files that create wrote into the folder in SetUp.
    std::unique_ptr<CertificateAuthority> loaded = CertificateAuthority::load(folder, error);
    ASSERT_TRUE(loaded) << error;
    CertificateAuthority::Files files;
    ASSERT_TRUE(loaded->issue(CertificateAuthority::Leaf(), files, error)) << error;
    const Outcome verified = verify(files.certificate);
    EXPECT_EQ(0, verified.status) << verified.output;
}

TEST_F(CertificateAuthorityTest, UnusableFilesAndRequestsGiveErrors) {
    std::string error;
    // A folder that does not exist can be neither read by load nor written by create.
    EXPECT_FALSE(CertificateAuthority::load(folder + "/none", error));
    EXPECT_NE(std::string::npos, error.find("cannot read")) << error;
    error.clear();
    EXPECT_FALSE(CertificateAuthority::create(folder + "/none", error));
    EXPECT_NE(std::string::npos, error.find("cannot write")) << error;

    // A key that does not belong to the certificate.
    std::filesystem::create_directory(folder + "/other");
    ASSERT_TRUE(CertificateAuthority::create(folder + "/other", error)) << error;
    std::filesystem::copy_file(folder + "/other/ca-key.pem", folder + "/ca-key.pem",
                               std::filesystem::copy_options::overwrite_existing);
    error.clear();
    EXPECT_FALSE(CertificateAuthority::load(folder, error));
    EXPECT_NE(std::string::npos, error.find("no matching certificate and key")) << error;
    // Text that is no PEM at all.
    std::FILE* garbage = std::fopen((folder + "/ca.pem").c_str(), "w");
    ASSERT_NE(nullptr, garbage);
    // Starts like PEM, but has a non-base64 body and no END line. Only the failure is checked:
    // error was not cleared, so its text is not examined.
    std::fputs("-----BEGIN CERTIFICATE-----\nnot base64\n", garbage);
    std::fclose(garbage);
    EXPECT_FALSE(CertificateAuthority::load(folder, error));

    CertificateAuthority::Leaf nameless;
    // An empty host list must be refused.
    nameless.hosts.clear();
    CertificateAuthority::Files files;
    EXPECT_FALSE(authority->issue(nameless, files, error));
    CertificateAuthority::Leaf escaping;
    // A name with a parent-directory step must be refused.
    escaping.name = "../server";
    EXPECT_FALSE(authority->issue(escaping, files, error));
}
