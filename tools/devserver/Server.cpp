// SPDX-License-Identifier: Apache-2.0
#include "devserver/Server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <unordered_set>

#include "devserver/BodyReader.h"
#include "devserver/Locator.h"
#include "devserver/StartupAnswer.h"
#include "devserver/StatusJson.h"
#include "devserver/StatusPage.h"
#include "devserver/Text.h"
#include "devserver/UploadDecoder.h"
#include "devserver/UploadStore.h"

namespace DevServer {

namespace {

// The server binds to loopback only, so other machines cannot reach it.
const char kLoopback[] = "127.0.0.1";
const char kXml[] = "text/xml; charset=utf-8";
// Carries the reason of a refusal to the client and tells the request
// logger that the handler has logged it already.
const char kRefusalHeader[] = "X-Devserver-Refusal";
// A sent uuid longer than kMaxUuid is refused with 400. Reasons are cut to kMaxReason characters
// before they reach a header, the log or the journal. An X-Upload-Id longer than kMaxUploadId
// counts as none.
const std::size_t kMaxUuid = 128;
const std::size_t kMaxReason = 300;
const std::size_t kMaxUploadId = 64;
// Beyond this many stored ids, the oldest is forgotten, so a repeat of it would be stored again.
const std::size_t kRememberedUploadIds = 100000;
// cpp-httplib listens with a backlog of 5, too few for a burst of clients.
const int kListenBacklog = 128;

// Every path served and the method it takes (HEAD comes with GET); a known
// path asked with another method is answered 405 with these in Allow.
struct Route {
    // Only GET or POST; matches() and allowedMethods() read these, not the handlers.
    const char* method;
    const char* path;
    // How path may go on: not at all, with an optional '/', or with a name.
    enum { kExact, kOptionalSlash, kName } rest;
};
// Must name the same paths as the patterns in route(); it decides between 404 and 405 and fills
// Allow, and it serves nothing itself.
const Route kRoutes[] = {
    {"GET", "/", Route::kExact},
    {"GET", "/status.json", Route::kExact},
    {"GET", "/uploads/", Route::kName},
    {"GET", "/startup", Route::kOptionalSlash},
    {"GET", "/cellid_location", Route::kOptionalSlash},
    {"POST", "/wifipool/2.x", Route::kOptionalSlash},
};

// Examples: "/uploads/a.xml" leaves "a.xml" for kName and matches, while "/uploads/" leaves
// nothing and does not. "/startup/" matches kOptionalSlash, while "/startupx" leaves "x" and does
// not.
bool matches(const Route& route, const std::string& path) {
    const std::size_t length = std::strlen(route.path);
    if (path.compare(0, length, route.path) != 0) {
        return false;
    }
    const std::string rest = path.substr(length);
    switch (route.rest) {
        case Route::kOptionalSlash:
            return rest.empty() || rest == "/";
        case Route::kName:
            return !rest.empty() && rest.find('/') == std::string::npos;
        default:
            return rest.empty();
    }
}

// For a parameter given twice, emplace keeps the first value met and drops the later ones.
std::map<std::string, std::string> paramsOf(const httplib::Request& request) {
    std::map<std::string, std::string> params;
    for (const auto& param : request.params) {
        params.emplace(param.first, param.second);
    }
    return params;
}

std::string paramOf(const httplib::Request& request, const char* name) {
    return request.has_param(name) ? request.get_param_value(name) : std::string();
}

// The declared length, else the bytes read (of a chunked body).
std::size_t contentLength(const httplib::Request& request, std::size_t read) {
    // The bound of 2^50 only rejects absurd headers; a missing or unparsable Content-Length falls
    // back to the bytes actually read.
    long long length = 0;
    return Text::parseInteger(request.get_header_value("Content-Length"), 0, 1ll << 50, length)
               ? static_cast<std::size_t>(length)
               : read;
}

// An id is short printable text; anything else counts as none.
std::string uploadIdOf(const httplib::Request& request) {
    const std::string id = request.get_header_value("X-Upload-Id");
    if (id.size() > kMaxUploadId) {
        return std::string();
    }
    // Rejects space, control bytes, DEL and every byte above 0x7e, so an id is one visible ASCII
    // token.
    for (unsigned char c : id) {
        if (c <= 0x20 || c >= 0x7f) {
            return std::string();
        }
    }
    return id;
}

// Unlike uploadIdOf, this lets space and bytes above 0x7f pass, so UTF-8 text stays valid, but it
// refuses control bytes and DEL.
bool isPrintable(const std::string& text) {
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) {
            return false;
        }
    }
    return true;
}

