// SPDX-License-Identifier: Apache-2.0
// Ogg Vorbis files through OggVorbisDecoder. A decoded file yields whole
// 16-bit samples; a refused one leaves nothing behind in the output.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "sound/OggVorbisDecoder.h"

// libvorbisfile 1.3.7 loses 8 bytes it allocated itself when ov_open_callbacks
// fails on some damaged streams (corpus/VorbisDecoder/vorbisfile-leaks-on-
// failed-open.ogg; a bare program calling only ov_open_callbacks on it leaks
// the same), and the caller never gets the pointer. So leaks allocated through
// vorbisfile are not reported here; the decoder's own ov_clear is checked by
// the sound tests under AddressSanitizer, whose inputs do not reach that path.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libvorbisfile.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::bootPlatform();
    Sound::SoundDataBuffer input;
    input.data.assign(data, data + size);
    Sound::SoundDataBuffer output;
    Sound::OggVorbisDecoder decoder(output, input);
    if (decoder.decode()) {
        fuzz::check(output.data.size() % 2 == 0, "decoded PCM holds whole 16-bit samples");
    } else {
        fuzz::check(output.data.empty(), "a refused file leaves the output empty");
    }
    return 0;
}
