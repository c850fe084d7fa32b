// SPDX-License-Identifier: Apache-2.0
#include "network/NetworkTaskWriter.h"

namespace Network {

// The mutex guards all members, because write and close may come from any thread while setRequest
// runs on the caller thread.
NetworkTaskWriter::NetworkTaskWriter() : closed(false), mutex(kdThreadMutexCreate(nullptr)) {}

NetworkTaskWriter::~NetworkTaskWriter() {
    kdThreadMutexFree(mutex);
}

void NetworkTaskWriter::write(const void* data, int size) {
    kdThreadMutexLock(mutex);
    KD_ASSERT(!closed);
    // Null or non-positive writes and writes after close are dropped.
    if (!closed && data != nullptr && size > 0) {
        const char* bytes = static_cast<const char*>(data);
        // Kept for replay into the next attempt's request before being forwarded to the current
        // one.
        buffer.insert(buffer.end(), bytes, bytes + size);
        if (request) {
            request->getBodyStream()->write(bytes, static_cast<unsigned int>(size));
        }
    }
    kdThreadMutexUnlock(mutex);
}

void NetworkTaskWriter::close() {
    kdThreadMutexLock(mutex);
    KD_ASSERT(!closed);
    if (!closed) {
        if (request) {
            request->getBodyStream()->closeWrite();
        }
        // Remembered, so setRequest also ends the body of every later attempt.
        closed = true;
    }
    kdThreadMutexUnlock(mutex);
}

void NetworkTaskWriter::setRequest(boost::shared_ptr<HttpRequest> newRequest) {
    kdThreadMutexLock(mutex);
    // The previous attempt's request receives nothing more after this.
    request = newRequest;
    if (request && !buffer.empty()) {
        // The replay happens under the mutex, so no concurrent write can land between the old
        // bytes and the new ones.
        request->getBodyStream()->write(buffer.data(), static_cast<unsigned int>(buffer.size()));
    }
    if (request && closed) {
        request->getBodyStream()->closeWrite();
    }
    kdThreadMutexUnlock(mutex);
}

}  // namespace Network
