// SPDX-License-Identifier: Apache-2.0
// mapcore-devserver: the startup, positioning and Wi-Fi pool servers of a
// deployment, played on 127.0.0.1 for developing and testing an application.
#include <getopt.h>
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "devserver/CertificateAuthority.h"
#include "devserver/Server.h"
#include "devserver/Text.h"

namespace {

// The usage text goes to stdout on --help and to stderr after each argument error.
const char kUsage[] =
    "usage: mapcore-devserver [--port N] [--data DIR] [--config FILE]\n"
    "                         [--tls-cert FILE --tls-key FILE | --tls-dir DIR] [--help]\n"
    "\n"
    "Serves on http://127.0.0.1:N/, or https:// with TLS:\n"
    "  /startup            the startup document: a uuid for new clients, every host\n"
    "                      pointing back here, the network_scanner feature\n"
    "  /cellid_location/   positions from the config's Wi-Fi and cell table\n"
    "  /wifipool/2.x/      Wi-Fi pool uploads, decoded, checked and stored in DIR\n"
    "  /                   a status page of what the server received (reloads itself)\n"
    "  /status.json        the same as JSON\n"
    "  /uploads/NAME       a stored upload\n"
    "\n"
    "  --port N       the port (default 8080; 0 picks a free one, printed); one\n"
    "                 already in use is refused (exit 2)\n"
    "  --data DIR     where uploads are stored (upload-NNNNNN.xml and index.tsv),\n"
    "                 made when missing, refused at start when it cannot be\n"
    "                 written; default: kept in memory only\n"
    "  --config FILE  settings and radio table, \"name = value\" lines:\n"
    "                   uuid_prefix, device_id, network_scanner (0/1), scan_timeout,\n"
    "                   send_timeout (seconds), host.TYPE = URL, max_body_bytes,\n"
    "                   max_document_bytes, journal_limit, quiet (0/1),\n"
    "                   wifi = BSSID LAT LON RANGE, cell = MCC MNC LAC CID LAT LON RANGE\n"
    "                 without it, the demo's radios are known\n"
    "  --tls-cert FILE, --tls-key FILE\n"
    "                 serve HTTPS with this PEM certificate (chain) and key\n"
    "  --tls-dir DIR  serve HTTPS with a certificate for 127.0.0.1, ::1 and localhost,\n"
    "                 made at each start and signed by the certificate authority\n"
    "                 DIR/ca.pem (DIR and it made on the first start); clients trust\n"
    "                 DIR/ca.pem\n"
    "  --help         this text\n"
    "\n"
    "Options take their value as the next argument or after '=' (--port=0).\n"
    "Stops on Ctrl-C or SIGTERM.\n";

// An empty string means the option was not given; the port defaults to 8080.
struct Options {
    int port = 8080;
    std::string data;
    std::string config;
    std::string tlsCertificate;
    std::string tlsKey;
    std::string tlsFolder;
};

// Exit code 2 is used for every argument or startup error.
int fail(const std::string& message) {
    std::fprintf(stderr, "mapcore-devserver: %s\n%s", message.c_str(), kUsage);
    return 2;
}

// 0 to go on, -1 after --help, else the exit code.
int parse(int argc, char** argv, Options& options, std::string& error) {
    // Each long option maps to a one-letter code for the switch below. The all-zero entry ends the
    // table.
    static const option kOptions[] = {
        {"port", required_argument, nullptr, 'p'},    {"data", required_argument, nullptr, 'd'},
        {"config", required_argument, nullptr, 'c'},  {"tls-cert", required_argument, nullptr, 'C'},
        {"tls-key", required_argument, nullptr, 'K'}, {"tls-dir", required_argument, nullptr, 'D'},
        {"help", no_argument, nullptr, 'h'},          {nullptr, 0, nullptr, 0}};
    // getopt_long prints its own complaints; ours name the option whole.
    opterr = 0;
    int code = 0;
    // The leading ':' in ":h" makes getopt_long return ':' for a missing value instead of '?'.
    // This separates "needs a value" from "unknown option". -h also works.
    while ((code = getopt_long(argc, argv, ":h", kOptions, nullptr)) != -1) {
        // optarg is null for options without a value, such as --help.
        const std::string value = optarg != nullptr ? optarg : "";
        long long port = 0;
        switch (code) {
            case 'h':
                std::fputs(kUsage, stdout);
                return -1;
            case 'p':
                // The port must be from 0 to 65535. 0 asks for a free port, which is printed
                // later.
                if (!DevServer::Text::parseInteger(value, 0, 65535, port)) {
                    error = "--port needs a number from 0 to 65535, not \"" + value + "\"";
                    return 2;
                }
                options.port = static_cast<int>(port);
                break;
            case 'd':
                options.data = value;
                break;
            case 'c':
                options.config = value;
                break;
            case 'C':
                options.tlsCertificate = value;
                break;
            case 'K':
                options.tlsKey = value;
                break;
            case 'D':
                options.tlsFolder = value;
                break;
            case ':':
                // argv[optind - 1] is the option as it was typed, so the message names it whole.
                error = std::string(argv[optind - 1]) + " needs a value";
                return 2;
            default:
                error = "unknown option " + std::string(argv[optind - 1]);
                return 2;
        }
    }
    // Any argument left after the options is refused.
    if (optind < argc) {
        error = "unexpected argument " + std::string(argv[optind]);
        return 2;
    }
    // Giving exactly one of certificate and key is an error. Both or neither is accepted.
    if (options.tlsCertificate.empty() != options.tlsKey.empty()) {
        error = "--tls-cert and --tls-key go together";
        return 2;
    }
    // --tls-key alone is already refused above, so checking the certificate covers the pair.
    if (!options.tlsFolder.empty() && !options.tlsCertificate.empty()) {
        error = "--tls-dir makes its own certificate; it does not go with --tls-cert";
        return 2;
    }
    return 0;
}

// The folder's authority, made when it has none yet, so that clients trust
// its certificate once.
bool issueFromFolder(Options& options, std::string& error) {
    // A failure to make the folder is not reported here. It shows up as the load or create error
    // that follows.
    std::error_code made;
    std::filesystem::create_directories(options.tlsFolder, made);
    std::string loadError;
    // An existing authority is loaded first, and one is created only if loading fails. Only
    // create's error reaches the caller.
    std::unique_ptr<DevServer::CertificateAuthority> authority =
        DevServer::CertificateAuthority::load(options.tlsFolder, loadError);
    if (!authority) {
        authority = DevServer::CertificateAuthority::create(options.tlsFolder, error);
    }
    DevServer::CertificateAuthority::Leaf leaf;
    // The leaf covers the IPv4 and IPv6 loopback addresses and the name localhost.
    leaf.hosts = {"127.0.0.1", "::1", "localhost"};
    DevServer::CertificateAuthority::Files files;
    if (!authority || !authority->issue(leaf, files, error)) {
        return false;
    }
    // The issued files replace the options, so main goes on exactly as with --tls-cert and
    // --tls-key.
    options.tlsCertificate = files.certificate;
    options.tlsKey = files.key;
    std::printf("mapcore-devserver: clients trust %s\n", authority->certificatePath().c_str());
    return true;
}

}  // namespace

