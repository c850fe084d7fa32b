// SPDX-License-Identifier: Apache-2.0
#include "devserver/UploadDecoder.h"

#include <tinyxml.h>
#include <zlib.h>

#include <cctype>
#include <vector>

#include "devserver/Text.h"
#include "statistics/wifipool/UploadConstants.h"
#include "util/XmlLoader.h"

namespace DevServer {

namespace {

// These are the statuses a refusal puts in record.status. The zlib start failure uses 500
// directly.
const int kBadRequest = 400;
const int kPayloadTooLarge = 413;
const int kUnsupportedMediaType = 415;
// zlib's window bits for a gzip wrapper only.
const int kGzipWindowBits = 16 + MAX_WBITS;

// It always returns false, so a helper can refuse and return in one statement.
bool refuse(UploadRecord& record, int status, const std::string& reason) {
    record.accepted = false;
    record.status = status;
    record.reason = reason;
    return false;
}

// TinyXML gives null for a missing attribute; that becomes an empty string.
std::string attribute(const TiXmlElement* element, const char* name) {
    const char* value = element->Attribute(name);
    return value != nullptr ? value : "";
}

// Frees zlib's state however the inflation ends.
class Inflater {
public:
    // z_stream() zeroes zalloc, zfree and opaque, which zlib needs in order to use its default
    // allocator. ready records whether inflateEnd is owed.
    Inflater() : ready(false) { stream = z_stream(); }
    ~Inflater() {
        if (ready) {
            inflateEnd(&stream);
        }
    }
    // With window bits 16 + MAX_WBITS, inflate accepts only a gzip header and trailer, not raw
    // zlib data.
    bool init() { return ready = inflateInit2(&stream, kGzipWindowBits) == Z_OK; }
    z_stream stream;

private:
    bool ready;
};

}  // namespace

UploadDecoder::UploadDecoder(std::size_t maxDocumentBytes) : maxDocumentBytes(maxDocumentBytes) {}

// The steps run in order: media type and boundary, boundary prefix, data part, unscramble, then
// gunzip or a size check, then parse. Each failure refuses and returns with record.accepted false.
// Only a successful readDocument sets 200.
void UploadDecoder::decode(const std::string& contentType, const std::string* part, bool gzipped,
                           UploadRecord& record) const {
    std::string boundary;
    if (!boundaryOf(contentType, boundary)) {
        refuse(record, kUnsupportedMediaType, "not a multipart/form-data body with a boundary");
        return;
    }
    const std::string expected = Statistics::kUploadBoundary;
    // Only the first expected.size() bytes are compared, so a longer boundary starting with the
    // build's passes. A shorter one never matches.
    if (boundary.compare(0, expected.size(), expected) != 0) {
        refuse(record, kBadRequest,
               "multipart boundary \"" + boundary + "\" is not this build's (\"" + expected + "\")");
        return;
    }
    if (part == nullptr) {
        refuse(record, kBadRequest, "no \"data\" part in the multipart body");
        return;
    }
    // The part is copied because unscramble works in place and part belongs to the caller.
    std::string data = *part;
    unscramble(data);
    if (gzipped) {
        if (!gunzip(data, record.document, record)) {
            return;
        }
    } else if (data.size() > maxDocumentBytes) {
        refuse(record, kPayloadTooLarge,
               "document larger than " + std::to_string(maxDocumentBytes) + " bytes");
        return;
    } else {
        record.document = data;
    }
    if (readDocument(record)) {
        record.accepted = true;
        record.status = 200;
    }
}

// The media type before the first ';' is compared in lower case. "boundary=" is searched for in a
// lowercased copy, but the value is cut from the original, so its case is kept. For example,
// 'Multipart/Form-Data; boundary="AbC"; x=1' gives AbC.
bool UploadDecoder::boundaryOf(const std::string& contentType, std::string& boundary) {
    const std::size_t semicolon = contentType.find(';');
    std::string type = Text::trim(contentType.substr(0, semicolon));
    for (char& c : type) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (type != "multipart/form-data" || semicolon == std::string::npos) {
        return false;
    }
    std::string lower = contentType;
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const std::size_t name = lower.find("boundary=", semicolon);
    if (name == std::string::npos) {
        return false;
    }
    // 9 is the length of "boundary=". With no later ';', find returns npos, the length wraps
    // large, and substr takes the rest of the text.
    std::string value = Text::trim(contentType.substr(name + 9, contentType.find(';', name) - name - 9));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
    }
    boundary = value;
    return !value.empty();
}