// The methods a known path takes ("GET, HEAD" or "POST"); empty for an
// unknown path.
std::string allowedMethods(const std::string& path) {
    for (const Route& route : kRoutes) {
        if (matches(route, path)) {
            return std::string(route.method) == "GET" ? "GET, HEAD" : route.method;
        }
    }
    return std::string();
}

// Why 127.0.0.1:port cannot be bound, asked of the system with a socket
// like the server's (cpp-httplib only says that it failed).
std::string bindFailure(int port) {
    // SO_REUSEADDR matches the server's listening socket, so a port held only by closed
    // connections is not blamed. If the probe binds, the failure had another cause, which the
    // answer reports only in general terms.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    if (probe < 0) {
        return std::strerror(errno);
    }
    int yes = 1;
    ::setsockopt(probe, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool bound = ::bind(probe, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    const std::string reason = bound ? "the address cannot be used" : std::strerror(errno);
    ::close(probe);
    return reason;
}

long long now() {
    return static_cast<long long>(std::time(nullptr));
}

// Keeps the newest limit records and drops from the front. With limit 1000 and 1001 held, one is
// erased; with limit 0, every record is dropped at once.
template <typename Record>
void append(std::vector<Record>& records, Record record, std::size_t limit) {
    records.push_back(std::move(record));
    if (records.size() > limit) {
        records.erase(records.begin(), records.begin() + static_cast<long>(records.size() - limit));
    }
}

std::string joined(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& text : texts) {
        out += (out.empty() ? "" : ",") + text;
    }
    return out;
}

}  // namespace

class Server::Impl {
public:
    // locator and decoder are built from this->config, the member, because the parameter has been
    // moved from; this works only because config is declared before them. The generator is seeded
    // once per server.
    Impl(Config config, std::string dataFolder)
        : config(std::move(config)),
          locator(this->config),
          decoder(this->config.maxDocumentBytes),
          boundPort(0),
          store(dataFolder),
          storing(!dataFolder.empty()),
          loopEnded(false),
          clients(0),
          random(std::random_device()()) {
        // Summaries go to stdout and are flushed per line, so a pipe sees each upload at once; log
        // lines go to stderr.
        summarySink = [](const std::string& line) {
            std::fprintf(stdout, "%s\n", line.c_str());
            std::fflush(stdout);
        };
        logSink = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
    }

    bool start(int port, std::string& error);
    void stop();
    void log(const std::string& line);
    std::string baseUrl() const {
        return (certificateFile.empty() ? "http" : "https") + std::string("://127.0.0.1:") +
               std::to_string(boundPort) + "/";
    }

    const Config config;
    const Locator locator;
    const UploadDecoder decoder;
    LineSink summarySink;
    LineSink logSink;
    std::string certificateFile;
    std::string keyFile;
    // Atomic because port() and baseUrl() may read it from other threads while start() and stop()
    // write it.
    std::atomic<int> boundPort;

    // Guards the journal, uploadsToRefuse, the stored-id set and its order, clients, and the
    // store's reads and writes.
    mutable std::mutex mutex;
    Journal journal;
    // Guarded by mutex.
    int uploadsToRefuse = 0;

private:
    // Empty when the TLS files cannot be used (logged).
    std::unique_ptr<httplib::Server> newServer(std::string& error);
    void route();
    void onStatusPage(const httplib::Request& request, httplib::Response& response);
    void onStatusJson(const httplib::Request& request, httplib::Response& response);
    void onStoredUpload(const httplib::Request& request, httplib::Response& response);
    void onStartup(const httplib::Request& request, httplib::Response& response);
    void onPositioning(const httplib::Request& request, httplib::Response& response);
    void onUpload(const httplib::Request& request, httplib::Response& response,
                  const httplib::ContentReader& reader);
    void onOtherBody(const httplib::Request& request, httplib::Response& response,
                     const httplib::ContentReader& reader);
    void onError(const httplib::Request& request, httplib::Response& response);
    Journal journalCopy() const;

