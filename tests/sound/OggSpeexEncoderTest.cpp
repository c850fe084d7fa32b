// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>
#include <ogg/ogg.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sound/OggSpeexEncoder.h"
#include "sound/SpeexCFG.h"
#include "support/PalTest.h"

using Sound::OggSpeexEncoder;
using Sound::SoundDataBuffer;
using Sound::SoundDataInfo;
using Sound::SpeexCFG;

namespace {

// Tests OggSpeexEncoder end to end. tone builds mono PCM input, which is written to the encoder,
// closed and read back. packetsOf then splits the Ogg stream into packets with libogg, so tests
// can check packet counts, granule positions, end-of-stream flags, and the Speex header and
// comment bytes. SpeexCFG holds static encoder settings, which the fixture resets before and after
// every test. Parameterized suites cover the rate-to-mode choice, option warnings and short
// recordings. Two suites also run the external speexdec and ogginfo tools on the output.
struct Packet {
    std::vector<unsigned char> bytes;
    // The granule position as libogg reports it, which is -1 for a packet that does not end a
    // page.
    long long granule;
    bool endOfStream;
};

// Reads the packets back with libogg, which also checks every page's checksum.
std::vector<Packet> packetsOf(const std::vector<unsigned char>& stream) {
    std::vector<Packet> packets;
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    // The whole stream goes to the sync layer at once, so pageout runs until no complete page is
    // left.
    char* buffer = ogg_sync_buffer(&sync, static_cast<long>(stream.size()));
    std::memcpy(buffer, stream.data(), stream.size());
    ogg_sync_wrote(&sync, static_cast<long>(stream.size()));
    ogg_stream_state state;
    bool started = false;
    ogg_page page;
    while (ogg_sync_pageout(&sync, &page) == 1) {
        // The stream state takes its serial number from the first page seen.
        if (!started) {
            ogg_stream_init(&state, ogg_page_serialno(&page));
            started = true;
        }
        ogg_stream_pagein(&state, &page);
        ogg_packet packet;
        while (ogg_stream_packetout(&state, &packet) == 1) {
            packets.push_back({std::vector<unsigned char>(packet.packet, packet.packet + packet.bytes),
                               packet.granulepos, packet.e_o_s != 0});
        }
    }
    // ogg_stream_clear is only called on a state that was initialized, which empty input never
    // does.
    if (started) {
        ogg_stream_clear(&state);
    }
    ogg_sync_clear(&sync);
    return packets;
}

// Little-endian 32-bit read. The top byte is widened to unsigned before the shift by 24.
int32_t int32At(const std::vector<unsigned char>& bytes, size_t at) {
    return static_cast<int32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                static_cast<uint32_t>(bytes[at + 3]) << 24);
}

// frequency Hz sine of samples samples, 16-bit little-endian or 8-bit signed.
SoundDataBuffer tone(int rate, int samples, double frequency, int sampleSize = 2) {
    SoundDataBuffer buffer;
    buffer.info = SoundDataInfo(SoundDataInfo::NONE, 1, rate, sampleSize, samples);
    for (int i = 0; i < samples; ++i) {
        // Amplitude 0.5 keeps samples well inside range: at most 16383 for 16-bit and 63 for
        // 8-bit.
        const double value = 0.5 * std::sin(2.0 * M_PI * frequency * i / rate);
        if (sampleSize == 2) {
            // The low byte is written first, giving little-endian samples.
            const int16_t sample = static_cast<int16_t>(value * 32767);
            buffer.data.push_back(static_cast<unsigned char>(sample & 0xff));
            buffer.data.push_back(static_cast<unsigned char>((sample >> 8) & 0xff));
        } else {
            buffer.data.push_back(static_cast<unsigned char>(static_cast<signed char>(value * 127)));
        }
    }
    return buffer;
}

