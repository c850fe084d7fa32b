// SPDX-License-Identifier: Apache-2.0
#include <cstring>

#include "HttpTransfer.h"
#include "network/HttpRequest.h"

namespace Network {

// The stream starts open and empty. Its mutex is made here and freed only by the destructor.
HttpRequest::HttpBodyStream::HttpBodyStream() : mutex(kdThreadMutexCreate(nullptr)), closed(false) {}

HttpRequest::HttpBodyStream::~HttpBodyStream() {
    kdThreadMutexFree(mutex);
}

void HttpRequest::HttpBodyStream::write(const char* bytes, unsigned int size) {
    kdThreadMutexLock(mutex);
    KD_ASSERT(!closed);
    // With the assertion compiled out, a write after closeWrite appends nothing. A zero-size write
    // appends nothing but still notifies the readers.
    if (!closed && size > 0) {
        data.append(bytes, size);
    }
    kdThreadMutexUnlock(mutex);
    // Readers are told after the lock is released, because each reader wakes the engine thread.
    notifyReaders();
}

void HttpRequest::HttpBodyStream::closeWrite() {
    kdThreadMutexLock(mutex);
    KD_ASSERT(!closed);
    closed = true;
    kdThreadMutexUnlock(mutex);
    notifyReaders();
}

std::size_t HttpRequest::HttpBodyStream::read(std::size_t offset, char* buffer, std::size_t capacity,
                                              bool& ended) {
    kdThreadMutexLock(mutex);
    // An offset at or past the end leaves nothing to copy. For example, with 10 bytes held, offset
    // 4 and capacity 4, the call copies 4 bytes and ended stays false; with capacity 8 it copies
    // 6, and ended is set only if the body is closed.
    std::size_t available = offset < data.size() ? data.size() - offset : 0;
    std::size_t count = available < capacity ? available : capacity;
    std::memcpy(buffer, data.data() + offset, count);
    ended = closed && count == available;
    kdThreadMutexUnlock(mutex);
    return count;
}

bool HttpRequest::HttpBodyStream::getClosedSize(std::size_t& size) {
    kdThreadMutexLock(mutex);
    bool result = closed;
    // The size is filled in even while the body is still open, but only a true result makes it the
    // final size.
    size = data.size();
    kdThreadMutexUnlock(mutex);
    return result;
}

void HttpRequest::HttpBodyStream::addReader(const boost::weak_ptr<HttpTransfer>& reader) {
    kdThreadMutexLock(mutex);
    readers.push_back(reader);
    kdThreadMutexUnlock(mutex);
}

void HttpRequest::HttpBodyStream::notifyReaders() {
    // The readers wake the engine thread, which is not done under our lock.
    std::vector<boost::shared_ptr<HttpTransfer> > live;
    kdThreadMutexLock(mutex);
    // Expired readers are erased where they are found, and i advances only past kept ones, so no
    // entry is skipped.
    for (std::size_t i = 0; i < readers.size();) {
        boost::shared_ptr<HttpTransfer> reader = readers[i].lock();
        if (reader) {
            live.push_back(reader);
            ++i;
        } else {
            readers.erase(readers.begin() + i);
        }
    }
    kdThreadMutexUnlock(mutex);
    // The shared pointers taken above keep each transfer alive through its call, even if its last
    // owner drops it meanwhile.
    for (const boost::shared_ptr<HttpTransfer>& reader : live) {
        reader->onBodyAvailable();
    }
}

}  // namespace Network
