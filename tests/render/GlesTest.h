// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <GLES/gl.h>
#include <KD/kdext.h>
#include <pal/Simulation.h>

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

#include "math/Color.h"
#include "math/Matrix.h"
#include "render/api/GraphicsDevice.h"
#include "render/api/UniformConstants.h"
#include "support/PalTest.h"

// PalTest with the real GLES 1.1 context of the platform layer: frame() runs
// a body inside a redraw, where the context is current, with a device made in
// the first frame. Every frame ends by checking that GL reports no error.
class GlesTest : public PalTest {
protected:
    // Side of the square render target in pixels; useOrtho maps one unit to one pixel over it.
    static const int kSize = 64;

    void SetUp() override {
        PalTest::SetUp();
        // Sized before the first frame, so the device is made on a context of the final size.
        pal::setContextSize(kSize, kSize);
        // The device is created inside a frame, because the GLES context is current only during a
        // redraw.
        frame([this] { device = Render::API::GraphicsDevice::create(); });
        // Log lines from setting up are dropped, so tests see only their own.
        clearLog();
    }

    void TearDown() override {
        // The device is released inside a frame, while its context is still current, before the
        // handler is cleared.
        frame([this] { device.reset(); });
        kdGFXSetRedrawHandler(&view, nullptr);
        PalTest::TearDown();
    }

    // The redraw handler is a static function with no user data, so the body and the ran flag go
    // through static pointers. kdPumpEvents runs the redraw before returning, and current is
    // cleared afterwards so a later redraw cannot call a body that no longer exists. If ran stays
    // false, no redraw happened and the test stops.
    void frame(const std::function<void()>& body) {
        current = &body;
        bool ran = false;
        ranFlag = &ran;
        kdGFXSetRedrawHandler(&view, &GlesTest::draw);
        kdGFXRequestRedraw(&view);
        kdPumpEvents();
        current = nullptr;
        ASSERT_TRUE(ran) << "no GLES context";
    }

    // A pixel-for-pixel projection of the 64 × 64 target, depth -1..1.
    void useOrtho() {
        Matrix ortho;
        ortho.setOrtho(0, kSize, 0, kSize, -1, 1);
        device->setConstant(Render::API::UniformConstants::UNIFORM_MATRIX_WVP, ortho.m, 16);
        device->setViewport({0, 0, kSize, kSize});
    }

    // Reads one pixel in GL coordinates, with the origin at the lower left. A pack alignment of 1
    // keeps rows unpadded, and the zeroed buffer makes a failed read come back as all zeros.
    static Math::Color pixel(int x, int y) {
        std::uint8_t rgba[4] = {};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return Math::Color(rgba[0], rgba[1], rgba[2], rgba[3]);
    }

    static std::vector<std::uint8_t> pixels(int x, int y, int width, int height) {
        // Width times height is taken in size_t, so large regions do not overflow int; four bytes
        // per pixel, rows tightly packed.
        std::vector<std::uint8_t> rgba(static_cast<size_t>(width) * height * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }

    boost::shared_ptr<Render::API::GraphicsDevice> device;

private:
    // Runs the body while the context is current, then checks that the body left no GL error
    // behind.
    static void draw(KDViewProxyZVR*) {
        (*current)();
        *ranFlag = true;
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

    // Static, so only one frame may run at a time across all fixtures.
    static inline const std::function<void()>* current = nullptr;
    static inline bool* ranFlag = nullptr;
    KDViewProxyZVR view;
};

namespace Math {

// Declared in Math so EXPECT_EQ finds it by argument-dependent lookup; all four channels must
// match.
inline bool operator==(const Math::Color& a, const Math::Color& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// Channels are cast to int so byte-sized values print as numbers.
inline std::ostream& operator<<(std::ostream& out, const Math::Color& c) {
    return out << "(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << "," << int(c.a) << ")";
}

}  // namespace Math
