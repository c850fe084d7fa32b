// SPDX-License-Identifier: Apache-2.0
// The graphics context of the desktop platform layer: real OpenGL ES 1.1
// rendering into the simulated main context, read back pixel by pixel.
#include <GLES/gl.h>

#include <cstdint>
#include <vector>

#include "support/PalTest.h"

namespace {

// Exercises the redraw path of the platform's graphics layer through real OpenGL ES clears that
// are read back as RGBA pixels. A test registers a handler for one of two global views, requests a
// redraw, and the handler runs only when kdPumpEvents dispatches the request. The globals hold the
// clear colour and per-view call counts that the handlers update and the assertions read, so SetUp
// resets them and TearDown unregisters both handlers before the next test. expectFrame checks the
// size of the last drawn frame and that every pixel matches one colour.
struct Colour {
    std::uint8_t r, g, b, a;
};

// What the handlers draw and how often each view's handler ran.
Colour gClearColour{0, 0, 0, 255};
int gCallsA = 0;
int gCallsB = 0;
KDViewProxyZVR gViewA;
KDViewProxyZVR gViewB;

// Checks that the platform passes back the same view pointer the handler was registered for, then
// clears the whole frame. The 0..255 channels are scaled to the 0..1 floats glClearColor takes, so
// 255 reads back as 255.
void drawA(KDViewProxyZVR* view) {
    EXPECT_EQ(view, &gViewA);
    ++gCallsA;
    glClearColor(gClearColour.r / 255.0f, gClearColour.g / 255.0f, gClearColour.b / 255.0f,
                 gClearColour.a / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// Only counts its calls, so tests can see whether view B's handler ran without it touching the
// frame.
void drawB(KDViewProxyZVR*) {
    ++gCallsB;
}

class GraphicsTest : public PalTest {
protected:
    void SetUp() override {
        PalTest::SetUp();
        gClearColour = {0, 0, 0, 255};
        gCallsA = 0;
        gCallsB = 0;
    }

    // The views and handlers are globals shared by every test, so leaving a handler installed
    // would let a later test's pump call it.
    void TearDown() override {
        kdGFXSetRedrawHandler(&gViewA, nullptr);
        kdGFXSetRedrawHandler(&gViewB, nullptr);
        PalTest::TearDown();
    }

    // The handler runs inside kdPumpEvents, not inside kdGFXRequestRedraw.
    static void redrawA() {
        kdGFXRequestRedraw(&gViewA);
        kdPumpEvents();
    }

    // Reads the frame and checks that every pixel has the colour.
    static void expectFrame(int expectedWidth, int expectedHeight, Colour colour) {
        std::vector<std::uint8_t> rgba;
        int width = 0;
        int height = 0;
        ASSERT_TRUE(pal::readFrame(rgba, width, height));
        ASSERT_EQ(width, expectedWidth);
        ASSERT_EQ(height, expectedHeight);
        // Four bytes per pixel. For example, a 64 by 32 frame must be 8192 bytes.
        ASSERT_EQ(rgba.size(), static_cast<std::size_t>(width) * height * 4);
        int wrong = 0;
        for (std::size_t i = 0; i < rgba.size(); i += 4) {
            if (rgba[i] != colour.r || rgba[i + 1] != colour.g || rgba[i + 2] != colour.b ||
                rgba[i + 3] != colour.a) {
                ++wrong;
            }
        }
        // Mismatches are counted rather than asserted per pixel, so one failure is reported, with
        // the first pixel's channels to hint at what was drawn instead.
        EXPECT_EQ(wrong, 0) << "first pixel " << int(rgba[0]) << "," << int(rgba[1]) << "," << int(rgba[2])
                            << "," << int(rgba[3]);
    }
};

// The default simulated size of 480 by 800 is answered before any redraw has run, and readFrame
// has nothing to return yet.
TEST_F(GraphicsTest, QueryAnswersTheSimulatedSizeWithoutAContext) {
    KDint value = 0;
    EXPECT_NE(kdGFXQueryMainContextZVR(&gViewA, KD_GFX_WIDTH_ZVR, &value), 0);
    EXPECT_EQ(value, 480);
    EXPECT_NE(kdGFXQueryMainContextZVR(&gViewA, KD_GFX_HEIGHT_ZVR, &value), 0);
    EXPECT_EQ(value, 800);

    pal::setContextSize(320, 240);
    pal::setContextSize(0, 100);  // refused: the size stays
    EXPECT_NE(kdGFXQueryMainContextZVR(&gViewA, KD_GFX_WIDTH_ZVR, &value), 0);
    EXPECT_EQ(value, 320);
    // Attribute 3 is neither width nor height, so the query fails. A null output pointer also
    // makes it fail.
    EXPECT_EQ(kdGFXQueryMainContextZVR(&gViewA, 3, &value), 0);
    EXPECT_EQ(kdGFXQueryMainContextZVR(&gViewA, KD_GFX_WIDTH_ZVR, nullptr), 0);

    std::vector<std::uint8_t> rgba;
    int width = 0;
    int height = 0;
    EXPECT_FALSE(pal::readFrame(rgba, width, height));
}

// Two requests before a pump collapse into one handler call, and a second pump finds nothing left
// to serve.
TEST_F(GraphicsTest, RepeatedRequestsMakeOneFrameAndASizeChangeWaitsForTheNextRedraw) {
    pal::setContextSize(64, 32);
    gClearColour = {255, 128, 0, 255};
    kdGFXSetRedrawHandler(&gViewA, drawA);
    kdGFXRequestRedraw(&gViewA);
    kdGFXRequestRedraw(&gViewA);
    EXPECT_EQ(gCallsA, 0);  // served from the event loop, not from the request
    kdPumpEvents();
    kdPumpEvents();
    EXPECT_EQ(gCallsA, 1);
    EXPECT_EQ(pal::redrawCount(), 1);
    expectFrame(64, 32, gClearColour);

    // A new size only takes effect at the next redraw. Until then the old 64 by 32 frame is still
    // what reads back.
    pal::setContextSize(40, 24);
    expectFrame(64, 32, gClearColour);
    gClearColour = {0, 0, 255, 255};
    redrawA();
    expectFrame(40, 24, gClearColour);
    EXPECT_EQ(pal::redrawCount(), 2);
}

// A request made from inside the handler is not served by the same pump that is running it, only
// by the next one, so a self-requesting handler cannot loop within one pump.
TEST_F(GraphicsTest, AHandlerMayRequestItsNextFrame) {
    pal::setContextSize(8, 8);
    kdGFXSetRedrawHandler(&gViewA, [](KDViewProxyZVR* view) {
        drawA(view);
        kdGFXRequestRedraw(view);
    });
    redrawA();
    EXPECT_EQ(gCallsA, 1);
    kdPumpEvents();
    EXPECT_EQ(gCallsA, 2);
}

// One pump serves pending requests for both views, each with its own handler.
TEST_F(GraphicsTest, EachViewGetsItsOwnHandlerAndRemovedHandlersAreNotCalled) {
    pal::setContextSize(8, 8);
    kdGFXSetRedrawHandler(&gViewA, drawA);
    kdGFXSetRedrawHandler(&gViewB, drawB);
    kdGFXRequestRedraw(&gViewB);
    redrawA();
    EXPECT_EQ(gCallsA, 1);
    EXPECT_EQ(gCallsB, 1);

    // The request is still queued when its handler is removed, so the following pump must find no
    // handler and skip it.
    kdGFXRequestRedraw(&gViewB);
    kdGFXSetRedrawHandler(&gViewB, nullptr);
    kdPumpEvents();
    EXPECT_EQ(gCallsB, 1);
    EXPECT_EQ(pal::redrawCount(), 2);
}

// A 2^20 by 2^20 context cannot be drawn, so the handler never runs. The failure is logged once
// across three attempts rather than once per attempt.
TEST_F(GraphicsTest, AnImpossibleSizeSkipsTheRedrawWithOneLogLineAndAGoodSizeRecovers) {
    kdGFXSetRedrawHandler(&gViewA, drawA);
    pal::setContextSize(1 << 20, 1 << 20);
    for (int i = 0; i < 3; ++i) {
        redrawA();
    }
    EXPECT_EQ(gCallsA, 0);
    EXPECT_EQ(countLogLines("graphics unavailable"), 1);

    // After a drawable size is set, the next redraw works again and clears to the default opaque
    // black.
    pal::setContextSize(4, 4);
    redrawA();
    EXPECT_EQ(gCallsA, 1);
    expectFrame(4, 4, gClearColour);
}

}  // namespace
