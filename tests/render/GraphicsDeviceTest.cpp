// SPDX-License-Identifier: Apache-2.0
// The fixed-function device on the real GLES 1.1 context: every draw path and
// state block is checked on the pixels it leaves in the frame.
#include <algorithm>
#include <boost/make_shared.hpp>
#include <string>
#include <tuple>

#include "GlesTest.h"
#include "render/api/IndexBuffer.h"
#include "render/api/Program.h"
#include "render/api/Texture2D.h"
#include "render/api/VertexBuffer.h"
#include "render/api/VertexDeclaration.h"
#include "render/api/gles1/GraphicsDeviceImpl.h"
#include "render/api/gles1/ProgramImpl.h"

namespace {

using namespace Render::API;

// Tight layout: position at byte 0, colour at 12, texture coordinates at 16. The offsets in
// declaration() must stay equal to these.
struct Vertex {
    float x, y, z;
    std::uint8_t r, g, b, a;
    float u, v;
};

const Math::Color kBlack(0, 0, 0, 255);
const Math::Color kGreen(0, 255, 0, 255);

// Position is always present; colour and texture coordinates are optional. The stride stays the
// whole Vertex, so one vertex array serves every declaration.
VertexDeclaration declaration(bool colour, bool texCoord) {
    VertexDeclaration d;
    d.stride = sizeof(Vertex);
    d.elements.push_back({VertexDeclaration::USAGE_POSITION, TYPE_FLOAT3, 0});
    if (colour) {
        d.elements.push_back({VertexDeclaration::USAGE_COLOR, TYPE_UBYTE4, 12});
    }
    if (texCoord) {
        d.elements.push_back({VertexDeclaration::USAGE_TEXCOORD, TYPE_FLOAT2, 16});
    }
    return d;
}

// All points share one colour and one depth; texture coordinates start at 0 for callers to fill
// in.
std::vector<Vertex> vertices(std::initializer_list<std::pair<float, float>> points, Math::Color c = kGreen,
                             float z = 0) {
    std::vector<Vertex> out;
    for (const auto& p : points) {
        out.push_back({p.first, p.second, z, c.r, c.g, c.b, c.a, 0, 0});
    }
    return out;
}

// One primitive type: its vertices (the first is never drawn, every draw
// starts at 1), and pixels it must and must not cover.
struct Shape {
    PrimitiveType type;
    std::vector<Vertex> points;
    std::vector<std::pair<int, int>> on;
    std::vector<std::pair<int, int>> off;
};

std::vector<Shape> shapes() {
    // Placed in the top-right corner, which every shape lists as off (63, 63) where it is tested.
    // A draw that wrongly used vertex 0 would reach that pixel.
    const std::pair<float, float> junk{63.5f, 63.5f};
    return {
        {PRIMITIVE_TRIANGLES,
         vertices({junk, {16, 16}, {48, 16}, {48, 48}, {16, 16}, {48, 48}, {16, 48}}),
         {{32, 32}, {20, 44}, {44, 20}},
         {{4, 4}, {63, 63}}},
        {PRIMITIVE_TRIANGLE_FAN,
         vertices({junk, {16, 16}, {48, 16}, {48, 48}, {16, 48}}),
         {{32, 32}, {20, 44}, {44, 20}},
         {{4, 4}, {63, 63}}},
        {PRIMITIVE_TRIANGLE_STRIP,
         vertices({junk, {16, 16}, {48, 16}, {16, 48}, {48, 48}}),
         {{32, 32}, {20, 44}, {44, 20}},
         {{4, 4}, {63, 63}}},
        {PRIMITIVE_LINES,
         vertices({junk, {8, 32.5f}, {56, 32.5f}}),
         {{32, 32}, {10, 32}},
         {{32, 20}, {63, 63}}},
        {PRIMITIVE_LINE_STRIP,
         vertices({junk, {8.5f, 8.5f}, {8.5f, 32.5f}, {32.5f, 32.5f}, {32.5f, 8.5f}}),
         {{8, 20}, {20, 32}, {32, 20}},
         {{20, 8}, {20, 20}}},
        // The closing segment from the last point back to the first tells a loop from a strip.
        {PRIMITIVE_LINE_LOOP,
         vertices({junk, {8.5f, 8.5f}, {8.5f, 32.5f}, {32.5f, 32.5f}, {32.5f, 8.5f}}),
         {{8, 20}, {20, 32}, {32, 20}, {20, 8}},
         {{20, 20}, {63, 63}}},
        {PRIMITIVE_POINTS, vertices({junk, {32, 32}}), {{32, 32}, {31, 31}}, {{36, 36}, {63, 63}}},
    };
}

enum Source { CLIENT_ARRAYS, BUFFERS };

// Parameters: index into shapes(), vertex source, and whether the draw is indexed.
class DrawPathTest : public GlesTest, public ::testing::WithParamInterface<std::tuple<int, Source, bool>> {};

TEST_P(DrawPathTest, DrawsTheShapeWithTheVertexColours) {
    // A copy, since the indexed path reorders the points.
    const Shape shape = shapes()[std::get<0>(GetParam())];
    const bool buffers = std::get<1>(GetParam()) == BUFFERS;
    const bool indexed = std::get<2>(GetParam());
    // Indexed draws go through the vertices backwards, index 0 unused.
    std::vector<Vertex> points = shape.points;
    std::vector<unsigned short> indices(1, 0);
    if (indexed) {
        // Positions 1..n are reversed and the indices run n..1, which restores the original order.
        // With [J,a,b,c,d] the array becomes [J,d,c,b,a] and the indices [0,4,3,2,1] still reach
        // a, b, c, d.
        std::reverse(points.begin() + 1, points.end());
        for (size_t i = points.size() - 1; i > 0; --i) {
            indices.push_back(static_cast<unsigned short>(i));
        }
    }
    const VertexDeclaration decl = declaration(true, false);
    // The junk vertex is left out of the count.
    const int count = static_cast<int>(points.size()) - 1;
    frame([&] {
        useOrtho();
        device->clearTarget(kBlack);
        // Four-pixel points, so the single point covers both (31, 31) and (32, 32).
        device->setConstant(UniformConstants::UNIFORM_POINT_SIZE, 4.0f);
        device->setVertexDeclaration(decl);
        if (buffers) {
            // The buffers are created and bound within the same frame that draws from them.
            device->setVertexBuffer(
                device->createVertexBuffer(points.size() * sizeof(Vertex), points.data()));
            device->setIndexBuffer(device->createIndexBuffer(indices.size(), indices.data()));
        } else {
            device->setVertexBufferUP(points.data(), points.size() * sizeof(Vertex));
            // The index array is bound even for non-indexed draws; it then holds only the unused
            // index 0.
            device->setIndexBufferUP(indices.data(), indices.size());
        }
        if (indexed) {
            // The first index is 1, which skips index 0 and so the junk vertex.
            device->drawIndexedPrimitives(shape.type, 1, count);
        } else {
            device->drawPrimitives(shape.type, 1, count);
        }
        for (const auto& p : shape.on) {
            EXPECT_EQ(pixel(p.first, p.second), kGreen) << "at " << p.first << "," << p.second;
        }
        for (const auto& p : shape.off) {
            EXPECT_EQ(pixel(p.first, p.second), kBlack) << "at " << p.first << "," << p.second;
        }
    });
}

// The range 0..6 covers all seven shapes; 7 × 2 × 2 gives 28 cases.
INSTANTIATE_TEST_SUITE_P(EveryPrimitive, DrawPathTest,
                         ::testing::Combine(::testing::Range(0, 7), ::testing::Values(CLIENT_ARRAYS, BUFFERS),
                                            ::testing::Bool()));

class GraphicsDeviceTest : public GlesTest {
protected:
    // A quad over [x0, x1] × [y0, y1] at depth z, drawn as a fan from client arrays.
    void quad(float x0, float y0, float x1, float y1, Math::Color c, float z = 0, bool clockwise = false) {
        // With y pointing up, the default order is counter-clockwise; clockwise reverses the
        // winding for the culling cases.
        quadVertices = clockwise ? vertices({{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}}, c, z)
                                 : vertices({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, c, z);
        // The vertices are kept in a member so they outlive the call: a test may draw again from
        // the same client array after changing the declaration.
        device->setVertexBufferUP(quadVertices.data(), quadVertices.size() * sizeof(Vertex));
        device->setVertexDeclaration(colourDeclaration);
        device->drawPrimitives(PRIMITIVE_TRIANGLE_FAN, 0, 4);
    }

    const VertexDeclaration colourDeclaration = declaration(true, false);
    std::vector<Vertex> quadVertices;
};

TEST_F(GraphicsDeviceTest, BlendStatesCombineAsGlDefines) {
    // Half-transparent red over a blue clear. ALPHA_BLEND gives r = 255·128/255 = 128 and b =
    // 255·127/255 = 127. ADDITIVE adds src·alpha to the whole destination: r 128, b 255. Only r, g
    // and b are compared, within 1.
    const Math::Color halfRed(255, 0, 0, 128);
    struct Case {
        BlendState state;
        Math::Color expected;
    } cases[] = {{BlendState(), Math::Color(255, 0, 0, 128)},
                 {BlendState::OPAQUE, Math::Color(255, 0, 0, 128)},
                 {BlendState::ALPHA_BLEND, Math::Color(128, 0, 127, 191)},
                 {BlendState::ADDITIVE, Math::Color(128, 0, 255, 255)}};
    for (const Case& c : cases) {
        frame([&] {
            useOrtho();
            // Reset before the clear, so the previous case's blend state cannot affect this
            // frame's background.
            device->setBlendState(BlendState::OPAQUE);
            device->clearTarget(Math::Color(0, 0, 255, 255));
            device->setBlendState(c.state);
            quad(0, 0, kSize, kSize, halfRed);
            Math::Color got = pixel(32, 32);
            EXPECT_NEAR(got.r, c.expected.r, 1) << got;
            EXPECT_NEAR(got.g, c.expected.g, 1) << got;
            EXPECT_NEAR(got.b, c.expected.b, 1) << got;
        });
    }
}

TEST_F(GraphicsDeviceTest, DepthTestCompareAndWriteDecideWhichQuadStays) {
    // z 0.5 lies in front of z -0.5 under the projection.
    struct Case {
        DepthStencilState state;
        Math::Color expected;
    } cases[] = {{{true, true, CMP_LESS}, kGreen},
                 {{true, true, CMP_GREATER}, kBlack},
                 {{true, true, CMP_ALWAYS}, Math::Color(255, 0, 0, 255)},
                 {{true, false, CMP_LESS}, Math::Color(255, 0, 0, 255)},
                 {DepthStencilState(), Math::Color(255, 0, 0, 255)}};
    for (const Case& c : cases) {
        frame([&] {
            useOrtho();
            // Depth writes are on for the clear, since GL's depth clear obeys the depth mask.
            device->setDepthStencilState({true, true, CMP_ALWAYS});
            device->clearTarget(kBlack);
            device->clearDepth();
            device->setDepthStencilState(c.state);
            quad(0, 0, kSize, kSize, kGreen, 0.5f);
            quad(0, 0, kSize, kSize, Math::Color(255, 0, 0, 255), -0.5f);
            EXPECT_EQ(pixel(32, 32), c.expected)
                << c.state.depthTest << c.state.depthWrite << static_cast<int>(c.state.compare);
        });
    }
}

TEST_F(GraphicsDeviceTest, CullScissorAndViewportLimitWhatIsDrawn) {
    struct Case {
        CullMode cull;
        bool clockwise;
        bool drawn;
    } culls[] = {{CULL_BACK, false, true},
                 {CULL_BACK, true, false},
                 {CULL_FRONT, false, false},
                 {CULL_FRONT, true, true},
                 {CULL_NONE, true, true}};
    for (const Case& c : culls) {
        frame([&] {
            useOrtho();
            RasterizerState state;
            state.cullMode = c.cull;
            device->setRasterizerState(state);
            device->clearTarget(kBlack);
            quad(0, 0, kSize, kSize, kGreen, 0, c.clockwise);
            EXPECT_EQ(pixel(32, 32), c.drawn ? kGreen : kBlack) << c.cull << c.clockwise;
        });
    }
    frame([&] {
        useOrtho();
        device->setRasterizerState(RasterizerState());
        device->clearTarget(kBlack);
        RasterizerState scissored;
        scissored.scissorTest = true;
        device->setRasterizerState(scissored);
        // Only x 0..19 is inside the scissor. Both the blue clear and the green quad are confined
        // to it, so (30, 32) keeps the earlier black.
        device->setScissorRect({0, 0, 20, kSize});
        device->clearTarget(Math::Color(0, 0, 255, 255));
        quad(0, 0, kSize, kSize, kGreen);
        EXPECT_EQ(pixel(10, 32), kGreen);
        EXPECT_EQ(pixel(30, 32), kBlack);

        device->setRasterizerState(RasterizerState());
        device->clearTarget(kBlack);
        // A full-target quad lands only in the lower-left 32 × 32 of the target.
        device->setViewport({0, 0, 32, 32});
        quad(0, 0, kSize, kSize, kGreen);
        EXPECT_EQ(pixel(31, 31), kGreen);
        EXPECT_EQ(pixel(33, 33), kBlack);
    });
}

TEST_F(GraphicsDeviceTest, APositionOnlyDeclarationDrawsInTheConstantColour) {
    const VertexDeclaration positionOnly = declaration(false, false);
    frame([&] {
        useOrtho();
        device->clearTarget(kBlack);
        quad(0, 0, kSize, kSize, kGreen);
        const float blue[] = {0, 0, 1, 1};
        // The quad is drawn again from the same client array without a colour element. The
        // constant colour must apply, and the colour array must be switched off, or GL would still
        // read colours from the array.
        device->setConstant(UniformConstants::UNIFORM_COLOR, blue, 4);
        device->setVertexDeclaration(positionOnly);
        device->drawPrimitives(PRIMITIVE_TRIANGLE_FAN, 0, 4);
        EXPECT_EQ(pixel(32, 32), Math::Color(0, 0, 255, 255));
        EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
    });
}

// A textured quad over the whole target with texture coordinates 0..repeat.
class TextureDrawTest : public GraphicsDeviceTest {
protected:
    // A white constant colour leaves texel colours unchanged; corner coordinates run from 0 to
    // repeat on both axes. The textured declaration has no colour element.
    void drawTextured(const boost::shared_ptr<Texture2D>& texture, float repeat = 1) {
        useOrtho();
        device->clearTarget(kBlack);
        const float white[] = {1, 1, 1, 1};
        device->setConstant(UniformConstants::UNIFORM_COLOR, white, 4);
        quadVertices = vertices({{0, 0}, {kSize, 0}, {kSize, kSize}, {0, kSize}});
        const float uv[4][2] = {{0, 0}, {repeat, 0}, {repeat, repeat}, {0, repeat}};
        for (int i = 0; i < 4; ++i) {
            quadVertices[i].u = uv[i][0];
            quadVertices[i].v = uv[i][1];
        }
        device->setTexture(0, texture);
        device->setVertexBufferUP(quadVertices.data(), quadVertices.size() * sizeof(Vertex));
        device->setVertexDeclaration(textured);
        device->drawPrimitives(PRIMITIVE_TRIANGLE_FAN, 0, 4);
    }

