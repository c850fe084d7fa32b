// SPDX-License-Identifier: Apache-2.0
#include "statistics/wifipool/impl/UploadFile.h"

#include <zlib.h>

namespace Statistics {

namespace {

// The four bytes every file starts with; decode refuses anything that does not begin with them.
const char kMagic[] = "MCUQ";
const std::size_t kMagicLength = 4;
// Decode accepts only this version.
const unsigned long kFormatVersion = 1;

// Writes the low 32 bits of value, least significant byte first: 300 becomes 2C 01 00 00.
void appendWord(std::string& out, unsigned long value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out += static_cast<char>((value >> shift) & 0xff);
    }
}

// zlib CRC-32 of the first length bytes, started from zlib's initial value.
unsigned long checksum(const std::string& bytes, std::size_t length) {
    return crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()),
                 static_cast<uInt>(length));
}

// Accepts 1 to MAX_ID_LENGTH characters from '!' to '~'; spaces, control bytes and bytes above 126
// are refused whether char is signed or not.
bool isPrintableId(const std::string& id) {
    if (id.empty() || id.size() > UploadFile::MAX_ID_LENGTH) {
        return false;
    }
    for (char c : id) {
        if (c <= ' ' || c > '~') {
            return false;
        }
    }
    return true;
}

// Reads forward through bytes; every read checks what is left first.
class Cursor {
public:
    explicit Cursor(const std::string& bytes) : bytes(bytes), position(0) {}

    std::size_t left() const { return bytes.size() - position; }
    std::size_t offset() const { return position; }

    bool word(unsigned long& value) {
        if (left() < 4) {
            return false;
        }
        value = 0;
        // Reads the four bytes back from the last to the first, the inverse of appendWord: 2C 01
        // 00 00 gives 300.
        for (int i = 3; i >= 0; --i) {
            value = (value << 8) | static_cast<unsigned char>(bytes[position + static_cast<std::size_t>(i)]);
        }
        position += 4;
        return true;
    }

    bool text(std::size_t length, std::string& out) {
        if (left() < length) {
            return false;
        }
        out.assign(bytes, position, length);
        position += length;
        return true;
    }

private:
    const std::string& bytes;
    std::size_t position;
};

}  // namespace

std::string UploadFile::encode(const std::string& id, const std::string& payload) {
    // Layout: magic, version, id length, id, payload length, payload, then the checksum of
    // everything before it; OVERHEAD counts the five fixed four-byte fields.
    std::string out(kMagic, kMagicLength);
    appendWord(out, kFormatVersion);
    appendWord(out, id.size());
    out += id;
    appendWord(out, payload.size());
    out += payload;
    appendWord(out, checksum(out, out.size()));
    return out;
}

bool UploadFile::decode(const std::string& bytes, std::size_t maxPayloadBytes, std::string& id,
                        std::string& payload) {
    // A file shorter than the five fixed fields cannot be whole.
    if (bytes.size() < OVERHEAD || bytes.compare(0, kMagicLength, kMagic) != 0) {
        return false;
    }
    Cursor cursor(bytes);
    std::string magic;
    unsigned long version = 0;
    unsigned long idLength = 0;
    std::string readId;
    if (!cursor.text(kMagicLength, magic) || !cursor.word(version) || version != kFormatVersion ||
        !cursor.word(idLength) || idLength > MAX_ID_LENGTH || !cursor.text(idLength, readId) ||
        !isPrintableId(readId)) {
        return false;
    }
    unsigned long payloadLength = 0;
    // The length is checked against what the file holds before anything is
    // allocated for it.
    if (!cursor.word(payloadLength) || payloadLength > maxPayloadBytes ||
        payloadLength + 4 != cursor.left()) {
        return false;
    }
    std::string readPayload;
    // Cannot fail: the length was matched against what is left just above.
    cursor.text(payloadLength, readPayload);
    const std::size_t checked = cursor.offset();
    unsigned long storedChecksum = 0;
    if (!cursor.word(storedChecksum) || storedChecksum != checksum(bytes, checked)) {
        return false;
    }
    // The outputs change only here, after every check has passed.
    id.swap(readId);
    payload.swap(readPayload);
    return true;
}

}  // namespace Statistics
