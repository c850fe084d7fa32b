// SPDX-License-Identifier: Apache-2.0
// The network manager over HTTPS with HTTP/2: a batch of tasks of mixed
// priorities (one answering 503 twice before it succeeds, one missing, one
// for the development server's status page), then the network dropping away
// so that a task ends offline and waits in the queue until the network is
// back and offline mode is switched off. Every status is printed as the
// listeners receive it, each answer with the protocol it came in, and a
// summary closes the scene.
//
// The development server and the scene's own tile server are cpp-httplib,
// which speaks HTTP/1.1 only: nghttpx stands in front of both as the HTTPS
// and HTTP/2 server, with a certificate of an authority the scene makes and
// tells the engine to trust. Without nghttpx the scene runs over plain
// HTTP/1.1 and says so.
#include <KD/kdext.h>
#include <httplib.h>
#include <mapcore/network/HttpEngine.h>
#include <mapcore/network/HttpRequest.h>
#include <mapcore/network/NetworkManager.h>
#include <mapcore/network/NetworkTask.h>
#include <mapcore/network/NetworkTaskBasicRetryPolicy.h>
#include <mapcore/pal/Simulation.h>
#include <mapcore/util/Timer.h>

#include <atomic>
#include <boost/make_shared.hpp>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DemoScene.h"
#include "devserver/CertificateAuthority.h"
#include "devserver/Http2Gateway.h"
#include "devserver/Server.h"

namespace {

using Network::NetworkManager;

// Declared ahead because SceneTask points at the scene; SceneTask's methods that call into the
// scene are defined after NetworkScene.
class NetworkScene;

// One request of the scene; reports to the scene on the main thread.
class SceneTask : public Network::NetworkTask {
public:
    // The scene is not owned here; the scene's destructor cancels every task before it goes away.
    SceneTask(NetworkScene* scene, const std::string& name, const std::string& url, int priority)
        : scene(scene), name(name), url(url), priority(priority) {}

    // Always ready, so only priority and the manager's queue decide when a task starts.
    bool isReadyToPerform() const override { return true; }
    int getPriority() const override { return priority; }
    boost::shared_ptr<Network::HttpRequest> issueRequest() const override;
    void onResponseRecieved(boost::shared_ptr<Network::HttpResponse> response) override;
    // Sums every body chunk delivered to the task; onTaskFinished prints the total.
    void onBytesReceived(const std::vector<unsigned char>& bytes) override { received += bytes.size(); }
    void onFinished(int code) override;
    void onRetried() override;

    NetworkScene* scene;
    std::string name;
    std::string url;
    int priority;
    std::size_t received = 0;
};

// Main thread; the server answers on its own threads.
class NetworkScene : public DemoScene {
public:
    NetworkScene()
        : manager(NetworkManager::getInstance()),
          port(0),
          flakyCalls(0),
          networkReturns(callback<void (*)()>::make<NetworkScene, &NetworkScene::goOnline>(this)) {}

    // Undoes run() in reverse order: listeners go first, then the tasks are cancelled,
    // reachability and the CA bundle are reset for later scenes, and the gateway is dropped before
    // the server it forwards to is stopped and joined.
    ~NetworkScene() override {
        stopListening();
        for (const boost::shared_ptr<SceneTask>& task : tasks) {
            manager->cancel(task);
        }
        pal::setReachability(KD_NETWORK_REACHABLE_VIA_WIFI_ZVR);
        Network::HttpEngine::setCaBundle("");
        gateway.reset();
        if (serverThread.joinable()) {
            server.stop();
            serverThread.join();
        }
    }

    // The later scenes use the network too; their traffic is not this
    // scene's to print.
    void stopListening() {
        manager->removeOfflineModeStatusCallback(
            NetworkManager::OfflineModeStatusCallback::make<NetworkScene, &NetworkScene::onOffline>(this));
        manager->removeNetworkReachabilityStatusCallback(
            NetworkManager::NetworkReachabilityStatusCallback::make<NetworkScene,
                                                                    &NetworkScene::onReachability>(this));
        manager->removeNetworkErrorStatusCallback(
            NetworkManager::NetworkErrorStatusCallback::make<NetworkScene, &NetworkScene::onError>(this));
        manager->removeNetworkActivityStatusCallback(
            NetworkManager::NetworkActivityStatusCallback::make<NetworkScene, &NetworkScene::onActivity>(
                this));
    }

    // Order matters: the gateway decides what url() returns, and the listeners are attached before
    // the first submit so that its statuses get printed.
    void run(Done done) override {
        finished = done;
        startServer();
        if (port <= 0) {
            demo::say("could not bind a loopback port; skipping");
            finished();
            return;
        }
        demo::say("cpp-httplib tile server listening on 127.0.0.1:%d", port);
        startGateway();
        listen();
        submitBatch();
    }

    // Without a gateway every path goes straight to the scene's own server over plain HTTP; the
    // URL is fixed when a task is submitted.
    std::string url(const std::string& path) const {
        return gateway ? gateway->url(path) : "http://127.0.0.1:" + std::to_string(port) + path;
    }

