// SPDX-License-Identifier: Apache-2.0
// The smallest complete mapcore application: it counts the words of a text on
// the task manager's worker thread, fetches one URL through the network
// manager, and ends once both have reported, through the normal shutdown
// (also on Ctrl-C or SIGTERM). Usage: mapcore_minimal [URL]
#include <KD/kd.h>
#include <mapcore/BaseApp.h>
#include <mapcore/network/NetworkManager.h>
#include <mapcore/network/NetworkTask.h>
#include <mapcore/pal/Simulation.h>
#include <mapcore/tasking/TaskManager.h>
#include <mapcore/version.h>

#include <boost/make_shared.hpp>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string url = "http://127.0.0.1:8080/";

void finishedOne();

// run() on the worker thread, onFinished() back on the main thread.
class CountWordsTask : public Tasking::Task {
public:
    explicit CountWordsTask(const std::string& text) : text(text), words(0) {}
    void run() override {
        std::istringstream in(text);
        for (std::string word; in >> word;) {
            ++words;
        }
    }
    void onFinished() override {
        std::printf("task: %d words counted on the worker thread\n", words);
        finishedOne();
    }

private:
    const std::string text;
    int words;
};

// Every callback runs on the main thread, which submitted the task.
class FetchTask : public Network::NetworkTask {
public:
    FetchTask() : bytes(0), status(0) {}
    bool isReadyToPerform() const override { return true; }
    boost::shared_ptr<Network::HttpRequest> issueRequest() const override {
        return Network::HttpRequest::create(url.c_str(), "GET", 10000, true);
    }
    void onBytesReceived(const std::vector<unsigned char>& body) override { bytes += body.size(); }
    void onFinished(int code) override {
        status = code;
        std::printf("request: %s finished with %d after %zu bytes\n", url.c_str(), code, bytes);
        finishedOne();
    }

    std::size_t bytes;
    int status;  // the HTTP status, or a negative finish code
};

class MinimalApp : public BaseApp {
public:
    MinimalApp() : pending(2), fetch(boost::make_shared<FetchTask>()) {}

    bool init() override {
        if (!BaseApp::init()) {
            return false;
        }
        std::printf("mapcore %s started\n", mapcoreVersion());
        Tasking::TaskManager::getInstance()->schedule(
            boost::make_shared<CountWordsTask>("the quick brown fox jumps over the lazy dog"), 0);
        Network::NetworkManager::getInstance()->submit(fetch);
        return true;
    }

    void shutdown() override {
        // A stop by signal may come while the request still runs.
        Network::NetworkManager::getInstance()->cancel(fetch);
        std::printf("shut down\n");
        BaseApp::shutdown();
    }

    void onOneFinished() {
        if (--pending == 0) {
            kdExit(fetch->status > 0 ? 0 : 1);
        }
    }

private:
    int pending;
    boost::shared_ptr<FetchTask> fetch;
};

void finishedOne() {
    static_cast<MinimalApp*>(BaseApp::get())->onOneFinished();
}

// The platform makes the application through this factory when it starts.
const int registered = BaseApp::globalInit([]() -> BaseApp* { return new MinimalApp(); });

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        url = argv[1];
    }
    // Line by line, also into a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // Plays the platform: starts the application, runs its event loop until
    // kdExit and shuts it down.
    return registered == 0 ? pal::run() : 1;
}
