// SPDX-License-Identifier: Apache-2.0
#include "render/api/gles1/GraphicsDeviceImpl.h"

#include <GLES/gl.h>
#include <KD/kd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "math/Color.h"
#include "math/Matrix.h"
#include "render/api/UniformConstants.h"
#include "render/api/VertexDeclaration.h"
#include "render/api/gles1/IndexBufferImpl.h"
#include "render/api/gles1/ProgramImpl.h"
#include "render/api/gles1/Texture2DImpl.h"
#include "render/api/gles1/VertexBufferImpl.h"
#include "util/Logger.h"

namespace Render {
namespace API {
namespace GLES1 {

namespace {

// These tables are indexed directly by the API enumeration values, so their order must follow
// Types.h. For example, BLEND_ONE (8) selects GL_ONE and CMP_LESS (4) selects GL_LESS. Every index
// is checked with inTable before it is read.
const GLenum BLEND_FACTOR[] = {GL_SRC_COLOR,
                               GL_DST_COLOR,
                               GL_SRC_ALPHA,
                               GL_DST_ALPHA,
                               GL_ONE_MINUS_SRC_COLOR,
                               GL_ONE_MINUS_DST_COLOR,
                               GL_ONE_MINUS_SRC_ALPHA,
                               GL_ONE_MINUS_DST_ALPHA,
                               GL_ONE,
                               GL_ZERO};
const GLenum CMP[] = {GL_ALWAYS, GL_EQUAL, GL_GREATER, GL_GEQUAL, GL_LESS, GL_LEQUAL, GL_NEVER, GL_NOTEQUAL};
const GLenum PRIMITIVE[] = {GL_TRIANGLES,  GL_TRIANGLE_FAN, GL_TRIANGLE_STRIP, GL_LINES,
                            GL_LINE_STRIP, GL_LINE_LOOP,    GL_POINTS};
// TYPE_COUNT and TYPE_TYPE are indexed together by ElementType. TYPE_SHORT3 (5) gives 3 components
// of GL_SHORT, and TYPE_UBYTE4 (7) gives 4 of GL_UNSIGNED_BYTE. Only TYPE_COUNT is bounds-checked,
// so both tables must keep the same length.
const GLint TYPE_COUNT[] = {1, 2, 3, 4, 2, 3, 4, 4};
const GLenum TYPE_TYPE[] = {GL_FLOAT, GL_FLOAT, GL_FLOAT, GL_FLOAT,
                            GL_SHORT, GL_SHORT, GL_SHORT, GL_UNSIGNED_BYTE};

// N is the array length deduced from the table. For PRIMITIVE, N is 7, so indexes 0 to 6 pass and
// 7 or -1 fail.
template <typename T, size_t N>
bool inTable(const T (&)[N], int index) {
    return index >= 0 && static_cast<size_t>(index) < N;
}

// Process-wide, like the programs an application declares at start.
int creatorsCount = 0;
// Parallel arrays: creatorNames[i] is the name of creators[i] for every i below creatorsCount.
// Slots at or beyond the count are empty.
std::string creatorNames[GraphicsDeviceImpl::kMaxPrograms];
GraphicsDeviceImpl::ProgramCreator creators[GraphicsDeviceImpl::kMaxPrograms];

// The pointer test lets callers who pass the UniformConstants pointer itself skip the string
// compare. A null name matches none of the constants.
bool isNamed(const char* name, const char* constant) {
    return name == constant || (name != nullptr && std::strcmp(name, constant) == 0);
}

// A base of null stands for the start of the bound buffer: the result is
// then an offset in it, which plain pointer arithmetic may not produce.
const GLvoid* offsetPointer(const char* base, long offset) {
    // With a null base and offset 12, the result is the pointer value 12, which GL reads as byte
    // 12 of the bound buffer. With client memory, the result is base plus 12.
    return reinterpret_cast<const GLvoid*>(reinterpret_cast<uintptr_t>(base) + offset);
}

const char* glString(GLenum name) {
    // glGetString can return null, for example without a current context. Substituting "" keeps
    // the %s log arguments valid.
    const GLubyte* text = glGetString(name);
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

}  // namespace

GraphicsDeviceImpl::GraphicsDeviceImpl()
    : vertexPointer(nullptr),
      indexPointer(nullptr),
      declaration(nullptr),
      positionArrayEnabled(false),
      colorArrayEnabled(false),
      texCoordArrayEnabled(false) {
    Logger::log(Logger::Info, "GLES1");
    Logger::log(Logger::Info, "GL Renderer: %s", glString(GL_RENDERER));
    Logger::log(Logger::Info, "GL Vendor: %s", glString(GL_VENDOR));
    Logger::log(Logger::Info, "GL Version: %s", glString(GL_VERSION));
    // These calls go through this class's overrides, so the GL state and the stored blocks agree
    // from construction on.
    setBlendState(BlendState());
    setDepthStencilState(DepthStencilState());
    setRasterizerState(RasterizerState());
    setViewport(Viewport());
    setScissorRect(ScissorRect());
}

void GraphicsDeviceImpl::declareProgram(const char* name, ProgramCreator creator) {
    // A repeated name keeps the creator declared first.
    for (int i = 0; i < creatorsCount; ++i) {
        if (creatorNames[i] == name) {
            kdHandleAssertion("program declared twice", __FILE__, __LINE__);
            return;
        }
    }
    // Once kMaxPrograms creators are registered, further ones are dropped after the assertion.
    if (creatorsCount >= kMaxPrograms) {
        kdHandleAssertion("too many programs", __FILE__, __LINE__);
        return;
    }
    creatorNames[creatorsCount] = name;
    creators[creatorsCount] = creator;
    ++creatorsCount;
}

void GraphicsDeviceImpl::resetPrograms() {
    // Clearing the slots releases the copied names.
    for (int i = 0; i < creatorsCount; ++i) {
        creatorNames[i].clear();
        creators[i] = nullptr;
    }
    creatorsCount = 0;
}

void GraphicsDeviceImpl::release() {
    // Only raises an assertion; no GL object is freed.
    kdHandleAssertion("GraphicsDeviceImpl::release is not supported", __FILE__, __LINE__);
}

boost::shared_ptr<VertexBuffer> GraphicsDeviceImpl::createVertexBuffer(unsigned size, const void* data) {
    boost::shared_ptr<VertexBuffer> buffer(new VertexBufferImpl(size, data));
    return buffer;
}

boost::shared_ptr<IndexBuffer> GraphicsDeviceImpl::createIndexBuffer(unsigned count,
                                                                     const unsigned short* data) {
    boost::shared_ptr<IndexBuffer> buffer(new IndexBufferImpl(count, data));
    return buffer;
}

boost::shared_ptr<Texture2D> GraphicsDeviceImpl::createTexture2D(unsigned width, unsigned height,
                                                                 TextureFormat format, TextureFilter filter,
                                                                 TextureWrap wrapS, TextureWrap wrapT,
                                                                 const void* data) {
    // Debug builds assert. Every build returns an empty pointer for a format outside the
    // enumeration.
    KD_ASSERT(format >= FORMAT_RGB && format <= FORMAT_PALETTE8_RGB8);
    if (format < FORMAT_RGB || format > FORMAT_PALETTE8_RGB8) {
        return boost::shared_ptr<Texture2D>();
    }
    boost::shared_ptr<Texture2D> created(
        new Texture2DImpl(width, height, format, filter, wrapS, wrapT, data));
    return created;
}

// The lookup is linear and stops at the first match; declareProgram keeps names unique. The
// creator is called again on every request. An unknown name yields an empty pointer after the
// assertion.
boost::shared_ptr<Program> GraphicsDeviceImpl::createProgram(const std::string& first, const std::string&) {
    for (int i = 0; i < creatorsCount; ++i) {
        if (creatorNames[i] == first) {
            return creators[i]();
        }
    }
    kdHandleAssertion("unknown program", __FILE__, __LINE__);
    return boost::shared_ptr<Program>();
}

void GraphicsDeviceImpl::clearTarget(const Math::Color& color) {
    // Colour channels are on a 0 to 255 scale and are divided into GL's 0 to 1 range; for example,
    // 128 becomes about 0.502.
    glClearColor(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

void GraphicsDeviceImpl::clearDepth() {
    glClear(GL_DEPTH_BUFFER_BIT);
}

void GraphicsDeviceImpl::setVertexBuffer(boost::shared_ptr<VertexBuffer> buffer) {
    // A buffer source and a client pointer exclude each other: setting one clears the other. A
    // null buffer binds 0.
    vertexBuffer = buffer;
    vertexPointer = nullptr;
    glBindBuffer(GL_ARRAY_BUFFER, buffer ? static_cast<VertexBufferImpl*>(buffer.get())->getName() : 0);
}

void GraphicsDeviceImpl::setVertexBufferUP(const void* vertices, unsigned) {
    // The size is not used. GL reads as many vertices as the draw call and the declaration
    // require.
    vertexBuffer.reset();
    vertexPointer = static_cast<const char*>(vertices);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void GraphicsDeviceImpl::setIndexBuffer(boost::shared_ptr<IndexBuffer> buffer) {
    indexBuffer = buffer;
    indexPointer = nullptr;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER,
                 buffer ? static_cast<IndexBufferImpl*>(buffer.get())->getName() : 0);
}

void GraphicsDeviceImpl::setIndexBufferUP(const unsigned short* indices, unsigned) {
    // Same exclusion as for vertices: a client index pointer replaces any index buffer.
    indexBuffer.reset();
    indexPointer = indices;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void GraphicsDeviceImpl::setVertexDeclaration(const VertexDeclaration& newDeclaration) {
    // Only the address is kept, so the declaration must stay alive through every draw that uses
    // it.
    declaration = &newDeclaration;
}

void GraphicsDeviceImpl::setTexture(int unit, boost::shared_ptr<Texture2D> newTexture) {
    KD_ASSERT(unit == 0);
    if (unit != 0) {
        return;
    }
    texture = newTexture;
    if (texture) {
        glEnable(GL_TEXTURE_2D);
        // The texture is bound again at each draw in assignPointers.
        glBindTexture(GL_TEXTURE_2D, static_cast<Texture2DImpl*>(texture.get())->getName());
    } else {
        glBindTexture(GL_TEXTURE_2D, 0);
        glDisable(GL_TEXTURE_2D);
    }
}

void GraphicsDeviceImpl::setProgram(boost::shared_ptr<Program> newProgram) {
    // The program is kept so that setConstant can forward unknown names to it. apply() runs once
    // here, not at each draw.
    program = newProgram;
    if (program) {
        program->apply();
    }
}

void GraphicsDeviceImpl::setConstant(const char* name, float value) {
    // Single-float constants have no fallback to the program; an unknown name only asserts.
    if (isNamed(name, UniformConstants::UNIFORM_LINE_SIZE)) {
        glLineWidth(value);
    } else if (isNamed(name, UniformConstants::UNIFORM_POINT_SIZE)) {
        glPointSize(value);
    } else if (isNamed(name, UniformConstants::UNIFORM_TEXTURE_SCALE)) {
        // Loads a uniform scale on all three axes as the texture matrix; a value of 0.5 halves the
        // texture coordinates. GL_TEXTURE stays the current matrix mode afterwards.
        Matrix scale = Matrix::IDENTITY;
        scale.scale(Vertex<3, float>(value, value, value));
        glMatrixMode(GL_TEXTURE);
        glLoadMatrixf(scale.m);
    } else {
        kdHandleAssertion("unknown constant", __FILE__, __LINE__);
    }
}

void GraphicsDeviceImpl::setConstant(const char* name, const float* values, unsigned count) {
    if (isNamed(name, UniformConstants::UNIFORM_COLOR)) {
        // Colour needs exactly 4 floats. A wrong count is skipped after the assertion.
        KD_ASSERT(count == 4);
        if (count == 4) {
            glColor4f(values[0], values[1], values[2], values[3]);
        }
    } else if (isNamed(name, UniformConstants::UNIFORM_MATRIX_WVP)) {
        KD_ASSERT(count == 16);
        if (count == 16) {
            // The whole world-view-projection product goes into the projection matrix; the
            // modelview matrix is left as it is.
            glMatrixMode(GL_PROJECTION);
            glLoadMatrixf(values);
        }
    } else if (program) {
        program->setConstant(name, values, count);
    } else {
        kdHandleAssertion("no program for constant", __FILE__, __LINE__);
    }
}

void GraphicsDeviceImpl::drawIndexedPrimitives(PrimitiveType type, int start, int count) {
    KD_ASSERT(inTable(PRIMITIVE, type));
    // The checks run in order: primitive type, then vertex arrays, then index source. Any failure
    // skips the draw without drawing.
    const char* indexBase = nullptr;
    if (!inTable(PRIMITIVE, type) || !assignPointers() || !bindIndexSource(indexBase)) {
        return;
    }
    // start counts indices and is converted to bytes: start 6 becomes offset 12, measured from the
    // index buffer or from the client pointer.
    glDrawElements(PRIMITIVE[type], count, GL_UNSIGNED_SHORT,
                   offsetPointer(indexBase, start * static_cast<long>(sizeof(unsigned short))));
    // Errors are only logged and asserted; the caller receives no result.
    bool failed = checkError();
    KD_ASSERT(!failed);
}

void GraphicsDeviceImpl::drawPrimitives(PrimitiveType type, int start, int count) {
    KD_ASSERT(inTable(PRIMITIVE, type));
    if (!inTable(PRIMITIVE, type) || !assignPointers()) {
        return;
    }
    // Here start is a vertex number and goes to GL unchanged.
    glDrawArrays(PRIMITIVE[type], start, count);
    bool failed = checkError();
    KD_ASSERT(!failed);
}

void GraphicsDeviceImpl::setBlendState(const BlendState& state) {
    KD_ASSERT(inTable(BLEND_FACTOR, state.source) && inTable(BLEND_FACTOR, state.destination));
    // An invalid factor leaves both GL and the stored block unchanged.
    if (!inTable(BLEND_FACTOR, state.source) || !inTable(BLEND_FACTOR, state.destination)) {
        return;
    }
    // The block is stored before GL is touched, so getBlendState reports the block just applied.
    GraphicsDevice::setBlendState(state);
    if (state.enabled) {
        glEnable(GL_BLEND);
    } else {
        glDisable(GL_BLEND);
    }
    glBlendFunc(BLEND_FACTOR[state.source], BLEND_FACTOR[state.destination]);
}

void GraphicsDeviceImpl::setDepthStencilState(const DepthStencilState& state) {
    KD_ASSERT(inTable(CMP, state.compare));
    if (!inTable(CMP, state.compare)) {
        return;
    }
    GraphicsDevice::setDepthStencilState(state);
    if (state.depthTest) {
        glEnable(GL_DEPTH_TEST);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    // The depth mask and compare function are set even when the depth test is off, so they apply
    // as soon as the test is enabled.
    glDepthMask(state.depthWrite ? GL_TRUE : GL_FALSE);
    glDepthFunc(CMP[state.compare]);
}

void GraphicsDeviceImpl::setRasterizerState(const RasterizerState& state) {
    GraphicsDevice::setRasterizerState(state);
    // CULL_NONE, and any value other than CULL_BACK or CULL_FRONT, disables culling.
    if (state.cullMode == CULL_BACK || state.cullMode == CULL_FRONT) {
        glEnable(GL_CULL_FACE);
        glCullFace(state.cullMode == CULL_BACK ? GL_BACK : GL_FRONT);
    } else {
        glDisable(GL_CULL_FACE);
    }
    if (state.scissorTest) {
        glEnable(GL_SCISSOR_TEST);
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
    if (state.lineSmooth) {
        glEnable(GL_LINE_SMOOTH);
    } else {
        glDisable(GL_LINE_SMOOTH);
    }
}

void GraphicsDeviceImpl::setViewport(const Viewport& newViewport) {
    GraphicsDevice::setViewport(newViewport);
    glViewport(newViewport.x, newViewport.y, newViewport.width, newViewport.height);
}

void GraphicsDeviceImpl::setScissorRect(const ScissorRect& rect) {
    GraphicsDevice::setScissorRect(rect);
    glScissor(rect.x, rect.y, rect.width, rect.height);
}

bool GraphicsDeviceImpl::checkError() {
    // Reads one error flag per call; only that flag is logged.
    GLenum error = glGetError();
    if (error == GL_NO_ERROR) {
        return false;
    }
    Logger::log(Logger::Error, "glGetError(): %x", error);
    return true;
}

bool GraphicsDeviceImpl::assignPointers() {
    // A bound buffer whose name is 0 counts as a source only when a client pointer is set instead.
    GLuint bufferName = vertexBuffer ? static_cast<VertexBufferImpl*>(vertexBuffer.get())->getName() : 0;
    // Offsets from a null base would make GL read near address 0.
    const bool hasSource = bufferName != 0 || vertexPointer != nullptr;
    KD_ASSERT(declaration != nullptr && hasSource);
    if (declaration == nullptr || !hasSource) {
        return false;
    }
    // Rebinding at draw time undoes any bind that creating or updating another buffer did between
    // set and draw.
    glBindBuffer(GL_ARRAY_BUFFER, bufferName);
    if (texture) {
        // Only the binding is restored here; setTexture already enabled texturing.
        glBindTexture(GL_TEXTURE_2D, static_cast<Texture2DImpl*>(texture.get())->getName());
    }
    bool usePosition = false;
    bool useColor = false;
    bool useTexCoord = false;
    // Each element enables its array and points it with the shared stride. For example, with
    // stride 20, a TYPE_FLOAT3 position at 0 and a TYPE_FLOAT2 texcoord at 12 give position
    // pointer 0 and texcoord pointer 12.
    for (const VertexDeclaration::Element& element : declaration->elements) {
        KD_ASSERT(inTable(TYPE_COUNT, element.type));
        if (!inTable(TYPE_COUNT, element.type)) {
            return false;
        }
        const GLint size = TYPE_COUNT[element.type];
        const GLenum type = TYPE_TYPE[element.type];
        // With a buffer bound, vertexPointer is null, so the offset is relative to the buffer.
        const GLvoid* pointer = offsetPointer(vertexPointer, element.offset);
        if (element.usage == VertexDeclaration::USAGE_POSITION) {
            usePosition = true;
            enableArray(GL_VERTEX_ARRAY, positionArrayEnabled, true);
            glVertexPointer(size, type, declaration->stride, pointer);
        } else if (element.usage == VertexDeclaration::USAGE_COLOR) {
            useColor = true;
            enableArray(GL_COLOR_ARRAY, colorArrayEnabled, true);
            glColorPointer(size, type, declaration->stride, pointer);
        } else if (element.usage == VertexDeclaration::USAGE_TEXCOORD) {
            useTexCoord = true;
            enableArray(GL_TEXTURE_COORD_ARRAY, texCoordArrayEnabled, true);
            glTexCoordPointer(size, type, declaration->stride, pointer);
        } else {
            // Arrays already enabled in this pass stay enabled until a later successful call
            // disables them.
            kdHandleAssertion("unknown vertex usage", __FILE__, __LINE__);
            return false;
        }
    }
    // Arrays the declaration does not name are disabled, so GL cannot read stale pointers left by
    // a previous declaration.
    enableArray(GL_VERTEX_ARRAY, positionArrayEnabled, usePosition);
    enableArray(GL_COLOR_ARRAY, colorArrayEnabled, useColor);
    enableArray(GL_TEXTURE_COORD_ARRAY, texCoordArrayEnabled, useTexCoord);
    return true;
}

void GraphicsDeviceImpl::enableArray(unsigned array, bool& enabled, bool enable) {
    // The flags mirror the GL client state so repeated draws skip redundant calls. They stay
    // correct only while no other code changes these client states.
    if (enabled == enable) {
        return;
    }
    if (enable) {
        glEnableClientState(array);
    } else {
        glDisableClientState(array);
    }
    enabled = enable;
}

bool GraphicsDeviceImpl::bindIndexSource(const char*& base) {
    GLuint bufferName = indexBuffer ? static_cast<IndexBufferImpl*>(indexBuffer.get())->getName() : 0;
    // As for vertices, either a named index buffer or a client pointer must be present.
    const bool hasSource = bufferName != 0 || indexPointer != nullptr;
    KD_ASSERT(hasSource);
    if (!hasSource) {
        return false;
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, bufferName);
    // The base is null when a buffer is bound, which turns index offsets into buffer-relative
    // positions.
    base = reinterpret_cast<const char*>(indexPointer);
    return true;
}

}  // namespace GLES1
}  // namespace API
}  // namespace Render