    void countAttempt() { ++attempts; }
    void countRetry() { ++retries; }

    // Offline finishes are counted in finishCodes but not in done, because such a task stays
    // queued and finishes again later. With batchSize 9, the ninth other finish triggers
    // goOffline, and the tenth (the late task once back online) triggers summarise.
    void onTaskFinished(SceneTask* task, int code) {
        ++finishCodes[code];
        demo::say("  %s finished with %d (%zu body bytes)", task->name.c_str(), code, task->received);
        if (code == Network::OFFLINE_ERROR_CODE) {
            demo::say("  %s waits in the offline queue", task->name.c_str());
            return;
        }
        ++done;
        if (done == batchSize) {
            goOffline();
        } else if (done == batchSize + 1) {
            summarise();
        }
    }

private:
    void startServer() {
        server.set_tcp_nodelay(true);
        // The regex capture is the tile number; for example "/tile/3" answers "tile 3" followed by
        // 512 dots, 518 bytes in all.
        server.Get(R"(/tile/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
            response.set_content("tile " + request.matches[1].str() + std::string(512, '.'), "text/plain");
        });
        // flakyCalls is atomic because handlers run on the server's threads; calls 0 and 1 answer
        // 503, and from call 2 on the answer is "finally".
        server.Get("/flaky", [this](const httplib::Request&, httplib::Response& response) {
            if (flakyCalls++ < 2) {
                response.status = 503;
                response.set_content("busy", "text/plain");
                return;
            }
            response.set_content("finally", "text/plain");
        });
        // A port of zero or below means binding failed; run() then skips the scene, and no server
        // thread is started.
        port = server.bind_to_any_port("127.0.0.1");
        if (port > 0) {
            serverThread = std::thread([this] { server.listen_after_bind(); });
        }
    }

    // Tiles and the flaky path go to the scene's server, everything else to
    // the development server.
    void startGateway() {
        // On any failure gateway stays empty, so url() falls back to plain HTTP on the scene's
        // server.
        const std::string folder = demo::outputFolder() + "/network-tls";
        std::string error;
        std::unique_ptr<DevServer::CertificateAuthority> authority;
        DevServer::CertificateAuthority::Files certificate;
        std::error_code made;
        std::filesystem::create_directories(folder, made);
        // Both creating the authority and issuing the leaf certificate must succeed; error holds
        // the message of whichever failed.
        if (!(authority = DevServer::CertificateAuthority::create(folder, error)) ||
            !authority->issue(DevServer::CertificateAuthority::Leaf(), certificate, error)) {
            demo::say("no certificate (%s); the scene runs over plain HTTP/1.1", error.c_str());
            return;
        }
        DevServer::Http2Gateway::Options options;
        options.backends = {{port, "/tile/:/flaky"}, {demo::server().port(), "/"}};
        options.certificateFile = certificate.certificate;
        options.keyFile = certificate.key;
        options.folder = folder;
        gateway.reset(new DevServer::Http2Gateway(options));
        // The gateway reports failure through error() rather than by throwing; resetting it makes
        // url() fall back.
        if (!gateway->error().empty()) {
            demo::say("no HTTP/2 gateway (%s); the scene runs over plain HTTP/1.1", gateway->error().c_str());
            gateway.reset();
            return;
        }
        // The engine is only told to trust the authority once the gateway runs; the destructor
        // clears the bundle again.
        Network::HttpEngine::setCaBundle(authority->certificatePath());
        demo::noteFile(authority->certificatePath(), "the certificate authority the network scene trusts");
        demo::say(
            "nghttpx serves HTTPS (HTTP/2 by ALPN) on 127.0.0.1:%d in front of the tile server and "
            "the development server (127.0.0.1:%d), with a certificate from %s",
            gateway->port(), demo::server().port(), authority->certificatePath().c_str());
    }

    // Each callback added here is removed again in stopListening.
    void listen() {
        manager->addOfflineModeStatusCallback(
            NetworkManager::OfflineModeStatusCallback::make<NetworkScene, &NetworkScene::onOffline>(this));
        manager->addNetworkReachabilityStatusCallback(
            NetworkManager::NetworkReachabilityStatusCallback::make<NetworkScene,
                                                                    &NetworkScene::onReachability>(this));
        manager->addNetworkErrorStatusCallback(
            NetworkManager::NetworkErrorStatusCallback::make<NetworkScene, &NetworkScene::onError>(this));
        manager->addNetworkActivityStatusCallback(
            NetworkManager::NetworkActivityStatusCallback::make<NetworkScene, &NetworkScene::onActivity>(
                this));
    }

    // The task is kept in tasks so the destructor can cancel it and the summary can count it.
    void submit(const std::string& name, const std::string& path, int priority) {
        boost::shared_ptr<SceneTask> task = boost::make_shared<SceneTask>(this, name, url(path), priority);
        tasks.push_back(task);
        // Short intervals: the demo runs on the real clock.
        manager->submit(task, boost::make_shared<Network::NetworkTaskBasicRetryPolicy>(200, 3, false));
    }