// Byte i is XORed with key byte i mod the key length, so applying it twice restores the data.
void UploadDecoder::unscramble(std::string& data) {
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<char>(data[i] ^
                                    Statistics::kUploadScrambleKey[i % Statistics::kUploadScrambleKeyLength]);
    }
}

// The gzip magic bytes are checked before zlib runs, so data that does not unscramble to gzip gets
// its own reason.
bool UploadDecoder::gunzip(const std::string& data, std::string& document, UploadRecord& record) const {
    if (data.size() < 2 || static_cast<unsigned char>(data[0]) != 0x1f ||
        static_cast<unsigned char>(data[1]) != 0x8b) {
        return refuse(record, kBadRequest, "data does not unscramble to gzip (scrambled with another key?)");
    }
    Inflater inflater;
    if (!inflater.init()) {
        return refuse(record, 500, "zlib cannot start");
    }
    z_stream& stream = inflater.stream;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    // The 64 KiB buffer is appended after each inflate call and the limit checked right away. This
    // keeps the document under maxDocumentBytes plus one buffer, however highly compressed the
    // input is.
    std::vector<char> buffer(64 * 1024);
    document.clear();
    for (;;) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
        stream.avail_out = static_cast<uInt>(buffer.size());
        const int result = inflate(&stream, Z_NO_FLUSH);
        document.append(buffer.data(), buffer.size() - stream.avail_out);
        if (document.size() > maxDocumentBytes) {
            return refuse(record, kPayloadTooLarge,
                          "document larger than " + std::to_string(maxDocumentBytes) + " bytes");
        }
        // Stream end with input left means another gzip member follows. inflateReset keeps the
        // gzip mode for it.
        if (result == Z_STREAM_END) {
            if (stream.avail_in == 0) {
                return true;
            }
            // Another gzip member follows, as gzip allows.
            if (inflateReset(&stream) != Z_OK) {
                return refuse(record, kBadRequest, "corrupt gzip data");
            }
            continue;
        }
        // With room for output, only missing input stops inflate.
        if (result == Z_BUF_ERROR) {
            return refuse(record, kBadRequest, "gzip data ends early");
        }
        if (result != Z_OK) {
            return refuse(
                record, kBadRequest,
                std::string("corrupt gzip data: ") + (stream.msg != nullptr ? stream.msg : "unknown"));
        }
    }
}

// A NUL byte is refused before the parser sees the document. The limits passed are the document
// size, kMaxDepth and a byte count of half the document limit, alongside 32.
bool UploadDecoder::readDocument(UploadRecord& record) const {
    std::string error;
    if (record.document.find('\0') != std::string::npos) {
        return refuse(record, kBadRequest, "document holds a NUL byte");
    }
    // The collector's documents are small and nest five deep; the limits leave room for any
    // honest client while keeping a hostile body linear in time and memory.
    const Util::XmlLimits limits{maxDocumentBytes, static_cast<int>(kMaxDepth), 32, maxDocumentBytes / 2};
    TiXmlDocument document;
    if (!Util::XmlLoader::parse(record.document.data(), record.document.size(), limits, document, error)) {
        return refuse(record, kBadRequest, error);
    }
    const TiXmlElement* root = document.RootElement();
    if (root == nullptr || root->ValueStr() != "wifipool") {
        return refuse(record, kBadRequest, "the document's root is not <wifipool>");
    }
    // A missing uuid or model becomes an empty string.
    record.uuid = attribute(root, "uuid");
    record.model = attribute(root, "model");
    // Every <chunk> child of the root is counted, and so is each <bssid> under that chunk's first
    // <bssids>; other elements are ignored. The counts add to whatever the record held.
    for (const TiXmlElement* chunk = root->FirstChildElement("chunk"); chunk != nullptr;
         chunk = chunk->NextSiblingElement("chunk")) {
        ++record.chunks;
        record.chunkTypes.push_back(attribute(chunk, "type"));
        const TiXmlElement* bssids = chunk->FirstChildElement("bssids");
        for (const TiXmlElement* bssid = bssids != nullptr ? bssids->FirstChildElement("bssid") : nullptr;
             bssid != nullptr; bssid = bssid->NextSiblingElement("bssid")) {
            ++record.accessPoints;
        }
    }
    return true;
}

}  // namespace DevServer
