#include "network/HttpEngine.h"

#include "HttpEngineCore.h"

namespace Network {

namespace {

struct TlsSettings {
    KDThreadMutex* mutex = kdThreadMutexCreate(nullptr);
    std::string caBundle;
};

TlsSettings& tlsSettings() {
    static TlsSettings instance;
    return instance;
}

}  // namespace

HttpEngine::HttpEngine() : core(HttpEngineCore::acquire()) {}

HttpEngine::~HttpEngine() {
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