class OggSpeexEncoderTest : public PalTest {
protected:
    void SetUp() override {
        PalTest::SetUp();
        resetSettings();
    }
    void TearDown() override {
        resetSettings();
        PalTest::TearDown();
    }
    // SpeexCFG settings are static, so without this reset a value set in one test would carry into
    // the next.
    static void resetSettings() {
        SpeexCFG::quality = -1;
        SpeexCFG::bitRate = -1;
        SpeexCFG::numFramesPerPacket = 1;
        SpeexCFG::vbrEnabled = false;
        SpeexCFG::vbrMax = 0;
        SpeexCFG::abrEnabled = false;
        SpeexCFG::vadEnabled = false;
        SpeexCFG::dtxEnabled = false;
    }
};

TEST_F(OggSpeexEncoderTest, OneWholeFrameMakesOnePacketAndLeftoverBytesWait) {
    // At quality 8 and 16000 Hz, the frame is 320 samples, which is 640 bytes.
    OggSpeexEncoder encoder(SoundDataInfo(SoundDataInfo::NONE, 1, 16000, 2, -1), 8);
    ASSERT_EQ(encoder.getFrameSize(), 320);
    SoundDataBuffer input = tone(16000, 320 + 50, 440);  // 100 bytes beyond the frame

    encoder.write(input);
    // Two header packets plus one packet for the only whole frame. The 100 leftover bytes make no
    // frame.
    EXPECT_EQ(encoder.getPacketCount(), 3);  // two headers, one frame
    encoder.closeWrite();
    // Closing adds no packet for the leftover bytes, and the frame's packet ends the stream.
    EXPECT_EQ(encoder.getPacketCount(), 3);

    // read(-1) hands out everything buffered, so a second read returns empty data.
    const boost::shared_ptr<SoundDataBuffer> stream = encoder.read(-1);
    EXPECT_EQ(stream->info.getCodec(), SoundDataInfo::OGG_SPEEX);
    EXPECT_EQ(stream->info.getSampleCount(), -1);
    ASSERT_GE(stream->data.size(), 4u);
    EXPECT_EQ(std::string(stream->data.begin(), stream->data.begin() + 4), "OggS");
    const std::vector<Packet> packets = packetsOf(stream->data);
    ASSERT_EQ(packets.size(), 3u);
    // The granule counts the 320 encoded samples minus the encoder's look-ahead.
    EXPECT_EQ(packets[2].granule, 320 - encoder.getLookahead());
    EXPECT_TRUE(packets[2].endOfStream);
    EXPECT_TRUE(encoder.read(-1)->data.empty());
}

TEST_F(OggSpeexEncoderTest, ReadHandsOutTheStreamInPieces) {
    OggSpeexEncoder whole(SoundDataInfo(SoundDataInfo::NONE, 1, 8000, 2, -1), 5);
    // Encoding the same input in one call gives the reference for the piecewise reads.
    const std::vector<unsigned char> expected = Sound::encode(&whole, tone(8000, 8000, 300))->data;
    OggSpeexEncoder pieces(SoundDataInfo(SoundDataInfo::NONE, 1, 8000, 2, -1), 5);
    pieces.write(tone(8000, 8000, 300));
    pieces.closeWrite();
    std::vector<unsigned char> joined;
    // Reads of at most 100 bytes continue until one returns empty.
    for (std::vector<unsigned char> piece = pieces.read(100)->data; !piece.empty();
         piece = pieces.read(100)->data) {
        EXPECT_LE(piece.size(), 100u);
        joined.insert(joined.end(), piece.begin(), piece.end());
    }
    // Only the random serial numbers (bytes 14..17 of each page) and the checksums differ.
    EXPECT_EQ(joined.size(), expected.size());
    EXPECT_EQ(packetsOf(joined).size(), packetsOf(expected).size());
}

