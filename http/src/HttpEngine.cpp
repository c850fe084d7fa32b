// SPDX-License-Identifier: Apache-2.0
#include "network/HttpEngine.h"

#include <atomic>

#include "HttpEngineCore.h"

namespace Network {

namespace {

// A function-local static, made on first use; being atomic, any thread may set or read it.
std::atomic<bool>& http2PriorKnowledge() {
    static std::atomic<bool> enabled(false);
    return enabled;
}

// Holds the CA bundle path; getCaBundle copies it under the lock, so readers on other threads get
// a whole string.
struct TlsSettings {
    KDThreadMutex* mutex = kdThreadMutexCreate(nullptr);
    std::string caBundle;
};

TlsSettings& tlsSettings() {
    static TlsSettings instance;
    return instance;
}

}  // namespace

// Each HttpEngine counts as one user of the shared core; the first one initialises libcurl and
// starts the engine thread.
HttpEngine::HttpEngine() : core(HttpEngineCore::acquire()) {}

void HttpEngine::setHttp2PriorKnowledge(bool enabled) {
    http2PriorKnowledge() = enabled;
}

bool HttpEngine::hasHttp2PriorKnowledge() {
    return http2PriorKnowledge();
}

HttpEngine::~HttpEngine() {
    // The engine's own reference is dropped first, so that once release stops the thread the core
    // can be freed when no transfer still holds it.
    core.reset();
    HttpEngineCore::release();
}

void HttpEngine::setCaBundle(const std::string& path) {
    TlsSettings& settings = tlsSettings();
    kdThreadMutexLock(settings.mutex);
    settings.caBundle = path;
    kdThreadMutexUnlock(settings.mutex);
}

std::string HttpEngine::getCaBundle() {
    TlsSettings& settings = tlsSettings();
    kdThreadMutexLock(settings.mutex);
    std::string path = settings.caBundle;
    kdThreadMutexUnlock(settings.mutex);
    return path;
}

}  // namespace Network