    void storeUpload(UploadRecord& record);
    bool refuseOnRequest();
    void rememberUploadId(const std::string& id);
    std::string newUuid();
    void refuse(const httplib::Request& request, httplib::Response& response, int status,
                const std::string& reason, const std::string& body, const char* contentType);
    void summary(const std::string& line);

    UploadStore store;
    const bool storing;
    // Ids of the uploads stored, to drop repeats; the oldest are forgotten
    // beyond kRememberedUploadIds. Guarded by mutex.
    std::unordered_set<std::string> storedUploadIds;
    std::deque<std::string> storedUploadIdOrder;
    // Made in start() and reset in stop(); non-null means a server is bound or running.
    std::unique_ptr<httplib::Server> http;
    std::thread loop;
    // Set when listen_after_bind returns, so stop() can tell a loop that has already ended from
    // one that has not begun.
    std::atomic<bool> loopEnded;
    // Counts the uuids handed out; it numbers prefixed uuids and is changed only under mutex.
    unsigned long clients;
    std::mt19937_64 random;
    // Serialises the two sinks only, so lines from concurrent handlers do not interleave.
    std::mutex outputMutex;
};

// Prepares the store, builds the server, registers routes, binds, widens the backlog, then runs
// the accept loop on its own thread. It returns once bound, so port() is valid as soon as it
// returns true.
bool Server::Impl::start(int port, std::string& error) {
    if (http) {
        error = "the server runs already";
        return false;
    }
    if (storing && !store.prepare(error)) {
        return false;
    }
    http = newServer(error);
    if (!http) {
        return false;
    }
    route();
    // cpp-httplib refuses larger bodies itself, and onError then logs them as 413.
    http->set_payload_max_length(config.maxBodyBytes);
    // Only the listening socket is made with these options, during bind.
    // cpp-httplib's own add SO_REUSEPORT, with which a second server on the
    // same port binds too and the kernel splits the clients between them.
    std::shared_ptr<int> listening = std::make_shared<int>(-1);
    // The option callback records the socket it is given, so the backlog of the listening socket
    // can be raised after bind.
    http->set_socket_options([listening](socket_t socket) {
        int yes = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
        *listening = socket;
    });
    // With port 0, bind_to_any_port picks a free port and returns it, or -1. bind_to_port returns
    // only success, so the asked port stands in for it.
    const int bound = port == 0                             ? http->bind_to_any_port(kLoopback)
                      : http->bind_to_port(kLoopback, port) ? port
                                                            : -1;
    if (bound <= 0) {
        error = "cannot listen on " + std::string(kLoopback) + ":" + std::to_string(port) + ": " +
                bindFailure(port);
        http.reset();
        return false;
    }
    // A second listen on the already listening socket sets the larger backlog before the loop
    // starts accepting.
    if (*listening >= 0) {
        ::listen(*listening, kListenBacklog);
    }
    boundPort = bound;
    loopEnded = false;
    // The loop thread owns the blocking accept loop; stop() joins it.
    loop = std::thread([this] {
        http->listen_after_bind();
        loopEnded = true;
    });
    return true;
}

std::unique_ptr<httplib::Server> Server::Impl::newServer(std::string& error) {
    if (certificateFile.empty()) {
        // Without a certificate the server answers plain HTTP.
        return std::unique_ptr<httplib::Server>(new httplib::Server());
    }
    std::unique_ptr<httplib::SSLServer> tls(new httplib::SSLServer(certificateFile.c_str(), keyFile.c_str()));
    if (!tls->is_valid()) {
        error = "cannot serve TLS with " + certificateFile + " and " + keyFile;
        return std::unique_ptr<httplib::Server>();
    }
    // Clients of the library insist on TLS 1.2 or later; so does the server
    // they are developed against.
    SSL_CTX_set_min_proto_version(tls->ssl_context(), TLS1_2_VERSION);
    // SSLServer derives from httplib::Server, so callers handle both kinds through one pointer.
    return tls;
}