TEST_F(OggSpeexEncoderTest, HeaderAndCommentPacketsHoldTheStreamDescription) {
    OggSpeexEncoder encoder(SoundDataInfo(SoundDataInfo::NONE, 1, 16000, 2, -1), 8);
    encoder.closeWrite();
    const std::vector<Packet> packets = packetsOf(encoder.read(-1)->data);
    ASSERT_EQ(packets.size(), 3u);  // and the silent frame that ends the stream

    const std::vector<unsigned char>& header = packets[0].bytes;
    // The 80-byte Speex header. The offsets below hold little-endian 32-bit fields.
    ASSERT_EQ(header.size(), 80u);
    EXPECT_EQ(std::string(header.begin(), header.begin() + 8), "Speex   ");
    EXPECT_EQ(int32At(header, 32), 80);     // header size
    EXPECT_EQ(int32At(header, 36), 16000);  // rate
    EXPECT_EQ(int32At(header, 40), 1);      // wideband
    EXPECT_EQ(int32At(header, 48), 1);      // channels
    EXPECT_EQ(int32At(header, 56), 320);    // frame size
    EXPECT_EQ(int32At(header, 60), 0);      // no VBR
    EXPECT_EQ(int32At(header, 64), 1);      // frames per packet
    EXPECT_EQ(packets[0].granule, 0);

    const char* version = "";
    // The vendor text depends on the installed libspeex, so the expectation is built from it at
    // run time.
    speex_lib_ctl(SPEEX_LIB_GET_VERSION_STRING, &version);
    const std::string vendor = std::string("Encoded with Speex ") + version;
    std::vector<unsigned char> expected;
    // The comment packet is a length-prefixed vendor text, then a 32-bit count, then each comment
    // length-prefixed, with all integers little-endian.
    auto put32 = [&expected](uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            expected.push_back(static_cast<unsigned char>(value >> (8 * i)));
        }
    };
    auto putText = [&](const std::string& text) {
        put32(static_cast<uint32_t>(text.size()));
        expected.insert(expected.end(), text.begin(), text.end());
    };
    putText(vendor);
    put32(2);
    putText("author=VoxiumKit");
    putText("title=Speech Record");
    EXPECT_EQ(packets[1].bytes, expected);
    EXPECT_EQ(packets[1].granule, 0);
}

TEST_F(OggSpeexEncoderTest, GranulesCountSamplesPerPacketAndTheLastEndsTheStream) {
    // Three frames per packet, which the header's field at offset 64 must show.
    SpeexCFG::numFramesPerPacket = 3;
    // Small pages, so that many packets end a page and carry their granule.
    OggSpeexEncoder encoder(SoundDataInfo(SoundDataInfo::NONE, 1, 8000, 2, -1), 4, 1);
    // 40 whole frames of 160 samples, plus 20 samples that never make a frame.
    const boost::shared_ptr<SoundDataBuffer> stream = Sound::encode(&encoder, tone(8000, 160 * 40 + 20, 500));
    const std::vector<Packet> packets = packetsOf(stream->data);
    ASSERT_EQ(packets.size(), 2u + 14u);  // 13 packets of 3 frames, the 40th frame alone
    EXPECT_EQ(int32At(packets[0].bytes, 64), 3);
    int granules = 0;
    for (size_t i = 2; i < packets.size(); ++i) {
        // Packet i ends after 3 × (i − 1) frames, capped at 40. Packet 2 ends after 3 frames, and
        // the last, packet 15, after 40 rather than 42.
        const long long frames = std::min<long long>(3 * static_cast<long long>(i - 1), 40);
        // Packets that do not end a page report -1 and are not checked.
        if (packets[i].granule != -1) {
            EXPECT_EQ(packets[i].granule, frames * 160 - encoder.getLookahead()) << i;
            ++granules;
        }
        EXPECT_EQ(packets[i].endOfStream, i + 1 == packets.size()) << i;
    }
    // The small pages should leave at least three granules to check.
    EXPECT_GE(granules, 3);
    EXPECT_EQ(packets.back().granule, 40 * 160 - encoder.getLookahead());
}

struct ModeCase {
    int rate;
    int frameSize;
    const char* modeName;
};

