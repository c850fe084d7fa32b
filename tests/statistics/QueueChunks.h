// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <zlib.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "statistics/wifipool/UploadConstants.h"
#include "statistics/wifipool/impl/NetworkCollectorRequest.h"
#include "statistics/wifipool/impl/UploadFile.h"

// What the kill test and its child process read from queue files and
// uploaded documents: one name per chunk, "type time first-network", which
// is unique when every scan of a run sees a network named after the moment.
namespace queue_chunks {

// The text of the attribute value that follows marker at or after from, or
// "" when there is none before limit.
inline std::string valueAfter(const std::string& text, const std::string& marker, std::size_t from,
                              std::size_t limit) {
    const std::size_t at = text.find(marker, from);
    if (at == std::string::npos || at >= limit) {
        return std::string();
    }
    const std::size_t start = at + marker.size();
    const std::size_t end = text.find('"', start);
    return end == std::string::npos ? std::string() : text.substr(start, end - start);
}

// Identities of the chunks of an uploaded document, in document order.
inline std::vector<std::string> ofDocument(const std::string& document) {
    std::vector<std::string> ids;
    const std::string start = "<chunk ";
    for (std::size_t at = document.find(start); at != std::string::npos; at = document.find(start, at + 1)) {
        std::size_t end = document.find("</chunk>", at);
        end = end == std::string::npos ? document.size() : end;
        ids.push_back(valueAfter(document, "type=\"", at, end) + " " +
                      valueAfter(document, "time=\"", at, end) + " " +
                      valueAfter(document, "<bssid name=\"", at, end));
    }
    return ids;
}

inline bool gunzip(const std::string& compressed, std::string& out) {
    z_stream stream = {};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
        return false;
    }
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    char buffer[16384];
    int status = Z_OK;
    while (status == Z_OK && out.size() < (16u << 20)) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof(buffer);
        status = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer, sizeof(buffer) - stream.avail_out);
    }
    inflateEnd(&stream);
    return status == Z_STREAM_END;
}

// Identities of the chunks in a queue file on the host; false when the file
// is not a whole upload.
inline bool ofQueueFile(const std::string& hostPath, std::vector<std::string>& ids) {
    std::ifstream in(hostPath, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    std::string id;
    std::string payload;
    if (!in || !Statistics::UploadFile::decode(content.str(), 64u << 20, id, payload)) {
        return false;
    }
    Statistics::NetworkCollectorRequest::packData(reinterpret_cast<unsigned char*>(&payload[0]),
                                                  payload.size(), Statistics::kUploadScrambleKey,
                                                  Statistics::kUploadScrambleKeyLength);
    std::string document;
    if (!gunzip(payload, document)) {
        return false;
    }
    ids = ofDocument(document);
    return true;
}

}  // namespace queue_chunks
