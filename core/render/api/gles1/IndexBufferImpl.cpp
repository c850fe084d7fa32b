// SPDX-License-Identifier: Apache-2.0
#include "render/api/gles1/IndexBufferImpl.h"

namespace Render {
namespace API {
namespace GLES1 {

// Builds a GL element array buffer of 16-bit indices and rewrites ranges of it later. The only
// state is the buffer name, and 0 marks a released buffer, which turns release() and setIndices()
// into no-ops. Each call unbinds afterwards, so no element array binding is left behind.
IndexBufferImpl::IndexBufferImpl(unsigned count, const unsigned short* indices) : name(0) {
    glGenBuffers(1, &name);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, name);
    // The byte size is count times 2: 6 indices take 12 bytes.
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, count * sizeof(unsigned short), indices, GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void IndexBufferImpl::release() {
    if (name != 0) {
        glDeleteBuffers(1, &name);
        name = 0;
    }
}

void IndexBufferImpl::setIndices(const unsigned short* indices, unsigned offset, unsigned count) {
    if (name == 0) {
        return;
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, name);
    // Offset and count are in indices, not bytes: offset 3 with count 2 writes bytes 6 to 9.
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, offset * sizeof(unsigned short), count * sizeof(unsigned short),
                    indices);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

}  // namespace GLES1
}  // namespace API
}  // namespace Render