class OggSpeexEncoderModeTest : public OggSpeexEncoderTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(OggSpeexEncoderModeTest, RateChoosesTheSpeexMode) {
    const ModeCase mode = GetParam();
    OggSpeexEncoder encoder(SoundDataInfo(SoundDataInfo::NONE, 1, mode.rate, 2, -1), 6);
    EXPECT_TRUE(encoder.isInitialized());
    EXPECT_EQ(encoder.getFrameSize(), mode.frameSize);
    // The mode line is logged once per encoder.
    EXPECT_EQ(countLogLines("Encoding " + std::to_string(mode.rate) + " Hz audio using " + mode.modeName), 1);
    const std::vector<Packet> packets =
        packetsOf(Sound::encode(&encoder, tone(mode.rate, mode.rate, 440))->data);
    // One second is a whole number of frames at every rate, for example 8000 / 160 = 50 packets,
    // plus the two headers.
    EXPECT_EQ(packets.size(), 2u + mode.rate / mode.frameSize);
}

INSTANTIATE_TEST_SUITE_P(Modes, OggSpeexEncoderModeTest,
                         ::testing::Values(ModeCase{8000, 160, "narrowband mode"},
                                           ModeCase{16000, 320, "wideband (sub-band CELP) mode"},
                                           ModeCase{32000, 640, "ultra-wideband (sub-band CELP) mode"}));

TEST_F(OggSpeexEncoderTest, UnsupportedRateMakesAnEncoderThatWritesNothing) {
    // 44100 Hz has no Speex mode, so construction asserts and the encoder stays uninitialized.
    OggSpeexEncoder encoder(SoundDataInfo(SoundDataInfo::NONE, 1, 44100, 2, -1), 6);
    expectAssertion("false && \"Unsupported bit rate.\"");
    EXPECT_FALSE(encoder.isInitialized());
    EXPECT_TRUE(Sound::encode(&encoder, tone(44100, 5000, 440))->data.empty());
}

TEST_F(OggSpeexEncoderTest, NoChannelsOrNoWholeSampleMakesAnEncoderThatWritesNothing) {
    struct Case {
        int channels;
        int sampleSize;
        const char* assertion;
    };
    // Channel counts 0 and 3 and sample sizes 0 and 4 each hit their own assertion.
    for (const Case c : {Case{0, 2, "false && \"Unsupported channel count.\""},
                         Case{3, 2, "false && \"Unsupported channel count.\""},
                         Case{1, 0, "false && \"Unsupported sample size.\""},
                         Case{1, 4, "false && \"Unsupported sample size.\""}}) {
        const SoundDataInfo info(SoundDataInfo::NONE, c.channels, 8000, c.sampleSize, -1);
        OggSpeexEncoder encoder(info, 6);
        expectAssertion(c.assertion);
        EXPECT_FALSE(encoder.isInitialized());
        SoundDataBuffer input;
        input.info = info;
        // 4000 bytes of input, enough for several frames had the encoder been set up.
        input.data.assign(4000, 1);
        EXPECT_TRUE(Sound::encode(&encoder, input)->data.empty());
    }
}

TEST_F(OggSpeexEncoderTest, BadArgumentsAssert) {
    SoundDataInfo encoded(SoundDataInfo::OGG_SPEEX, 1, 8000, 2, -1);
    // Encoded input and quality 11, just above the 0..10 range, each trip their own assertion from
    // one constructor call.
    OggSpeexEncoder wrongCodec(encoded, 11);
    expectAssertion("anInfo.getCodec() == SoundDataInfo::NONE");
    expectAssertion("0 <= aQuality && aQuality <= 10");
    OggSpeexEncoder encoder(SoundDataInfo(SoundDataInfo::NONE, 1, 8000, 2, -1), 3);
    // Writing 16000 Hz input into an 8000 Hz encoder asserts on the rate mismatch.
    encoder.write(tone(16000, 10, 440));
    expectAssertion("aBuffer.info.getSampleRate() == info.getSampleRate()");
}

struct WarningCase {
    bool vbr, abr, vad, dtx;
    int bitRate;
    const char* warning;  // null: none
};

class OggSpeexEncoderWarningTest : public OggSpeexEncoderTest,
                                   public ::testing::WithParamInterface<WarningCase> {};

