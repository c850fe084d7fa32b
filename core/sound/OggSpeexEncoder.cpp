// SPDX-License-Identifier: Apache-2.0
#include "sound/OggSpeexEncoder.h"

#include <KD/kd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sound/SpeexCFG.h"
#include "util/Logger.h"

namespace Sound {

namespace {

// Upper bound passed to speex_bits_write; one packet never yields more bytes than this.
constexpr int kMaxPacketBytes = 2000;

// Low byte first: 2 becomes the bytes 02 00 00 00.
void appendLittleEndian32(std::vector<unsigned char>& out, unsigned int value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
    }
}

// A length prefix in bytes, then the text itself, without a terminator.
void appendText(std::vector<unsigned char>& out, const std::string& text) {
    appendLittleEndian32(out, static_cast<unsigned int>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

// Layout is a vendor string, a count of comment entries, then the entries. The count 2 must match
// the two appendText calls after it.
std::vector<unsigned char> commentPacket() {
    const char* version = "";
    speex_lib_ctl(SPEEX_LIB_GET_VERSION_STRING, &version);
    std::vector<unsigned char> packet;
    appendText(packet, std::string("Encoded with Speex ") + version);
    appendLittleEndian32(packet, 2);
    appendText(packet, "author=VoxiumKit");
    appendText(packet, "title=Speech Record");
    return packet;
}

}  // namespace

OggSpeexEncoder::OggSpeexEncoder(const SoundDataInfo& anInfo, int aQuality, unsigned int pageFillBytes)
    : info(anInfo), quality(aQuality), pageFillBytes(pageFillBytes) {
    KD_ASSERT(anInfo.getCodec() == SoundDataInfo::NONE);
    KD_ASSERT(0 <= aQuality && aQuality <= 10);
    // The libogg and Speex structures are zeroed so they hold defined contents even when init
    // fails part way.
    std::memset(&stream, 0, sizeof(stream));
    std::memset(&header, 0, sizeof(header));
    std::memset(&bits, 0, sizeof(bits));
    // Headers are written only on success, so a failed encoder's output stays empty and read()
    // returns empty buffers.
    initialized = init();
    if (initialized) {
        writeHeader();
    }
}

// Only a successful init owns all three resources. init clears the stream itself when it fails
// after opening it.
OggSpeexEncoder::~OggSpeexEncoder() {
    if (initialized) {
        speex_bits_destroy(&bits);
        speex_encoder_destroy(state);
        ogg_stream_clear(&stream);
    }
}

bool OggSpeexEncoder::init() {
    // Without whole samples of one or two channels no frame could ever fill.
    if (info.getChannelCount() != 1 && info.getChannelCount() != 2) {
        KD_ASSERT(false && "Unsupported channel count.");
        return false;
    }
    if (info.getSampleSize() != 1 && info.getSampleSize() != 2) {
        KD_ASSERT(false && "Unsupported sample size.");
        return false;
    }
    // The sample rate picks the Speex mode: 8000 narrowband, 16000 wideband, 32000 ultra-wideband.
    // Any other rate fails before anything is allocated.
    const SpeexMode* mode = nullptr;
    switch (info.getSampleRate()) {
        case 8000:
            mode = speex_lib_get_mode(SPEEX_MODEID_NB);
            break;
        case 16000:
            mode = speex_lib_get_mode(SPEEX_MODEID_WB);
            break;
        case 32000:
            mode = speex_lib_get_mode(SPEEX_MODEID_UWB);
            break;
        default:
            KD_ASSERT(false && "Unsupported bit rate.");
            return false;
    }
    // ogg_stream_init takes the stream's serial number, and seeding with the time makes it vary
    // between runs.
    std::srand(static_cast<unsigned int>(kdTime(nullptr)));
    if (ogg_stream_init(&stream, std::rand()) != 0) {
        KD_ASSERT(false && "Failed to initialize OGG stream.");
        return false;
    }
    // The header is set up for one channel; nb_channels is overwritten with the real count just
    // below.
    speex_init_header(&header, info.getSampleRate(), 1, mode);
    // A header announcing -1 frames per packet would make decoders read no
    // frame at all; such packets hold one frame each.
    framesPerPacket = SpeexCFG::numFramesPerPacket;
    header.nb_channels = info.getChannelCount();
    header.vbr = SpeexCFG::vbrEnabled;
    header.frames_per_packet = std::max(1, framesPerPacket);
    Logger::log(Logger::Info, "Encoding %d Hz audio using %s mode\n", info.getSampleRate(), mode->modeName);

    state = speex_encoder_init(mode);
    // initialized will be false, so the destructor will not clear the stream opened above; it is
    // cleared here instead.
    if (state == nullptr) {
        ogg_stream_clear(&stream);
        return false;
    }
    // The frame size is in samples per channel; getFrameBytes multiplies it by channel count and
    // sample size. The lookahead is read after configuration and later shifts every granule
    // position back.
    speex_encoder_ctl(state, SPEEX_GET_FRAME_SIZE, &frameSize);
    configureEncoder();
    speex_encoder_ctl(state, SPEEX_GET_LOOKAHEAD, &lookahead);
    speex_bits_init(&bits);
    return true;
}

void OggSpeexEncoder::configureEncoder() {
    spx_int32_t complexity = SpeexCFG::complexity;
    spx_int32_t rate = info.getSampleRate();
    speex_encoder_ctl(state, SPEEX_SET_COMPLEXITY, &complexity);
    speex_encoder_ctl(state, SPEEX_SET_SAMPLING_RATE, &rate);

    // A non-negative SpeexCFG::quality overrides the constructor's. For example, CFG -1 with
    // constructor 8 gives 8, and CFG 4 gives 4.
    const int effectiveQuality = SpeexCFG::quality >= 0 ? SpeexCFG::quality : quality;
    if (effectiveQuality >= 0) {
        // VBR takes a float quality and an optional maximum bit rate; constant bit rate takes an
        // integer quality.
        if (SpeexCFG::vbrEnabled) {
            if (SpeexCFG::vbrMax > 0) {
                spx_int32_t vbrMax = SpeexCFG::vbrMax;
                speex_encoder_ctl(state, SPEEX_SET_VBR_MAX_BITRATE, &vbrMax);
            }
            float vbrQuality = static_cast<float>(effectiveQuality);
            speex_encoder_ctl(state, SPEEX_SET_VBR_QUALITY, &vbrQuality);
        } else {
            spx_int32_t value = effectiveQuality;
            speex_encoder_ctl(state, SPEEX_SET_QUALITY, &value);
        }
    }
    if (SpeexCFG::bitRate >= 0) {
        if (effectiveQuality >= 0 && SpeexCFG::vbrEnabled) {
            Logger::log(Logger::Info, "Warning: bitrate option is overriding quality\n");
        }
        spx_int32_t bitRate = SpeexCFG::bitRate;
        // Set after the quality, so a configured bit rate replaces the one the quality chose.
        speex_encoder_ctl(state, SPEEX_SET_BITRATE, &bitRate);
    }
    spx_int32_t on = 1;
    // VAD is requested only without VBR, which already implies it, as the warning below says.
    if (SpeexCFG::vbrEnabled) {
        speex_encoder_ctl(state, SPEEX_SET_VBR, &on);
    } else if (SpeexCFG::vadEnabled) {
        speex_encoder_ctl(state, SPEEX_SET_VAD, &on);
    }
    if (SpeexCFG::dtxEnabled) {
        speex_encoder_ctl(state, SPEEX_SET_DTX, &on);
    }
    if (SpeexCFG::dtxEnabled && !(SpeexCFG::vadEnabled || SpeexCFG::vbrEnabled || SpeexCFG::abrEnabled)) {
        Logger::log(Logger::Info, "Warning: dtx is useless without vad, vbr or abr\n");
    } else if ((SpeexCFG::vbrEnabled || SpeexCFG::abrEnabled) && SpeexCFG::vadEnabled) {
        Logger::log(Logger::Info, "Warning: vad is already implied by vbr or abr\n");
    }
    if (SpeexCFG::abrEnabled) {
        // The ABR request takes the average bit rate to aim at; 1 bit/s would
        // starve every frame, so aim at the bit rate set, else at what the
        // settings above give.
        spx_int32_t target = SpeexCFG::bitRate;
        if (target <= 0) {
            speex_encoder_ctl(state, SPEEX_GET_BITRATE, &target);
        }
        speex_encoder_ctl(state, SPEEX_SET_ABR, &target);
    }
    // Set explicitly either way, so disabling the filter does not depend on the encoder's default.
    spx_int32_t highPass = SpeexCFG::highPassEnabled ? 1 : 0;
    speex_encoder_ctl(state, SPEEX_SET_HIGHPASS, &highPass);
}

void OggSpeexEncoder::writeHeader() {
    int size = 0;
    // libogg copies packet data on packetin, so the Speex header buffer can be freed straight
    // after.
    char* bytes = speex_header_to_packet(&header, &size);
    ogg_packet packet;
    std::memset(&packet, 0, sizeof(packet));
    packet.packet = reinterpret_cast<unsigned char*>(bytes);
    packet.bytes = size;
    packet.b_o_s = 1;
    packet.packetno = packetCount++;
    ogg_stream_packetin(&stream, &packet);
    speex_header_free(bytes);
    ogg_page page;
    // Flushing after each header packet gives each its own page, ahead of any audio. The ID header
    // is packet 0 with b_o_s, and the comment packet is packet 1.
    while (ogg_stream_flush(&stream, &page) != 0) {
        appendPage(page);
    }

    std::vector<unsigned char> comments = commentPacket();
    packet.packet = comments.data();
    packet.bytes = static_cast<long>(comments.size());
    packet.b_o_s = 0;
    packet.packetno = packetCount++;
    ogg_stream_packetin(&stream, &packet);
    while (ogg_stream_flush(&stream, &page) != 0) {
        appendPage(page);
    }
}

void OggSpeexEncoder::write(const SoundDataBuffer& aBuffer) {
    KD_ASSERT(aBuffer.info.getSampleRate() == info.getSampleRate());
    KD_ASSERT(aBuffer.info.getChannelCount() == info.getChannelCount());
    KD_ASSERT(aBuffer.info.getSampleSize() == info.getSampleSize());
    if (!initialized || closed) {
        return;
    }
    // Input accumulates until whole frames are available, and the remainder waits for the next
    // write. Example: mono 16-bit narrowband has 160-sample frames, so frameBytes is 320. Writing
    // 1000 bytes encodes 3 frames (960 bytes) and keeps 40.
    pendingInput.insert(pendingInput.end(), aBuffer.data.begin(), aBuffer.data.end());
    const size_t frameBytes = getFrameBytes();
    size_t consumed = 0;
    while (pendingInput.size() - consumed >= frameBytes) {
        encodeFrame(pendingInput.data() + consumed);
        consumed += frameBytes;
        // A packet is emitted every framesPerPacket frames, or after each frame when
        // framesPerPacket is 0 or negative. With 2, packets follow frames 2, 4, 6 and so on.
        if (framesPerPacket <= 0 || frameCount % framesPerPacket == 0) {
            emitPacket();
        }
    }
    // Consumed bytes are erased once after the loop rather than per frame.
    pendingInput.erase(pendingInput.begin(), pendingInput.begin() + consumed);
}

void OggSpeexEncoder::encodeFrame(const unsigned char* bytes) {
    const int channels = info.getChannelCount();
    std::vector<spx_int16_t> samples(static_cast<size_t>(frameSize) * channels);
    for (size_t i = 0; i < samples.size(); ++i) {
        if (info.getSampleSize() == 2) {
            const unsigned char* sample = bytes + 2 * i;
            // 16-bit samples are assembled from their two bytes.
            samples[i] = static_cast<spx_int16_t>(littleEndian ? sample[0] | sample[1] << 8
                                                               : sample[1] | sample[0] << 8);
        } else {
            // 8-bit samples are read as signed and scaled to 16 bits: 127 becomes 32512 and -128
            // becomes -32768.
            samples[i] = static_cast<spx_int16_t>(static_cast<signed char>(bytes[i]) * 256);
        }
    }
    if (channels == 2) {
        // The stereo information goes into bits first, and the samples are mixed down in place.
        // speex_encode_int then encodes one mono frame from the first frameSize values.
        speex_encode_stereo_int(samples.data(), frameSize, &bits);
    }
    speex_encode_int(state, samples.data(), &bits);
    ++frameCount;
    // Counted per channel, as Ogg Speex granule positions are.
    totalSamples += frameSize;
}

// For example, 160 × 2 channels × 2 bytes gives 640 bytes.
size_t OggSpeexEncoder::getFrameBytes() const {
    return static_cast<size_t>(frameSize) * info.getChannelCount() * info.getSampleSize();
}

void OggSpeexEncoder::encodePaddedFrame() {
    // Whole pending samples per channel. Example: mono 16-bit with 100 bytes pending gives 50
    // samples. The frame is padded to 320 bytes, and totalSamples goes up by 160 and then down by
    // 110, to 50.
    const long long samples =
        static_cast<long long>(pendingInput.size() / (info.getChannelCount() * info.getSampleSize()));
    // Zero bytes are silence in both sample sizes.
    pendingInput.resize(getFrameBytes(), 0);
    encodeFrame(pendingInput.data());
    pendingInput.clear();
    // The granule counts only what was recorded, so decoders trim the padding.
    totalSamples -= frameSize - samples;
}

void OggSpeexEncoder::emitPacket() {
    // The previous packet is submitted first, flagged as not ending the stream, because a newer
    // one now follows it.
    submitHeldPacket(false);
    speex_bits_insert_terminator(&bits);
    heldPacket.resize(kMaxPacketBytes);
    // Sized to the maximum for writing, then shrunk to the bytes speex_bits_write actually wrote.
    heldPacket.resize(speex_bits_write(&bits, reinterpret_cast<char*>(heldPacket.data()), kMaxPacketBytes));
    // The bits are reset so the next packet starts empty.
    speex_bits_reset(&bits);
    // The lookahead delays output, and the cap stops padding from counting. Example: frameSize 160
    // and lookahead 40 after 3 frames give 480 - 40 = 440. A single padded frame of 50 recorded
    // samples gives min(120, 50) = 50.
    heldGranule = std::min(frameCount * frameSize - lookahead, totalSamples);
    packetHeld = true;
    // Counted now, so the held packet's number is packetCount - 1 until the next emitPacket.
    ++packetCount;
}

void OggSpeexEncoder::submitHeldPacket(bool endOfStream) {
    if (!packetHeld) {
        return;
    }
    ogg_packet packet;
    std::memset(&packet, 0, sizeof(packet));
    packet.packet = heldPacket.data();
    packet.bytes = static_cast<long>(heldPacket.size());
    packet.e_o_s = endOfStream ? 1 : 0;
    packet.granulepos = heldGranule;
    // No packet is counted between holding and submitting, so packetCount - 1 is still this
    // packet's number.
    packet.packetno = packetCount - 1;
    ogg_stream_packetin(&stream, &packet);
    heldPacket.clear();
    packetHeld = false;
    ogg_page page;
    // Pages are emitted once about pageFillBytes of data have gathered; the rest waits in the
    // stream until closeWrite flushes it.
    while (ogg_stream_pageout_fill(&stream, &page, static_cast<int>(pageFillBytes)) != 0) {
        appendPage(page);
    }
}

void OggSpeexEncoder::closeWrite() {
    if (!initialized || closed) {
        return;
    }
    // Later write() and closeWrite() calls now do nothing.
    closed = true;
    // Ogg streams end with a page flagged end-of-stream, and only a packet can carry the flag: a
    // recording shorter than one frame still gets one.
    if (frameCount == 0) {
        // With no input at all, an all-silence frame is encoded and its granule is 0.
        encodePaddedFrame();
        emitPacket();
    } else if (framesPerPacket > 0 && frameCount % framesPerPacket != 0) {
        emitPacket();
    }
    submitHeldPacket(true);
    ogg_page page;
    // The flush writes out whatever the stream still holds, the end-of-stream page included.
    while (ogg_stream_flush(&stream, &page) != 0) {
        appendPage(page);
    }
}

// Each page is its header bytes followed by its body bytes.
void OggSpeexEncoder::appendPage(const ogg_page& page) {
    output.insert(output.end(), page.header, page.header + page.header_len);
    output.insert(output.end(), page.body, page.body + page.body_len);
    bytesWritten += page.header_len + page.body_len;
}

boost::shared_ptr<SoundDataBuffer> OggSpeexEncoder::read(int maxBytes) {
    boost::shared_ptr<SoundDataBuffer> buffer(new SoundDataBuffer);
    buffer->info = SoundDataInfo(SoundDataInfo::OGG_SPEEX, info.getChannelCount(), info.getSampleRate(),
                                 info.getSampleSize(), -1);
    // A negative maxBytes takes everything, otherwise up to maxBytes. Example: 5000 bytes ready
    // and read(4096) returns 4096 and leaves 904. Before closeWrite, only completed pages are
    // available.
    const size_t count =
        maxBytes < 0 ? output.size() : std::min(output.size(), static_cast<size_t>(maxBytes));
    buffer->data.assign(output.begin(), output.begin() + count);
    // Returned bytes leave the encoder, so successive reads continue the stream.
    output.erase(output.begin(), output.begin() + count);
    return buffer;
}

}  // namespace Sound
