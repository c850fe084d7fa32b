// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace DevServer {

// A private certificate authority for TLS on loopback: the development server,
// the demo and the tests make their keys and certificates with it when they
// run, so no key is ever stored with the sources. Keys are EC P-256, written
// as PEM files (the private keys readable by the owner only).
//
// One thread at a time per object.
class CertificateAuthority {
public:
    // What to issue. Validity is in seconds relative to now; the defaults give
    // a certificate valid from an hour ago (clocks differ) for 30 days.
    struct Leaf {
        // Files NAME.pem (certificate) and NAME-key.pem (private key).
        std::string name = "server";
        // The names the certificate is valid for: IPv4 and IPv6 addresses
        // become IP entries, anything else a DNS entry. The first is also the
        // subject's common name.
        std::vector<std::string> hosts = {"127.0.0.1", "localhost"};
        long long validFrom = -3600;
        long long validUntil = 30LL * 24 * 3600;
        // Signed with its own key instead of the authority's.
        bool selfSigned = false;
    };

    struct Files {
        std::string certificate;
        std::string key;
    };

    // A new authority in folder (which must exist): ca.pem, the certificate
    // clients trust, and ca-key.pem. Existing files are replaced. Empty, with
    // error set, on failure.
    static std::unique_ptr<CertificateAuthority> create(const std::string& folder, std::string& error);
    // The authority whose files create() left in folder.
    static std::unique_ptr<CertificateAuthority> load(const std::string& folder, std::string& error);
    ~CertificateAuthority();

    // The PEM file of the authority's certificate: the CA bundle to trust.
    const std::string& certificatePath() const { return certificateFile; }

    // Writes a key and a certificate for leaf into the authority's folder.
    bool issue(const Leaf& leaf, Files& files, std::string& error) const;

private:
    struct Keys;

    CertificateAuthority(std::string folder, std::unique_ptr<Keys> keys);
    CertificateAuthority(const CertificateAuthority&) = delete;
    CertificateAuthority& operator=(const CertificateAuthority&) = delete;

    const std::string folder;
    const std::string certificateFile;
    std::unique_ptr<Keys> keys;
};

}  // namespace DevServer
