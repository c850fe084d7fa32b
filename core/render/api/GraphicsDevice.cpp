// SPDX-License-Identifier: Apache-2.0
#include "render/api/GraphicsDevice.h"

#include <KD/kd.h>

#include "render/api/BlendState.h"
#include "render/api/UniformConstants.h"
#include "render/api/VertexDeclaration.h"
#include "render/api/gles1/GraphicsDeviceImpl.h"

namespace Render {
namespace API {

// Blocks in the order {enabled, source, destination}. ADDITIVE adds the source, scaled by its
// alpha, onto the target. ALPHA_BLEND mixes by source alpha. OPAQUE turns blending off and equals
// a default-constructed BlendState.
const BlendState BlendState::ADDITIVE = {true, BLEND_SRC_ALPHA, BLEND_ONE};
const BlendState BlendState::ALPHA_BLEND = {true, BLEND_SRC_ALPHA, BLEND_ONE_MINUS_SRC_ALPHA};
const BlendState BlendState::OPAQUE = {false, BLEND_ONE, BLEND_ZERO};

// The GLES1 device compares each element's usage with these strings to choose the client array it
// feeds.
const char* const VertexDeclaration::USAGE_POSITION = "vPosition";
const char* const VertexDeclaration::USAGE_COLOR = "vColor";
const char* const VertexDeclaration::USAGE_TEXCOORD = "vTexCoord";

// The GLES1 device matches names first by pointer and then by content.
const char* const UniformConstants::UNIFORM_COLOR = "aColor";
const char* const UniformConstants::UNIFORM_AMBIENT = "aAmbient";
const char* const UniformConstants::UNIFORM_POINT_SIZE = "aPointSize";
const char* const UniformConstants::UNIFORM_LINE_SIZE = "aLineSize";
const char* const UniformConstants::UNIFORM_MATRIX_WVP = "aMatrixWVP";
const char* const UniformConstants::UNIFORM_TEXTURE_SCALE = "aTextureScale";

// Always returns the fixed-function GLES 1.x device.
boost::shared_ptr<GraphicsDevice> GraphicsDevice::create() {
    return boost::shared_ptr<GraphicsDevice>(new GLES1::GraphicsDeviceImpl());
}

const char* GraphicsDevice::getDeviceString(DeviceImplType type) {
    switch (type) {
        case DEVICE_GLES1:
            return "gles1";
        case DEVICE_GLES2:
            return "gles2";
        case DEVICE_D3D10:
            return "d3d10";
    }
    // Reached only for a value outside the enumeration, such as an integer cast to DeviceImplType.
    KD_ASSERT(false);
    return "";
}

}  // namespace API
}  // namespace Render
