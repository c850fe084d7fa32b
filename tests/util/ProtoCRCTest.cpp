// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <string>

#include "util/ProtoCRC.h"

using Util::ProtoCRC;

namespace {

// The CRC-32 of "123456789", stored as an int to compare with the result of calcBufferCRC.
const int kCheckCrc = static_cast<int>(0xCBF43926u);

// Byte i is XORed with key[i % key.size()], repeating the key over the text, so the key must not
// be empty.
std::string xored(const std::string& text, const std::string& key) {
    std::string out = text;
    for (size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<char>(out[i] ^ key[i % key.size()]);
    }
    return out;
}

}  // namespace

TEST(ProtoCRCTest, ChecksumIsTheCrc32OfTheBufferAfterTheRepeatedKeyXor) {
    // Scrambled with the key, so the XOR inside turns it back into the check string.
    std::string buffer = xored("123456789", "key");
    EXPECT_EQ(kCheckCrc, ProtoCRC::calcBufferCRC(&buffer[0], 9, "key"));
    // calcBufferCRC XORs the caller's buffer in place, so the scrambled input comes back as the
    // plain check string.
    EXPECT_EQ("123456789", buffer) << "the caller's buffer is left XORed";

    const std::string plain(1000, 'A');
    std::string longBuffer = plain;
    // A 1000-byte buffer with a two-byte key shows that the key keeps cycling across the whole
    // buffer.
    ProtoCRC::calcBufferCRC(&longBuffer[0], static_cast<int>(longBuffer.size()), "ab");
    EXPECT_EQ(xored(plain, "ab"), longBuffer);
}

TEST(ProtoCRCTest, EmptyInputsAreHarmless) {
    std::string buffer = "123456789";
    // A zero length gives 0 and leaves the buffer as it was.
    EXPECT_EQ(0, ProtoCRC::calcBufferCRC(&buffer[0], 0, "key"));
    // An empty or null key XORs nothing, so the result is the CRC of the plain bytes.
    EXPECT_EQ(kCheckCrc, ProtoCRC::calcBufferCRC(&buffer[0], 9, ""));
    EXPECT_EQ(kCheckCrc, ProtoCRC::calcBufferCRC(&buffer[0], 9, nullptr));
    EXPECT_EQ("123456789", buffer);
}