    // The colours of the four quadrants: lower-left, lower-right, upper-left, upper-right.
    static std::vector<Math::Color> quadrants() {
        // Centres of the four 32-pixel quarters. On a 2 × 2 texture each one samples a single
        // texel, in data order: texel 0 is at the lower left because v = 0 at y = 0.
        return {pixel(16, 16), pixel(48, 16), pixel(16, 48), pixel(48, 48)};
    }

    const VertexDeclaration textured = declaration(false, true);
};

TEST_F(TextureDrawTest, EveryFormatUploadsAndSamplesItsTexels) {
    const Math::Color red(255, 0, 0, 255);
    const Math::Color blue(0, 0, 255, 255);
    const Math::Color white(255, 255, 255, 255);
    const Math::Color gray(100, 100, 100, 255);
    // 256 RGB palette entries (768 bytes) and then the four one-byte texel indices. Entries 10 to
    // 13 hold the expected colours, and the indices select them.
    std::vector<unsigned char> palette(768 + 4);
    const unsigned char entries[][3] = {{255, 0, 0}, {0, 0, 255}, {255, 255, 255}, {100, 100, 100}};
    for (int i = 0; i < 4; ++i) {
        std::copy(entries[i], entries[i] + 3, palette.begin() + 3 * (10 + i));
        palette[768 + i] = static_cast<unsigned char>(10 + i);
    }
    struct Case {
        TextureFormat format;
        std::vector<unsigned char> data;
        std::vector<Math::Color> expected;
    } cases[] = {
        {FORMAT_RGB, {255, 0, 0, 0, 0, 255, 255, 255, 255, 100, 100, 100}, {red, blue, white, gray}},
        {FORMAT_RGBA,
         {255, 0, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255, 100, 100, 100, 255},
         {red, blue, white, gray}},
        {FORMAT_LUMINANCE, {255, 100, 0, 255}, {white, gray, kBlack, white}},
        {FORMAT_ALPHA,
         {255, 100, 0, 255},
         {white, Math::Color(255, 255, 255, 100), Math::Color(255, 255, 255, 0), white}},
        {FORMAT_PALETTE8_RGB8, palette, {red, blue, white, gray}},
    };
    for (const Case& c : cases) {
        frame([&] {
            boost::shared_ptr<Texture2D> texture = device->createTexture2D(
                2, 2, c.format, FILTER_NEAREST, WRAP_CLAMP, WRAP_CLAMP, c.data.data());
            ASSERT_TRUE(texture);
            EXPECT_EQ(texture->getFormat(), c.format);
            drawTextured(texture);
            EXPECT_EQ(quadrants(), c.expected) << "format " << c.format;
            // Released inside the frame, while the context is current.
            texture->release();
        });
    }
}

TEST_F(TextureDrawTest, SubDataWithOddRowsLandsWhereAskedAndBindingsSurviveNewObjects) {
    frame([&] {
        std::vector<unsigned char> black(4 * 4 * 3, 0);
        boost::shared_ptr<Texture2D> texture =
            device->createTexture2D(4, 4, FORMAT_RGB, FILTER_NEAREST, WRAP_CLAMP, WRAP_CLAMP, black.data());
        // Rows of 3 pixels are 9 bytes: GL must not expect them padded.
        std::vector<unsigned char> green(3 * 2 * 3, 0);
        for (size_t i = 1; i < green.size(); i += 3) {
            green[i] = 255;
        }
        // A 3 × 2 block at texel (1, 2) turns green: columns 1–3 of the top two rows. So (20, 56)
        // samples texel (1, 3) and is green, while (8, 56) samples texel (0, 3) and stays black.
        texture->setSubData(green.data(), 1, 2, 3, 2);
        device->setTexture(0, texture);
        // Creating objects binds and unbinds their own names.
        boost::shared_ptr<Texture2D> other =
            device->createTexture2D(2, 2, FORMAT_RGB, FILTER_NEAREST, WRAP_CLAMP, WRAP_CLAMP, nullptr);
        // The new texture was created after setTexture, yet the draw must still sample the texture
        // bound at 791.
        drawTextured(texture);
        EXPECT_EQ(quadrants(), (std::vector<Math::Color>{kBlack, kBlack, kGreen, kGreen}));
        EXPECT_EQ(pixel(20, 56), kGreen);
        EXPECT_EQ(pixel(8, 56), kBlack);
        texture->release();
        other->release();

        std::vector<Vertex> points = vertices({{0, 0}, {kSize, 0}, {kSize, kSize}, {0, kSize}});
        device->setTexture(0, boost::shared_ptr<Texture2D>());
        // The same check for vertex buffers: creating an unrelated buffer must leave the bound one
        // in place.
        device->setVertexBuffer(device->createVertexBuffer(points.size() * sizeof(Vertex), points.data()));
        boost::shared_ptr<VertexBuffer> unrelated = device->createVertexBuffer(64, nullptr);
        device->clearTarget(kBlack);
        device->setVertexDeclaration(colourDeclaration);
        device->drawPrimitives(PRIMITIVE_TRIANGLE_FAN, 0, 4);
        EXPECT_EQ(pixel(32, 32), kGreen);
        unrelated->release();
    });
}

TEST_F(TextureDrawTest, FiltersWrapsAndTextureScaleSampleAsAsked) {
    const Math::Color red(255, 0, 0, 255);
    const unsigned char redGreen[] = {255, 0, 0, 0, 255, 0};
    frame([&] {
        // Coordinates 0..2 over a red-green texture: repeating gives the pair twice.
        boost::shared_ptr<Texture2D> repeat =
            device->createTexture2D(2, 1, FORMAT_RGB, FILTER_NEAREST, WRAP_REPEAT, WRAP_REPEAT, redGreen);
        // Coordinates 0..2 over 64 pixels change texel every 16 pixels: red at x 8, green at 24,
        // red again at 40.
        drawTextured(repeat, 2);
        EXPECT_EQ(pixel(8, 8), red);
        EXPECT_EQ(pixel(24, 8), kGreen);
        EXPECT_EQ(pixel(40, 8), red);
        boost::shared_ptr<Texture2D> clamp =
            device->createTexture2D(2, 1, FORMAT_RGB, FILTER_NEAREST, WRAP_CLAMP, WRAP_CLAMP, redGreen);
        // Coordinates past 1 clamp to the last texel, so x 40 is green instead of red.
        drawTextured(clamp, 2);
        EXPECT_EQ(pixel(8, 8), red);
        EXPECT_EQ(pixel(40, 8), kGreen);
        // The texture matrix halves the coordinates: one red-green pair again.
        device->setConstant(UniformConstants::UNIFORM_TEXTURE_SCALE, 0.5f);
        drawTextured(repeat, 2);
        EXPECT_EQ(pixel(24, 8), red);
        EXPECT_EQ(pixel(40, 8), kGreen);
        device->setConstant(UniformConstants::UNIFORM_TEXTURE_SCALE, 1.0f);

        // Trilinear sampling needs the mipmaps generated at upload; without
        // them the texture would be incomplete and draw white.
        std::vector<unsigned char> allRed(8 * 8 * 3, 0);
        for (size_t i = 0; i < allRed.size(); i += 3) {
            allRed[i] = 255;
        }
        boost::shared_ptr<Texture2D> mipmapped = device->createTexture2D(
            8, 8, FORMAT_RGB, FILTER_TRILINEAR, WRAP_CLAMP, WRAP_CLAMP, allRed.data());
        quadVertices.clear();
        drawTextured(mipmapped);
        EXPECT_EQ(pixel(32, 32), red);
        for (auto& t : {repeat, clamp, mipmapped}) {
            t->release();
        }
    });
}

TEST_F(GraphicsDeviceTest, ConstantsAreMatchedByTextAndMisuseIsRefused) {
    frame([&] {
        // A separate string with the same text must still match, so constants are found by their
        // characters, not by pointer.
        const std::string colourName = "aColor";
        const float colour[] = {1, 0, 0, 1};
        device->setConstant(colourName.c_str(), colour, 4);
        GLfloat current[4] = {};
        glGetFloatv(GL_CURRENT_COLOR, current);
        EXPECT_EQ(current[1], 0.0f);

        // Each misuse is reported by its own assertion, in order: wrong colour count, an unknown
        // name, a constant that needs a program when none is set, a texture unit other than 0.
        device->setConstant(UniformConstants::UNIFORM_COLOR, colour, 3);
        expectAssertion("count == 4");
        device->setConstant("aUnknown", 1.0f);
        expectAssertion("unknown constant");
        device->setConstant(UniformConstants::UNIFORM_AMBIENT, colour, 4);
        expectAssertion("no program for constant");
        device->setTexture(1, boost::shared_ptr<Texture2D>());
        expectAssertion("unit == 0");
        // Nothing valid to draw from: refused instead of reading near address 0.
        VertexDeclaration unknown;
        // A usage the device does not know, and later no vertex source at all; both draws are
        // refused instead of running.
        unknown.elements.push_back({"vNormal", TYPE_FLOAT3, 0});
        std::vector<Vertex> points = vertices({{0, 0}});
        device->setVertexBufferUP(points.data(), sizeof(Vertex));
        device->setVertexDeclaration(unknown);
        device->drawPrimitives(PRIMITIVE_POINTS, 0, 1);
        expectAssertion("unknown vertex usage");
        device->setVertexBuffer(boost::shared_ptr<VertexBuffer>());
        device->drawPrimitives(PRIMITIVE_POINTS, 0, 1);
        expectAssertion("declaration != nullptr && hasSource");
    });
    EXPECT_STREQ(GraphicsDevice::getDeviceString(DEVICE_GLES2), "gles2");
    // An unknown device type gives an empty string and asserts.
    EXPECT_STREQ(GraphicsDevice::getDeviceString(static_cast<DeviceImplType>(3)), "");
    expectAssertion("false");
}

TEST_F(GraphicsDeviceTest, AGlErrorAfterADrawIsLoggedAndAsserted) {
    frame([&] {
        std::vector<Vertex> points = vertices({{0, 0}});
        device->setVertexBufferUP(points.data(), sizeof(Vertex));
        device->setVertexDeclaration(colourDeclaration);
        // A negative count makes GL report an error. The device reads it itself and logs the code,
        // so the check in draw finds none left.
        device->drawPrimitives(PRIMITIVE_POINTS, 0, -1);
        expectAssertion("!failed");
    });
    EXPECT_TRUE(hasLogLine("glGetError(): 501"));
}

// Records what the device asks of it.
class RecordingProgram : public GLES1::ProgramImpl {
public:
    // Counts apply calls and keeps the last constant as name=value/count.
    void apply() override { ++applied; }
    void setConstant(const char* name, const float* values, unsigned count) override {
        received = std::string(name) + "=" + std::to_string(values[0]) + "/" + std::to_string(count);
    }
    int applied = 0;
    std::string received;
};

boost::shared_ptr<GLES1::ProgramImpl> makeRecordingProgram() {
    return boost::make_shared<RecordingProgram>();
}

TEST_F(GraphicsDeviceTest, ProgramsAreDeclaredByNameAppliedAndGivenUnknownConstants) {
    // The program registry is static, so it is cleared before this test and again after it, and
    // the programs declared here do not remain for later tests.
    GLES1::GraphicsDeviceImpl::resetPrograms();
    for (int i = 0; i < GLES1::GraphicsDeviceImpl::kMaxPrograms; ++i) {
        GLES1::GraphicsDeviceImpl::declareProgram(("p" + std::to_string(i)).c_str(), &makeRecordingProgram);
    }
    EXPECT_TRUE(assertions().empty());
    // The registry is already full at kMaxPrograms, so this declaration is refused; declaring p3
    // again is refused as a duplicate.
    GLES1::GraphicsDeviceImpl::declareProgram("one too many", &makeRecordingProgram);
    expectAssertion("too many programs");
    GLES1::GraphicsDeviceImpl::declareProgram("p3", &makeRecordingProgram);
    expectAssertion("program declared twice");
    frame([&] {
        // Created from the name registered above; the second argument is ignored.
        boost::shared_ptr<Program> program = device->createProgram("p3", "ignored");
        ASSERT_TRUE(program);
        device->setProgram(program);
        const float ambient[] = {0.25f, 0, 0, 1};
        // The fixed-function device has no ambient constant, so it is passed on to the program
        // under the name aAmbient.
        device->setConstant(UniformConstants::UNIFORM_AMBIENT, ambient, 4);
        RecordingProgram* recording = static_cast<RecordingProgram*>(program.get());
        EXPECT_EQ(recording->applied, 1);
        EXPECT_EQ(recording->received, "aAmbient=0.250000/4");
        // unlit is not among the names declared since the reset, so creation fails and asserts.
        EXPECT_FALSE(device->createProgram("unlit", ""));
        expectAssertion("unknown program");
    });
    GLES1::GraphicsDeviceImpl::resetPrograms();
}

}  // namespace