void Server::Impl::stop() {
    if (!http) {
        return;
    }
    // stop() ends only a loop that runs; the loop may not have begun yet.
    while (!http->is_running() && !loopEnded) {
        std::this_thread::yield();
    }
    http->stop();
    // Joined before reset, so the thread no longer touches http when it is destroyed.
    loop.join();
    http.reset();
    boundPort = 0;
}

// cpp-httplib tries the handlers of a method in registration order, so the specific POST route
// must come before the ".*" catch-all. Each pattern must match the whole path, so "/" serves only
// the root.
void Server::Impl::route() {
    using httplib::ContentReader;
    using httplib::Request;
    using httplib::Response;
    http->Get("/", [this](const Request& request, Response& response) { onStatusPage(request, response); });
    http->Get(R"(/status\.json)",
              [this](const Request& request, Response& response) { onStatusJson(request, response); });
    http->Get(R"(/uploads/[^/]+)",
              [this](const Request& request, Response& response) { onStoredUpload(request, response); });
    http->Get(R"(/startup/?)",
              [this](const Request& request, Response& response) { onStartup(request, response); });
    http->Get(R"(/cellid_location/?)",
              [this](const Request& request, Response& response) { onPositioning(request, response); });
    http->Post(R"(/wifipool/2\.x/?)",
               [this](const Request& request, Response& response, const ContentReader& reader) {
                   onUpload(request, response, reader);
               });
    // Every other body is read here, within the limit, before it is refused.
    const auto otherBody = [this](const Request& request, Response& response, const ContentReader& reader) {
        onOtherBody(request, response, reader);
    };
    http->Post(".*", otherBody);
    http->Put(".*", otherBody);
    http->Patch(".*", otherBody);
    http->Delete(".*", otherBody);
    // Returning Handled makes cpp-httplib send the response as onError left it.
    http->set_error_handler(
        httplib::Server::HandlerWithResponse([this](const Request& request, Response& response) {
            onError(request, response);
            return httplib::Server::HandlerResponse::Handled;
        }));
}

// Copies under the lock, so rendering runs without holding it.
Journal Server::Impl::journalCopy() const {
    std::lock_guard<std::mutex> lock(mutex);
    return journal;
}

void Server::Impl::onStatusPage(const httplib::Request&, httplib::Response& response) {
    response.set_content(StatusPage::render(journalCopy(), config, baseUrl(), now()),
                         "text/html; charset=utf-8");
}

void Server::Impl::onStatusJson(const httplib::Request&, httplib::Response& response) {
    response.set_content(StatusJson::render(journalCopy(), config, baseUrl(), now()), "application/json");
}

void Server::Impl::onStoredUpload(const httplib::Request& request, httplib::Response& response) {
    // The route pattern allows no '/' in name. Reading under mutex keeps it from overlapping a
    // store write.
    const std::string name = request.path.substr(std::strlen("/uploads/"));
    std::string document;
    bool found = false;
    if (storing) {
        std::lock_guard<std::mutex> lock(mutex);
        found = store.read(name, document);
    }
    if (!found) {
        refuse(request, response, 404, "no stored upload " + name, "no such upload\n", "text/plain");
        return;
    }
    response.set_content(document, kXml);
}

