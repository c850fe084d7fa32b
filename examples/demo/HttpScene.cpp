// SPDX-License-Identifier: Apache-2.0
// The HTTP engine against a real server: a cpp-httplib server on loopback
// serves a page and takes a multipart form; the scene fetches the page and
// posts the form through HttpConnection, printing what arrives and on which
// thread.
#include <KD/kdext.h>
#include <httplib.h>
#include <mapcore/network/HttpConnection.h>
#include <mapcore/network/HttpEngine.h>
#include <mapcore/network/HttpRequest.h>

#include <boost/make_shared.hpp>
#include <memory>
#include <string>
#include <thread>

#include "DemoScene.h"

namespace {

using Network::DataChunk;
using Network::HttpConnection;
using Network::HttpRequest;
using Network::HttpResponse;

const char kPage[] = "<html><body><h1>Tiles for Berlin</h1><p>3 updates waiting</p></body></html>";

// Main thread; the server answers on its own threads.
class HttpScene : public DemoScene {
public:
    HttpScene() : engine(new Network::HttpEngine()), port(0) {}

    // The engine goes first: closing its kept-alive connection lets the
    // server's thread end now instead of after its keep-alive wait.
    ~HttpScene() override {
        // The engine is reset here, before the server is stopped and its thread joined further
        // down.
        engine.reset();
        // The thread is only started when binding succeeded, so joinable() also tells whether
        // there is a server to stop; stop() is what makes listen_after_bind() return, without it
        // the join would wait forever.
        if (serverThread.joinable()) {
            server.stop();
            serverThread.join();
        }
    }

    // Every path through the scene calls finished exactly once: right here when no port could be
    // bound, or from onFinished once the request chain ends.
    void run(Done done) override {
        finished = done;
        startServer();
        if (port <= 0) {
            demo::say("could not bind a loopback port; skipping");
            finished();
            return;
        }
        demo::say("cpp-httplib server listening on 127.0.0.1:%d", port);
        fetchPage();
    }

private:
    // Routes are registered before binding so that no request can arrive without a handler;
    // listen_after_bind() blocks, which is why it runs on its own thread.
    void startServer() {
        // Headers and body leave in separate writes; without this, Nagle's
        // algorithm holds the body back until the client's delayed ACK.
        server.set_tcp_nodelay(true);
        server.Get("/", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(kPage, "text/html");
        });
        // Each multipart part shows up in request.files; for the form built in postForm the city
        // part counts 6 bytes and the trace part 2048, and a filename is added only when the part
        // carries one.
        server.Post("/form", [](const httplib::Request& request, httplib::Response& response) {
            std::string answer = "server parsed " + std::to_string(request.files.size()) + " fields:";
            for (const auto& field : request.files) {
                answer += " " + field.first + "=" + std::to_string(field.second.content.size()) + " bytes";
                if (!field.second.filename.empty()) {
                    answer += " (file " + field.second.filename + ")";
                }
            }
            response.set_content(answer, "text/plain");
        });
        // bind_to_any_port picks a free loopback port and returns it, or a value of zero or below
        // on failure, which run() checks.
        port = server.bind_to_any_port("127.0.0.1");
        if (port > 0) {
            serverThread = std::thread([this] { server.listen_after_bind(); });
        }
    }

    std::string url(const char* path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }

    // Every request gets a fresh HttpConnection whose three callbacks are bound to this scene, so
    // the scene must outlive the connection; the member connection keeps it alive while it runs.
    boost::shared_ptr<HttpConnection> connect(const boost::shared_ptr<HttpRequest>& request) {
        boost::shared_ptr<HttpConnection> made =
            boost::make_shared<HttpConnection>(request, boost::weak_ptr<Network::NetworkSpeedCollector>(), 1);
        made->setOnResponseReceivedCallback(
            HttpConnection::OnResponseReceivedCallback::make<HttpScene, &HttpScene::onResponse>(this));
        made->setOnBodyDataReceivedCallback(
            HttpConnection::OnBodyDataReceivedCallback::make<HttpScene, &HttpScene::onBody>(this), true);
        made->setOnFinishedCallback(
            HttpConnection::OnFinishedCallback::make<HttpScene, &HttpScene::onFinished>(this));
        return made;
    }

    void fetchPage() {
        demo::say("GET %s", url("/").c_str());
        // Storing the connection in the member is what keeps it alive until onFinished releases
        // it.
        connection = connect(HttpRequest::create(url("/").c_str(), "GET", 30000, false));
        connection->start();
    }

    void postForm() {
        boost::shared_ptr<HttpRequest::MultipartBuilder> form =
            HttpRequest::MultipartBuilder::create("5F3A9C0E1B7D24680AC");
        form->addField("city", "Berlin", false, false, "");
        // The trace is binary: byte i holds i*31 cut to a char, so it starts 0, 31, 62 and
        // contains zero bytes, which a text field could not carry.
        std::string trace(2048, '\0');
        for (std::size_t i = 0; i < trace.size(); ++i) {
            trace[i] = static_cast<char>(i * 31);
        }
        form->addField("trace", trace, true, true, "");
        boost::shared_ptr<HttpRequest> request =
            HttpRequest::create(url("/form").c_str(), "POST", 30000, false);
        // The boundary passed here has to be the one the builder encoded the parts with, so both
        // come from the same builder.
        request->setBody(form->getBoundary(), form->getEncodedContent());
        demo::say("POST %s: multipart form, boundary %s, %zu bytes", url("/form").c_str(),
                  form->getBoundary().c_str(), form->getEncodedContent().size());
        connection = connect(request);
        connection->start();
    }

    void onResponse(boost::shared_ptr<HttpConnection>, boost::shared_ptr<HttpResponse> response) {
        demo::say("  response %d %s, Content-Type \"%s\", length %lld (on main thread: %s)",
                  response->getStatusCode(), response->getReasonPhrase().c_str(),
                  response->getContentType().c_str(), response->getContentLength(),
                  kdThreadIsMainZVR() ? "yes" : "no");
    }

    // The chunk is copied into a string and printed with %s, so printing stops at the first zero
    // byte in the body.
    void onBody(boost::shared_ptr<HttpConnection>, boost::shared_ptr<DataChunk> chunk) {
        demo::say("  body (%zu bytes): %s", chunk->size(), std::string(chunk->begin(), chunk->end()).c_str());
    }

    // Chain: a GET of "/" that ends with code 0 is followed by the POST; any other ending, whether
    // a failed GET or the finished POST, ends the scene.
    void onFinished(boost::shared_ptr<HttpConnection> from, int code) {
        demo::say("  finished with %d after sending %lld bytes", code, from->getRequestSize());
        // The finished connection is released first; postForm then stores the next one in the same
        // member.
        connection.reset();
        if (code == 0 && from->getRequestPath() == "/") {
            postForm();
            return;
        }
        finished();
    }

    // Declared first, so it is constructed before any connection is made; the destructor resets it
    // explicitly before the server goes.
    std::unique_ptr<Network::HttpEngine> engine;
    httplib::Server server;
    int port;
    std::thread serverThread;
    // The single request in flight, or empty between requests.
    boost::shared_ptr<HttpConnection> connection;
    Done finished;
};

DemoSceneRegistration<HttpScene> registration("HTTP engine", 50);

}  // namespace
