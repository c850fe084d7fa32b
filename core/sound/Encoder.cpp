// SPDX-License-Identifier: Apache-2.0
#include "sound/Encoder.h"

namespace Sound {

// Closing before reading makes the encoder finish its stream; -1 takes every byte.
boost::shared_ptr<SoundDataBuffer> encode(Encoder* encoder, const SoundDataBuffer& buffer) {
    encoder->write(buffer);
    encoder->closeWrite();
    return encoder->read(-1);
}

}  // namespace Sound