void Server::Impl::onStartup(const httplib::Request& request, httplib::Response& response) {
    StartupRecord record;
    record.time = now();
    record.params = paramsOf(request);
    record.sentUuid = paramOf(request, "uuid");
    // An empty uuid passes and means a new client; control bytes or more than 128 characters are
    // refused.
    if (record.sentUuid.size() > kMaxUuid || !isPrintable(record.sentUuid)) {
        record.status = 400;
        record.reason = "malformed uuid";
        refuse(request, response, record.status, record.reason, "malformed uuid\n", "text/plain");
        std::lock_guard<std::mutex> lock(mutex);
        append(journal.startups, std::move(record), config.journalLimit);
        return;
    }
    // newUuid must run under the lock. The answer is built under it too, so the journal order
    // matches the order in which uuids were handed out.
    std::lock_guard<std::mutex> lock(mutex);
    record.answeredUuid = record.sentUuid.empty() ? newUuid() : record.sentUuid;
    response.set_content(StartupAnswer::build(config, baseUrl(), record.answeredUuid), kXml);
    append(journal.startups, std::move(record), config.journalLimit);
}

void Server::Impl::onPositioning(const httplib::Request& request, httplib::Response& response) {
    PositioningRecord record;
    record.time = now();
    record.uuid = paramOf(request, "uuid");
    std::string error;
    // A malformed query stores 400 as both status and error code. An unknown-radio query is
    // answered 200, with an error element carrying Locator::kUnknownRadios.
    if (!locator.locate(paramsOf(request), record, error)) {
        record.status = 400;
        record.errorCode = 400;
        record.error = error;
        refuse(request, response, 400, error, "<?xml version=\"1.0\"?>\n<error code=\"400\"/>\n", kXml);
    } else if (record.found) {
        response.set_content("<?xml version=\"1.0\"?>\n<location><coordinates latitude=\"" +
                                 Text::formatFixed(record.latitude, 6) + "\" longitude=\"" +
                                 Text::formatFixed(record.longitude, 6) + "\" accuracy=\"" +
                                 Text::formatFixed(record.accuracy, 1) + "\"/></location>\n",
                             kXml);
    } else {
        response.set_content(
            "<?xml version=\"1.0\"?>\n<error code=\"" + std::to_string(record.errorCode) + "\"/>\n", kXml);
    }
    std::lock_guard<std::mutex> lock(mutex);
    append(journal.positionings, std::move(record), config.journalLimit);
}

void Server::Impl::onUpload(const httplib::Request& request, httplib::Response& response,
                            const httplib::ContentReader& reader) {
    // The body is read in full before anything else, so a refused upload still has its size
    // counted.
    BodyReader body(config.maxBodyBytes);
    const BodyReader::Outcome outcome = body.read(request, reader);
    // A body over the limit gives 413 and any other read failure 400. onError then logs it and
    // journals it as an upload.
    if (outcome != BodyReader::kComplete) {
        response.status = outcome == BodyReader::kTooLarge ? 413 : 400;
        onError(request, response);
        return;
    }
    UploadRecord record;
    record.time = now();
    record.bytes = contentLength(request, body.bytes());
    record.uploadId = uploadIdOf(request);
    // Checked before decoding, so an upload refused on request is neither decoded nor stored. Each
    // refusal uses up one of the count.
    if (refuseOnRequest()) {
        record.status = 503;
        record.reason = "refused on request";
        refuse(request, response, record.status, record.reason, "refused: " + record.reason + "\n", "text/plain");
        std::lock_guard<std::mutex> lock(mutex);
        append(journal.uploads, std::move(record), config.journalLimit);
        return;
    }
    // Without a "data" part the decoder gets null and records its own refusal. gzip is assumed
    // unless the query says gzip=0.
    const auto data = body.parts().find("data");
    decoder.decode(request.get_header_value("Content-Type"),
                   data != body.parts().end() ? &data->second : nullptr, paramOf(request, "gzip") != "0",
                   record);
    // storeUpload may turn an accepted record into a 500 refusal, or mark it as a repeat, which is
    // still answered "ok".
    if (record.accepted) {
        storeUpload(record);
    }
    if (record.accepted) {
        response.set_content("ok\n", "text/plain");
    } else {
        // The decoder's reason is made printable and cut before the journal keeps it.
        record.reason = Text::printable(record.reason).substr(0, kMaxReason);
        refuse(request, response, record.status, record.reason, "refused: " + record.reason + "\n",
               "text/plain");
    }
    std::lock_guard<std::mutex> lock(mutex);
    append(journal.uploads, std::move(record), config.journalLimit);
}

