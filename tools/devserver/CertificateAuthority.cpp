// SPDX-License-Identifier: Apache-2.0
#include "devserver/CertificateAuthority.h"

#include <fcntl.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <utility>

namespace DevServer {

namespace {

// One deleter serves every OpenSSL and C type held in Owned, chosen by overload on the pointer
// type.
struct Release {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    void operator()(X509* certificate) const { X509_free(certificate); }
    void operator()(BIGNUM* number) const { BN_free(number); }
    void operator()(GENERAL_NAMES* names) const { GENERAL_NAMES_free(names); }
    void operator()(GENERAL_NAME* name) const { GENERAL_NAME_free(name); }
    void operator()(FILE* file) const { std::fclose(file); }
};

template <typename T>
using Owned = std::unique_ptr<T, Release>;

// File names inside the authority's folder, joined to it with pathIn.
const char kCertificateFile[] = "ca.pem";
const char kKeyFile[] = "ca-key.pem";
const char kAuthorityName[] = "mapcore development CA";

// what, and the reason OpenSSL gives, if it gives one.
std::string failure(const std::string& what) {
    // Takes the earliest queued OpenSSL error and clears the rest, so a later failure does not
    // report a stale reason.
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) {
        return what;
    }
    char reason[256];
    // ERR_error_string_n truncates the text to fit the buffer and terminates it.
    ERR_error_string_n(code, reason, sizeof(reason));
    return what + ": " + reason;
}

std::string pathIn(const std::string& folder, const std::string& name) {
    // An empty folder yields the bare name, and a trailing slash is not doubled: "certs" and
    // "certs/" both give "certs/ca.pem".
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

Owned<EVP_PKEY> newKey() {
    // Empty on failure; both callers test it before use.
    return Owned<EVP_PKEY>(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
}

// Clients may reject a repeated serial from one issuer; a random one never
// repeats in practice.
bool setRandomSerial(X509* certificate) {
    // Sixteen random bytes give a 128-bit serial.
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof(bytes)) != 1) {
        return false;
    }
    // Clearing the top bit keeps the DER encoding of the serial at 16 bytes, with no leading zero
    // byte needed to keep it positive.
    bytes[0] &= 0x7f;
    Owned<BIGNUM> serial(BN_bin2bn(bytes, sizeof(bytes), nullptr));
    // Writes into the serial the certificate already holds; the BIGNUM is freed on return.
    return serial && BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(certificate)) != nullptr;
}

// A certificate with key, subject and validity, not yet signed.
Owned<X509> newCertificate(EVP_PKEY* key, const std::string& commonName, long long validFrom,
                           long long validUntil) {
    // Version value 2 means X.509 v3, which the extensions added later require.
    Owned<X509> certificate(X509_new());
    // Stops at the first failing step, and Owned frees the partly built certificate.
    if (!certificate || X509_set_version(certificate.get(), 2) != 1 || !setRandomSerial(certificate.get()) ||
        X509_gmtime_adj(X509_getm_notBefore(certificate.get()), static_cast<long>(validFrom)) == nullptr ||
        X509_gmtime_adj(X509_getm_notAfter(certificate.get()), static_cast<long>(validUntil)) == nullptr ||
        X509_set_pubkey(certificate.get(), key) != 1) {
        return Owned<X509>();
    }
    X509_NAME* subject = X509_get_subject_name(certificate.get());
    // The first -1 makes OpenSSL measure the NUL-terminated name, and -1 with 0 appends it as a
    // new entry at the end.
    if (X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1,
                                   0) != 1) {
        return Owned<X509>();
    }
    return certificate;
}