TEST_P(OggSpeexEncoderWarningTest, OptionsWarnAsTheReferenceEncoderDoes) {
    const WarningCase c = GetParam();
    SpeexCFG::vbrEnabled = c.vbr;
    SpeexCFG::abrEnabled = c.abr;
    SpeexCFG::vadEnabled = c.vad;
    SpeexCFG::dtxEnabled = c.dtx;
    SpeexCFG::bitRate = c.bitRate;
    OggSpeexEncoder encoder(SoundDataInfo(SoundDataInfo::NONE, 1, 8000, 2, -1), 5);
    // Each combination logs at most one warning line.
    EXPECT_EQ(countLogLines("Warning:"), c.warning ? 1 : 0);
    if (c.warning) {
        EXPECT_EQ(countLogLines(c.warning), 1);
    }
    // Every combination still encodes a decodable stream.
    EXPECT_EQ(packetsOf(Sound::encode(&encoder, tone(8000, 1600, 440))->data).size(), 12u);
}

// A bit rate warns only together with VBR. DTX warns unless VAD or ABR is on, and VAD warns when
// VBR or ABR is also on.
INSTANTIATE_TEST_SUITE_P(
    Options, OggSpeexEncoderWarningTest,
    ::testing::Values(
        WarningCase{false, false, false, false, -1, nullptr},
        WarningCase{true, false, false, false, 8000, "Warning: bitrate option is overriding quality"},
        WarningCase{false, false, false, false, 8000, nullptr},
        WarningCase{false, false, false, true, -1, "Warning: dtx is useless without vad, vbr or abr"},
        WarningCase{false, false, true, true, -1, nullptr},
        WarningCase{true, false, true, false, -1, "Warning: vad is already implied by vbr or abr"},
        WarningCase{false, true, true, false, -1, "Warning: vad is already implied by vbr or abr"}));

TEST_F(OggSpeexEncoderTest, AverageBitRateAimsAtTheQualitysRateNotOneBitPerSecond) {
    OggSpeexEncoder plain(SoundDataInfo(SoundDataInfo::NONE, 1, 16000, 2, -1), 8);
    // Two seconds at quality 8 without ABR gives the size reference.
    const size_t plainSize = Sound::encode(&plain, tone(16000, 32000, 440))->data.size();
    SpeexCFG::abrEnabled = true;
    OggSpeexEncoder average(SoundDataInfo(SoundDataInfo::NONE, 1, 16000, 2, -1), 8);
    const size_t averageSize = Sound::encode(&average, tone(16000, 32000, 440))->data.size();
    // With ABR on and no bit rate set, the stream must stay above half the plain size.
    EXPECT_GT(averageSize, plainSize / 2);
}

// speexdec (Debian's speex package) is an independent decoder of our streams.
class SpeexdecTest : public OggSpeexEncoderTest, public ::testing::WithParamInterface<int> {};