// refuseUploads(3) makes the next three uploads get 503, each call here counting one down.
bool Server::Impl::refuseOnRequest() {
    std::lock_guard<std::mutex> lock(mutex);
    if (uploadsToRefuse <= 0) {
        return false;
    }
    --uploadsToRefuse;
    return true;
}

// Checked and remembered under one lock: a repeat may arrive while its first
// copy, whose client went away, is still being decoded.
void Server::Impl::storeUpload(UploadRecord& record) {
    std::string error;
    std::lock_guard<std::mutex> lock(mutex);
    // Only uploads that carry an id can be recognised as repeats.
    if (!record.uploadId.empty() && storedUploadIds.count(record.uploadId) != 0) {
        record.repeat = true;
        ++journal.repeatsDropped;
        summary("devserver: upload " + record.uploadId + " repeated, dropped");
        return;
    }
    // With no data folder, nothing is written and storedFile stays empty, which the summary
    // reports as "kept in memory".
    if (storing && !store.store(record, error)) {
        record.accepted = false;
        record.status = 500;
        record.reason = error;
        return;
    }
    // Remembered only after a successful store, so a client whose store failed with 500 can send
    // the same id again.
    rememberUploadId(record.uploadId);
    summary("devserver: upload " +
            (record.storedFile.empty() ? std::string("kept in memory") : record.storedFile) + ": " +
            std::to_string(record.chunks) + " chunks (" + joined(record.chunkTypes) + "), " +
            std::to_string(record.accessPoints) + " access points, " + std::to_string(record.bytes) +
            " bytes, uuid " + Text::printable(record.uuid) + ", model " + Text::printable(record.model));
}

void Server::Impl::rememberUploadId(const std::string& id) {
    if (id.empty()) {
        return;
    }
    // storeUpload never passes an id already in the set, so the deque and the set always hold the
    // same ids and stay the same size.
    storedUploadIds.insert(id);
    storedUploadIdOrder.push_back(id);
    if (storedUploadIdOrder.size() > kRememberedUploadIds) {
        storedUploadIds.erase(storedUploadIdOrder.front());
        storedUploadIdOrder.pop_front();
    }
}

void Server::Impl::onOtherBody(const httplib::Request& request, httplib::Response& response,
                               const httplib::ContentReader& reader) {
    BodyReader body(config.maxBodyBytes);
    const BodyReader::Outcome outcome = body.read(request, reader);
    // 413 takes precedence. Otherwise it is 404 for an unknown path, or 405 for a known one asked
    // with another method, such as PUT /startup.
    response.status = outcome == BodyReader::kTooLarge       ? 413
                      : allowedMethods(request.path).empty() ? 404
                                                             : 405;
    onError(request, response);
}

// Requests refused before a handler ran (a body over the limit, a malformed
// multipart body, an unknown path) come here before their answer is written,
// as do the handlers' own refusals, which are logged already.
void Server::Impl::onError(const httplib::Request& request, httplib::Response& response) {
    // This header marks a refusal that a handler has already logged and answered.
    if (response.has_header(kRefusalHeader)) {
        return;
    }
    // Any POST under /wifipool/ is journaled as an upload, including one to an unknown path there;
    // 10 is the length of "/wifipool/".
    const bool upload = request.method == "POST" && request.path.compare(0, 10, "/wifipool/") == 0;
    const std::string allowed = allowedMethods(request.path);
    // cpp-httplib answers 404 for, say, GET /wifipool/2.x because no GET handler matches; a known
    // path turns that into 405 with Allow "POST".
    if (response.status == 404 && !allowed.empty()) {
        response.status = 405;
    }
    if (response.status == 405) {
        response.set_header("Allow", allowed);
    }
    const std::string reason =
        response.status == 413   ? "body larger than " + std::to_string(config.maxBodyBytes) + " bytes"
        : response.status == 404 ? "no such endpoint"
        : response.status == 405 ? request.method + " is not served here; " + allowed + " is"
        : upload && response.status == 400 ? "malformed request or multipart body"
                                           : "refused by the HTTP layer";
    refuse(request, response, response.status, reason, "refused: " + reason + "\n", "text/plain");
    if (upload) {
        UploadRecord record;
        record.time = now();
        record.status = response.status;
        record.reason = reason;
        // Refused before the handler ran, so only the body cpp-httplib kept can stand in for a
        // missing Content-Length.
        record.bytes = contentLength(request, request.body.size());
        std::lock_guard<std::mutex> lock(mutex);
        append(journal.uploads, std::move(record), config.journalLimit);
    }
}

