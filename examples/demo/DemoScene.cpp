// SPDX-License-Identifier: Apache-2.0
#include "DemoScene.h"

#include <KD/kd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace demo {

namespace {

// Filled during static initialisation, so it must exist before any scene
// file's registration runs.
std::vector<DemoSceneEntry>& registry() {
    // Built on first call and never deleted, so registrations from any file's static initialisers
    // find it, whatever order files are initialised in.
    static std::vector<DemoSceneEntry>* entries = new std::vector<DemoSceneEntry>();
    return *entries;
}

// What the scenes report for the summary; written from any thread.
struct Notes {
    // Guards both lists, since scenes report from any thread.
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string> > files;
    std::vector<std::pair<std::string, int> > counts;
};

Notes& notes() {
    static Notes* instance = new Notes();
    return *instance;
}

// Set by setEnvironment; server() dereferences it, so it must be set before any scene asks for it.
DevServer::Server* theServer = nullptr;
Statistics::NetworkCollectorWrapper* theStatisticsCollector = nullptr;
std::string theOutputFolder;

KDust startTime() {
    // Fixed by the first call, so every later timestamp is measured from that moment.
    static KDust start = kdGetTimeUST();
    return start;
}

}  // namespace

void registerScene(const DemoSceneEntry& entry) {
    registry().push_back(entry);
}

std::vector<DemoSceneEntry> scenes() {
    std::vector<DemoSceneEntry> sorted = registry();
    // A stable sort keeps registration order among scenes with equal order values.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const DemoSceneEntry& a, const DemoSceneEntry& b) { return a.order < b.order; });
    return sorted;
}

void say(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    // Longer messages are cut to 1023 characters.
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    KDust start = startTime();
    // UST is in nanoseconds, so dividing by 10^6 gives milliseconds, e.g. 2500000000 becomes 2500.
    unsigned long long elapsedMs = (kdGetTimeUST() - start) / 1000000ull;
    std::printf("[%5llu ms] %s\n", elapsedMs, text);
    std::fflush(stdout);
}

DevServer::Server& server() {
    return *theServer;
}

Statistics::NetworkCollectorWrapper* statisticsCollector() {
    return theStatisticsCollector;
}

void setStatisticsCollector(Statistics::NetworkCollectorWrapper* collector) {
    theStatisticsCollector = collector;
}

const std::string& outputFolder() {
    return theOutputFolder;
}

void noteFile(const std::string& path, const std::string& what) {
    Notes& all = notes();
    std::lock_guard<std::mutex> lock(all.mutex);
    all.files.emplace_back(path, what);
}

void addCount(const std::string& name, int amount) {
    Notes& all = notes();
    std::lock_guard<std::mutex> lock(all.mutex);
    // A linear search keeps counts in first-noted order; a new name is appended with its amount.
    for (std::pair<std::string, int>& count : all.counts) {
        if (count.first == name) {
            count.second += amount;
            return;
        }
    }
    all.counts.emplace_back(name, amount);
}

void setEnvironment(DevServer::Server* server, const std::string& outputFolder) {
    theServer = server;
    theOutputFolder = outputFolder;
}

std::vector<std::pair<std::string, std::string> > notedFiles() {
    Notes& all = notes();
    std::lock_guard<std::mutex> lock(all.mutex);
    // Returns a copy taken under the lock, so callers can iterate without holding it.
    return all.files;
}

std::vector<std::pair<std::string, int> > counts() {
    Notes& all = notes();
    std::lock_guard<std::mutex> lock(all.mutex);
    return all.counts;
}

}  // namespace demo