// The order is: options, config, TLS files, signal mask, server start, then waiting for a stop
// signal.
int main(int argc, char** argv) {
    Options options;
    std::string error;
    const int parsed = parse(argc, argv, options, error);
    if (parsed == -1) {
        return 0;
    }
    if (parsed != 0) {
        return fail(error);
    }
    // The built-in defaults hold unless --config names a file, which load then reads into config.
    DevServer::Config config = DevServer::Config::defaults();
    if (!options.config.empty() && !DevServer::Config::load(options.config, config, error)) {
        std::fprintf(stderr, "mapcore-devserver: %s\n", error.c_str());
        return 2;
    }
    if (!options.tlsFolder.empty() && !issueFromFolder(options, error)) {
        std::fprintf(stderr, "mapcore-devserver: %s\n", error.c_str());
        return 2;
    }
    // Blocked before the server's threads start, so that they inherit the
    // mask and the signal waits for this thread.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    DevServer::Server server(config, options.data);
    if (!options.tlsCertificate.empty()) {
        server.setTls(options.tlsCertificate, options.tlsKey);
    }
    if (!server.start(options.port, error)) {
        std::fprintf(stderr, "mapcore-devserver: %s\n", error.c_str());
        return 2;
    }
    std::printf("mapcore-devserver: serving on %s (%zu access points, %zu cells known; uploads %s)\n",
                server.baseUrl().c_str(), config.accessPoints.size(), config.cells.size(),
                options.data.empty() ? "in memory" : ("in " + options.data).c_str());
    // The flush lets a script reading stdout see the address, including the port picked for --port
    // 0, at once.
    std::fflush(stdout);

    int signal = 0;
    // This returns only when SIGINT or SIGTERM arrives. Both are blocked in every thread, so this
    // call receives them.
    sigwait(&stopSignals, &signal);
    server.stop();
    std::printf("mapcore-devserver: stopped\n");
    return 0;
}
