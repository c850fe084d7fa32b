#include "network/HttpEngine.h"

#include <atomic>

#include "HttpEngineCore.h"

namespace Network {

namespace {

std::atomic<bool>& http2PriorKnowledge() {
    static std::atomic<bool> enabled(false);
    return enabled;
}

}  // namespace

HttpEngine::HttpEngine() : core(HttpEngineCore::acquire()) {}

void HttpEngine::setHttp2PriorKnowledge(bool enabled) {
    http2PriorKnowledge() = enabled;
}

bool HttpEngine::hasHttp2PriorKnowledge() {
    return http2PriorKnowledge();
}

HttpEngine::~HttpEngine() {
    core.reset();
    HttpEngineCore::release();
}

}  // namespace Network