    // The number of submits here must equal batchSize, or goOffline fires at the wrong finish or
    // never.
    void submitBatch() {
        demo::say(
            "submitting %d tasks: six tiles of priorities 0..3, a flaky one, a missing one and the "
            "development server's status page",
            batchSize);
        // Tile priorities follow i % 4: 0, 1, 2, 3, 0, 1.
        for (int i = 0; i < 6; ++i) {
            submit("tile" + std::to_string(i), "/tile/" + std::to_string(i), i % 4);
        }
        submit("flaky", "/flaky", 1);
        submit("missing", "/missing", 2);
        submit("status", "/", 3);
    }

    void goOffline() {
        demo::say("the network drops away (pal::setReachability(0)); submitting one more task");
        // Reachability is dropped before the late task is submitted, so that task cannot reach the
        // network.
        pal::setReachability(KD_NETWORK_NOT_REACHABLE_ZVR);
        submit("late", "/tile/99", 1);
    }

    void goOnline() {
        demo::say("the network returns (pal::setReachability(2)); the application switches offline mode off");
        // Reachability comes back before offline mode is switched off, so the queued task finds a
        // network when it restarts.
        pal::setReachability(KD_NETWORK_REACHABLE_VIA_MOBILE_ZVR);
        manager->changeOfflineModeStatus(NetworkManager::OfflineModeOff);
    }

    void summarise() {
        std::string codes;
        // The map iterates in code order; for example entries {1: 8, 2: 1} give " 1 x8 2 x1".
        for (const auto& entry : finishCodes) {
            codes += " " + std::to_string(entry.first) + " x" + std::to_string(entry.second);
        }
        demo::say("summary: %zu tasks, %d attempts, %d retries, finish codes:%s", tasks.size(), attempts,
                  retries, codes.c_str());
        if (gateway) {
            const std::vector<DevServer::Http2Gateway::Entry> log = gateway->log();
            const std::size_t connections = DevServer::Http2Gateway::connectionCount(log);
            demo::say("the HTTPS server answered %zu requests over %zu connection%s", log.size(), connections,
                      connections == 1 ? "" : "s");
        }
        // Listening stops before finished() hands over to the next scene; the destructor calls
        // stopListening again.
        stopListening();
        finished();
    }

    void onOffline(NetworkManager::OfflineModeStatus status) {
        demo::say("  [offline mode] %s", status == NetworkManager::OfflineModeOn ? "on" : "off");
        // Only switching on starts the timer; the "off" that goOnline causes arrives here too but
        // does not restart it.
        if (status == NetworkManager::OfflineModeOn) {
            networkReturns.start(Util::Timer::OneShot, 300000000ll);
        }
    }
    void onReachability(NetworkManager::NetworkReachabilityStatus status) {
        demo::say("  [reachability] %d", static_cast<int>(status));
    }
    void onError(NetworkManager::NetworkErrorStatus status) {
        demo::say("  [network error] %s", status == NetworkManager::NetworkError ? "yes" : "no");
    }
    void onActivity(NetworkManager::NetworkActivityStatus status) {
        demo::say("  [activity] %s", status == NetworkManager::NetworkActive ? "active" : "idle");
    }

    // Must match the number of submits in submitBatch.
    static const int batchSize = 9;

    NetworkManager* manager;
    httplib::Server server;
    int port;
    std::unique_ptr<DevServer::Http2Gateway> gateway;
    std::thread serverThread;
    std::atomic<int> flakyCalls;
    std::vector<boost::shared_ptr<SceneTask> > tasks;
    // Finish code to count, offline finishes included.
    std::map<int, int> finishCodes;
    int attempts = 0;
    int retries = 0;
    // Finishes that were not offline, compared against batchSize in onTaskFinished.
    int done = 0;
    Util::Timer networkReturns;
    Done finished;
};

// Called once per attempt, retries included, so attempts exceeds the task count by the retries;
// each attempt builds a new request.
boost::shared_ptr<Network::HttpRequest> SceneTask::issueRequest() const {
    scene->countAttempt();
    demo::say("  %s (priority %d) starts: GET %s", name.c_str(), priority, url.c_str());
    return Network::HttpRequest::create(url.c_str(), "GET", 30000, false);
}

// The protocol shows whether the answer came over HTTP/2 through the gateway or over plain
// HTTP/1.1.
void SceneTask::onResponseRecieved(boost::shared_ptr<Network::HttpResponse> response) {
    demo::say("  %s got %d over %s", name.c_str(), response->getStatusCode(),
              response->getProtocol().c_str());
}

void SceneTask::onFinished(int code) {
    scene->onTaskFinished(this, code);
}

void SceneTask::onRetried() {
    scene->countRetry();
    demo::say("  %s retries", name.c_str());
}

DemoSceneRegistration<NetworkScene> registration("Network manager", 55);

}  // namespace