TEST_P(SpeexdecTest, StandardDecoderKeepsLengthAndPitch) {
    // Both 2-byte and 1-byte input are encoded as the same wideband stream.
    const int sampleSize = GetParam();
    const int rate = 16000;
    // Two seconds plus 77 samples, which is less than one 320-sample frame.
    const int samples = rate * 2 + 77;
    OggSpeexEncoder encoder(SoundDataInfo(SoundDataInfo::NONE, 1, rate, sampleSize, -1), 8);
    const boost::shared_ptr<SoundDataBuffer> stream =
        Sound::encode(&encoder, tone(rate, samples, 500, sampleSize));
    std::filesystem::create_directories(hostPath("/tmp"));
    const std::string spx = hostPath("/tmp") + "/speech.spx";
    const std::string wav = hostPath("/tmp") + "/speech.wav";
    std::ofstream(spx, std::ios::binary)
        .write(reinterpret_cast<const char*>(stream->data.data()),
               static_cast<std::streamsize>(stream->data.size()));
    // Paths are single-quoted for the shell, and stderr is discarded.
    const std::string command = "speexdec --quiet '" + spx + "' '" + wav + "' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << "speexdec must be installed (scripts/install-deps.sh)";

    std::ifstream in(wav, std::ios::binary);
    const std::vector<unsigned char> file((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    // A WAV file needs at least its 44-byte header: offset 24 holds the sample rate, and samples
    // start at 44.
    ASSERT_GT(file.size(), 44u);
    EXPECT_EQ(int32At(file, 24), rate);
    std::vector<int16_t> pcm((file.size() - 44) / 2);
    std::memcpy(pcm.data(), file.data() + 44, pcm.size() * 2);
    // The trailing part frame is dropped; speexdec stops at the last granule
    // and drops its own decoder's look-ahead at the start.
    void* decoder = speex_decoder_init(speex_lib_get_mode(SPEEX_MODEID_WB));
    int decoderLookahead = 0;
    speex_decoder_ctl(decoder, SPEEX_GET_LOOKAHEAD, &decoderLookahead);
    speex_decoder_destroy(decoder);
    // For 32077 samples, 100 whole frames of 320 give 32000, minus both look-aheads.
    const int whole = samples / encoder.getFrameSize() * encoder.getFrameSize();
    EXPECT_EQ(static_cast<int>(pcm.size()), whole - encoder.getLookahead() - decoderLookahead);
    int crossings = 0;
    // Counts sign changes between neighbouring samples. A 500 Hz sine crosses zero twice per
    // cycle.
    for (size_t i = 1; i < pcm.size(); ++i) {
        crossings += (pcm[i - 1] < 0) != (pcm[i] < 0);
    }
    // 2 × 500 crossings per second times the decoded duration, allowing 5% either way.
    const double expected = 2.0 * 500 * pcm.size() / rate;
    EXPECT_NEAR(crossings, expected, expected * 0.05);
}

INSTANTIATE_TEST_SUITE_P(SampleSizes, SpeexdecTest, ::testing::Values(2, 1));

// A recording stopped before its first slice: no input, or less than one frame.
class ShortRecordingTest : public OggSpeexEncoderTest, public ::testing::WithParamInterface<int> {
protected:
    // Runs tool on the stream saved as a file, followed by arguments; its exit status, and what
    // it printed in output.
    int runOn(const std::vector<unsigned char>& stream, const std::string& tool, const std::string& arguments,
              std::string& output) {
        std::filesystem::create_directories(hostPath("/tmp"));
        const std::string spx = hostPath("/tmp") + "/short.spx";
        const std::string log = hostPath("/tmp") + "/tool.log";
        std::ofstream(spx, std::ios::binary)
            .write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
        // stdout and stderr both go to the log file that is read back into output.
        const int status =
            std::system((tool + " '" + spx + "' " + arguments + " >'" + log + "' 2>&1").c_str());
        std::ifstream in(log);
        output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return status;
    }
};

TEST_P(ShortRecordingTest, EndsWithOnePaddedFrameFlaggedEndOfStream) {
    const int samples = GetParam();
    OggSpeexEncoder encoder(SoundDataInfo(SoundDataInfo::NONE, 1, 8000, 2, -1), 5);
    // Even zero samples must yield a stream that ends with a padded frame.
    const std::vector<unsigned char> stream = Sound::encode(&encoder, tone(8000, samples, 440))->data;

    const std::vector<Packet> packets = packetsOf(stream);
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_TRUE(packets[2].endOfStream);
    // The final granule is the real sample count, capped at one frame minus look-ahead: 0 samples
    // give 0, and 159 give the smaller of 159 and 160 minus the look-ahead.
    EXPECT_EQ(packets[2].granule, std::min(160 - encoder.getLookahead(), samples));

    // Debian's tools read it as a complete stream.
    std::string output;
    // ogginfo must exit with status 0 and print no WARNING for the stream.
    ASSERT_EQ(runOn(stream, "ogginfo", "", output), 0) << output;
    EXPECT_EQ(output.find("WARNING"), std::string::npos) << output;
    // speexdec must decode the stream without an error status.
    EXPECT_EQ(runOn(stream, "speexdec --quiet", "'" + hostPath("/tmp") + "/short.wav'", output), 0) << output;
}

// Lengths range from no samples to one short of a 160-sample narrowband frame.
INSTANTIATE_TEST_SUITE_P(Lengths, ShortRecordingTest, ::testing::Values(0, 1, 100, 159));

}  // namespace