// Called under the lock. A fixed prefix numbers clients; otherwise they get
// random version 4 UUIDs.
std::string Server::Impl::newUuid() {
    ++clients;
    // A prefix "demo-" gives "demo-1", "demo-2" and so on, counting every new client since start.
    if (!config.uuidPrefix.empty()) {
        return config.uuidPrefix + std::to_string(clients);
    }
    const unsigned long long high = random();
    const unsigned long long low = random();
    // The version digit is fixed at 4, followed by 12 random bits. The variant group sets 0x8000
    // over 14 random bits, so its first digit is 8 to b; the rest are 32, 16 and 48 random bits.
    char text[40];
    std::snprintf(text, sizeof(text), "%08llx-%04llx-4%03llx-%04llx-%012llx", high >> 32,
                  (high >> 16) & 0xffff, high & 0xfff, 0x8000 | ((low >> 48) & 0x3fff),
                  low & 0xffffffffffffull);
    return text;
}

void Server::Impl::refuse(const httplib::Request& request, httplib::Response& response, int status,
                          const std::string& reason, const std::string& body, const char* contentType) {
    // The reason is made printable and cut before it reaches a header, so no control byte is
    // written into the response headers.
    const std::string shown = Text::printable(reason).substr(0, kMaxReason);
    response.status = status;
    response.set_header(kRefusalHeader, shown);
    response.set_content(body, contentType);
    log("devserver: refused " + request.method + " " + Text::printable(request.path).substr(0, kMaxReason) +
        " from " + request.remote_addr + ": " + shown + " (HTTP " + std::to_string(status) + ")");
}

void Server::Impl::log(const std::string& line) {
    std::lock_guard<std::mutex> lock(outputMutex);
    logSink(line);
}

void Server::Impl::summary(const std::string& line) {
    // quiet silences upload summaries only; refusals still reach the log sink.
    if (config.quiet) {
        return;
    }
    std::lock_guard<std::mutex> lock(outputMutex);
    summarySink(line);
}

Server::Server(Config config, std::string dataFolder)
    : impl(new Impl(std::move(config), std::move(dataFolder))) {}

Server::~Server() {
    stop();
}

// Replaces the default stdout sink; each summary line arrives without a newline.
void Server::setSummarySink(LineSink sink) {
    impl->summarySink = std::move(sink);
}

void Server::setLogSink(LineSink sink) {
    impl->logSink = std::move(sink);
}

// Read by newServer() in start(), so it must be set before start to take effect; empty files mean
// plain HTTP.
void Server::setTls(const std::string& certificateFile, const std::string& keyFile) {
    impl->certificateFile = certificateFile;
    impl->keyFile = keyFile;
}

bool Server::start(int port, std::string& error) {
    return impl->start(port, error);
}

// Sends the failure to the log sink instead of returning it.
bool Server::start(int port) {
    std::string error;
    if (!impl->start(port, error)) {
        impl->log("devserver: " + error);
        return false;
    }
    return true;
}

void Server::stop() {
    impl->stop();
}

int Server::port() const {
    return impl->boundPort;
}

std::string Server::baseUrl() const {
    return impl->baseUrl();
}

Journal Server::journal() const {
    std::lock_guard<std::mutex> lock(impl->mutex);
    return impl->journal;
}

// Replaces any count still left instead of adding to it; 0 or less ends refusals.
void Server::refuseUploads(int count) {
    std::lock_guard<std::mutex> lock(impl->mutex);
    impl->uploadsToRefuse = count;
}

}  // namespace DevServer
