// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <zlib.h>

#include <fstream>
#include <regex>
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

// Identities of the chunks of an uploaded document, in document order.
inline std::vector<std::string> ofDocument(const std::string& document) {
    static const std::regex chunk(
        "<chunk type=\"([^\"]*)\" time=\"([^\"]*)\"[^>]*>(?:(?!</chunk>).)*?<bssid name=\"([^\"]*)\"");
    std::vector<std::string> ids;
    for (std::sregex_iterator it(document.begin(), document.end(), chunk), end; it != end; ++it) {
        ids.push_back((*it)[1].str() + " " + (*it)[2].str() + " " + (*it)[3].str());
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