// issuer is the certificate itself for a self-signed one.
bool addExtension(X509* certificate, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    // Passing issuer lets extensions such as the authority key identifier read from the issuing
    // certificate.
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (extension == nullptr) {
        return false;
    }
    // X509_add_ext stores its own copy, so the extension is freed here whether or not it was
    // added.
    const bool added = X509_add_ext(certificate, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

Owned<GENERAL_NAME> alternativeName(const std::string& host) {
    Owned<GENERAL_NAME> name(GENERAL_NAME_new());
    if (!name) {
        return name;
    }
    // A client connecting to an address looks for it among the IP entries.
    ASN1_OCTET_STRING* address = a2i_IPADDRESS(host.c_str());
    if (address != nullptr) {
        // Ownership of address passes to name, which frees it.
        GENERAL_NAME_set0_value(name.get(), GEN_IPADD, address);
        return name;
    }
    ASN1_IA5STRING* dns = ASN1_IA5STRING_new();
    // ASN1_IA5STRING_free accepts null, so one call covers both a failed allocation and a failed
    // set.
    if (dns == nullptr || ASN1_STRING_set(dns, host.data(), static_cast<int>(host.size())) != 1) {
        ASN1_IA5STRING_free(dns);
        return Owned<GENERAL_NAME>();
    }
    GENERAL_NAME_set0_value(name.get(), GEN_DNS, dns);
    return name;
}

bool addAlternativeNames(X509* certificate, const std::vector<std::string>& hosts) {
    Owned<GENERAL_NAMES> names(sk_GENERAL_NAME_new_null());
    if (!names) {
        return false;
    }
    for (const std::string& host : hosts) {
        Owned<GENERAL_NAME> name = alternativeName(host);
        // When the push fails, name still owns its entry and frees it, and names frees whatever
        // was already pushed.
        if (!name || sk_GENERAL_NAME_push(names.get(), name.get()) <= 0) {
            return false;
        }
        // Once pushed, the entry belongs to the stack.
        name.release();
    }
    // X509_add1_ext_i2d encodes names into the certificate, so the stack is still freed here when
    // it goes out of scope.
    return X509_add1_ext_i2d(certificate, NID_subject_alt_name, names.get(), 0, X509V3_ADD_DEFAULT) == 1;
}

// Writes through a file descriptor opened with mode, so that a key is never
// readable by others, not even for a moment.
bool writeFile(const std::string& path, mode_t mode, const std::function<bool(FILE*)>& write) {
    // The mode given to open applies only when the file is created, and then less the umask. The
    // fchmod below sets it exactly in every case.
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (descriptor < 0) {
        return false;
    }
    // An existing file keeps its mode through open.
    if (::fchmod(descriptor, mode) != 0) {
        ::close(descriptor);
        return false;
    }
    // Until fdopen succeeds, the descriptor must be closed by hand; after that, fclose closes it.
    FILE* file = ::fdopen(descriptor, "w");
    if (file == nullptr) {
        ::close(descriptor);
        return false;
    }
    const bool written = write(file);
    // fclose runs even when writing failed, and its result counts too, because buffered PEM text
    // is flushed there.
    return std::fclose(file) == 0 && written;
}

bool writeKey(const std::string& path, EVP_PKEY* key) {
    // 0600: the owner may read and write; no one else has any access.
    return writeFile(path, 0600, [key](FILE* file) {
        return PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    });
}

// Certificates are public, so 0644 lets anyone read them.
bool writeCertificate(const std::string& path, X509* certificate) {
    return writeFile(path, 0644,
                     [certificate](FILE* file) { return PEM_write_X509(file, certificate) == 1; });
}

}  // namespace

// Defined here so that the header needs no OpenSSL types. Both members are freed through Release.
struct CertificateAuthority::Keys {
    Owned<EVP_PKEY> key;
    Owned<X509> certificate;
};

// certificateFile is built from this->folder because the parameter has already been moved into the
// member. This relies on folder being declared before certificateFile.
CertificateAuthority::CertificateAuthority(std::string folder, std::unique_ptr<Keys> keys)
    : folder(std::move(folder)),
      certificateFile(pathIn(this->folder, kCertificateFile)),
      keys(std::move(keys)) {}

// Defined here, where Keys is complete, so that unique_ptr<Keys> can be destroyed.
CertificateAuthority::~CertificateAuthority() = default;

std::unique_ptr<CertificateAuthority> CertificateAuthority::create(const std::string& folder,
                                                                   std::string& error) {
    // If key generation fails, certificate stays empty, and the single check below reports both
    // cases.
    std::unique_ptr<Keys> keys(new Keys());
    keys->key = newKey();
    if (keys->key) {
        // Valid from a day ago for ten years: leaves test any validity they like.
        keys->certificate =
            newCertificate(keys->key.get(), kAuthorityName, -24 * 3600, 10LL * 365 * 24 * 3600);
    }
    X509* certificate = keys->certificate.get();
    // The authority signs itself: its issuer name is its subject name, each extension takes the
    // certificate as its own issuer, and the signature uses its own key.
    if (!certificate || X509_set_issuer_name(certificate, X509_get_subject_name(certificate)) != 1 ||
        !addExtension(certificate, certificate, NID_basic_constraints, "critical,CA:TRUE") ||
        !addExtension(certificate, certificate, NID_key_usage, "critical,keyCertSign,cRLSign") ||
        !addExtension(certificate, certificate, NID_subject_key_identifier, "hash") ||
        X509_sign(certificate, keys->key.get(), EVP_sha256()) <= 0) {
        error = failure("cannot make the certificate authority");
        return std::unique_ptr<CertificateAuthority>();
    }
    // Constructed before writing so that the files are written from the keys the authority owns.
    // If a write fails, the authority is destroyed and nothing is returned.
    std::unique_ptr<CertificateAuthority> authority(new CertificateAuthority(folder, std::move(keys)));
    const std::string keyFile = pathIn(folder, kKeyFile);
    if (!writeKey(keyFile, authority->keys->key.get()) ||
        !writeCertificate(authority->certificateFile, certificate)) {
        error = "cannot write " + keyFile + " and " + authority->certificateFile;
        return std::unique_ptr<CertificateAuthority>();
    }
    return authority;
}

std::unique_ptr<CertificateAuthority> CertificateAuthority::load(const std::string& folder,
                                                                 std::string& error) {
    const std::string keyFile = pathIn(folder, kKeyFile);
    const std::string certificateFile = pathIn(folder, kCertificateFile);
    // Both files are opened before either is parsed, and Owned closes them on every return.
    Owned<FILE> keyText(std::fopen(keyFile.c_str(), "r"));
    Owned<FILE> certificateText(std::fopen(certificateFile.c_str(), "r"));
    if (!keyText || !certificateText) {
        error = "cannot read " + keyFile + " and " + certificateFile;
        return std::unique_ptr<CertificateAuthority>();
    }
    std::unique_ptr<Keys> keys(new Keys());
    keys->key.reset(PEM_read_PrivateKey(keyText.get(), nullptr, nullptr, nullptr));
    keys->certificate.reset(PEM_read_X509(certificateText.get(), nullptr, nullptr, nullptr));
    // X509_check_private_key rejects a key that does not match the certificate's public key.
    if (!keys->key || !keys->certificate ||
        X509_check_private_key(keys->certificate.get(), keys->key.get()) != 1) {
        error = failure("no matching certificate and key in " + certificateFile + " and " + keyFile);
        return std::unique_ptr<CertificateAuthority>();
    }
    return std::unique_ptr<CertificateAuthority>(new CertificateAuthority(folder, std::move(keys)));
}

bool CertificateAuthority::issue(const Leaf& leaf, Files& files, std::string& error) const {
    // Rejecting '/' keeps both files directly in the authority's folder.
    if (leaf.hosts.empty() || leaf.name.empty() || leaf.name.find('/') != std::string::npos) {
        error = "a certificate needs a plain file name and at least one host";
        return false;
    }
    Owned<EVP_PKEY> key = newKey();
    Owned<X509> certificate;
    if (key) {
        // The first host becomes the subject's common name.
        certificate = newCertificate(key.get(), leaf.hosts.front(), leaf.validFrom, leaf.validUntil);
    }
    // For a self-signed leaf, both the issuer and the signer are the leaf itself; otherwise they
    // are the authority's certificate and key.
    X509* issuer = leaf.selfSigned ? certificate.get() : keys->certificate.get();
    EVP_PKEY* signer = leaf.selfSigned ? key.get() : keys->key.get();
    // The subject key identifier is added before the authority key identifier. A self-signed leaf
    // is its own issuer, so that identifier is already present when keyid:always looks for it.
    if (!certificate || X509_set_issuer_name(certificate.get(), X509_get_subject_name(issuer)) != 1 ||
        !addExtension(certificate.get(), issuer, NID_basic_constraints, "critical,CA:FALSE") ||
        !addExtension(certificate.get(), issuer, NID_key_usage, "critical,digitalSignature") ||
        !addExtension(certificate.get(), issuer, NID_ext_key_usage, "serverAuth") ||
        !addExtension(certificate.get(), issuer, NID_subject_key_identifier, "hash") ||
        !addExtension(certificate.get(), issuer, NID_authority_key_identifier, "keyid:always") ||
        !addAlternativeNames(certificate.get(), leaf.hosts) ||
        X509_sign(certificate.get(), signer, EVP_sha256()) <= 0) {
        error = failure("cannot make the certificate " + leaf.name);
        return false;
    }
    // The paths are set in files before writing, so they hold the intended names even when writing
    // fails.
    files.certificate = pathIn(folder, leaf.name + ".pem");
    files.key = pathIn(folder, leaf.name + "-key.pem");
    if (!writeKey(files.key, key.get()) || !writeCertificate(files.certificate, certificate.get())) {
        error = "cannot write " + files.key + " and " + files.certificate;
        return false;
    }
    return true;
}

}  // namespace DevServer
