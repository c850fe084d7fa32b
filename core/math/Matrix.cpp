// SPDX-License-Identifier: Apache-2.0
#include "math/Matrix.h"

// Arguments are in storage order, so the ones land at m[0], m[5], m[10] and m[15].
const Matrix Matrix::IDENTITY(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);

// Row r of this times column c of other. With row vectors, v (A * B) = (v A) B, so A's transform
// applies first.
Matrix Matrix::operator*(const Matrix& other) const {
    Matrix product;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) {
                sum += m[4 * r + k] * other.m[4 * k + c];
            }
            product.m[4 * r + c] = sum;
        }
    }
    return product;
}

// The product is built in a temporary before assignment, so other may be this matrix itself.
Matrix& Matrix::operator*=(const Matrix& other) {
    *this = *this * other;
    return *this;
}

Matrix Matrix::operator+(const Matrix& other) const {
    Matrix sum;
    for (int i = 0; i < 16; ++i) {
        sum.m[i] = m[i] + other.m[i];
    }
    return sum;
}

Matrix Matrix::operator-(const Matrix& other) const {
    Matrix difference;
    for (int i = 0; i < 16; ++i) {
        difference.m[i] = m[i] - other.m[i];
    }
    return difference;
}

Matrix Matrix::operator-() const {
    Matrix negated;
    for (int i = 0; i < 16; ++i) {
        negated.m[i] = -m[i];
    }
    return negated;
}

Matrix Matrix::getTranspose() const {
    Matrix transposed;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            transposed.m[4 * c + r] = m[4 * r + c];
        }
    }
    return transposed;
}

Matrix Matrix::get3x3() const {
    return Matrix(m[0], m[1], m[2], 0, m[4], m[5], m[6], 0, m[8], m[9], m[10], 0, 0, 0, 0, 1);
}

Vertex<4, float> Matrix::getRow(int row) const {
    KD_ASSERT(row >= 0 && row < 4);
    const float* r = m + 4 * row;
    return Vertex<4, float>(r[0], r[1], r[2], r[3]);
}

Vertex<4, float> Matrix::getCol(int col) const {
    KD_ASSERT(col >= 0 && col < 4);
    // A column is strided by 4 in row-major storage.
    return Vertex<4, float>(m[col], m[4 + col], m[8 + col], m[12 + col]);
}

// Laplace expansion along row 0: each element times its signed cofactor.
float Matrix::determinant() const {
    float sum = 0.0f;
    for (int c = 0; c < 4; ++c) {
        sum += m[c] * coFactor(0, c);
    }
    return sum;
}

float Matrix::coFactor(int row, int col) const {
    KD_ASSERT(row >= 0 && row < 4 && col >= 0 && col < 4);
    // Rows and columns taken cyclically after (row, col) are an even
    // permutation of the natural order, so the minor keeps its sign.
    const int r0 = 4 * ((row + 1) & 3), r1 = 4 * ((row + 2) & 3), r2 = 4 * ((row + 3) & 3);
    const int c0 = (col + 1) & 3, c1 = (col + 2) & 3, c2 = (col + 3) & 3;
    const float minor = m[r0 + c0] * m[r1 + c1] * m[r2 + c2] + m[r0 + c1] * m[r1 + c2] * m[r2 + c0] +
                        m[r0 + c2] * m[r1 + c0] * m[r2 + c1] - m[r0 + c2] * m[r1 + c1] * m[r2 + c0] -
                        m[r0 + c0] * m[r1 + c2] * m[r2 + c1] - m[r0 + c1] * m[r1 + c0] * m[r2 + c2];
    return ((row + col) & 1) ? -minor : minor;
}

Matrix Matrix::getInverse() const {
    const float reciprocal = 1.0f / determinant();
    Matrix inverse;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            // Storing cofactor (r, c) at (c, r) transposes the cofactor matrix into the adjugate,
            // which times 1 / determinant is the inverse.
            inverse.m[4 * c + r] = coFactor(r, c) * reciprocal;
        }
    }
    return inverse;
}

bool Matrix::isIdentity() const {
    // Compares bits, so a -0.0f where the identity has 0.0f counts as not the identity; scale and
    // translate then take the general multiply, which yields the same values.
    return kdMemcmp(m, IDENTITY.m, sizeof(m)) == 0;
}

void Matrix::doIdentity() {
    *this = IDENTITY;
}

Vertex<3, float> Matrix::transformVertex(const Vertex<3, float>& v) const {
    // Column 3 is never read, so a projection's w output is lost; the Vertex<4> overload keeps it.
    return Vertex<3, float>(v.x * m[0] + v.y * m[4] + v.z * m[8] + m[12],
                            v.x * m[1] + v.y * m[5] + v.z * m[9] + m[13],
                            v.x * m[2] + v.y * m[6] + v.z * m[10] + m[14]);
}

Vertex<4, float> Matrix::transformVertex(const Vertex<4, float>& v) const {
    return Vertex<4, float>(v.x * m[0] + v.y * m[4] + v.z * m[8] + v.w * m[12],
                            v.x * m[1] + v.y * m[5] + v.z * m[9] + v.w * m[13],
                            v.x * m[2] + v.y * m[6] + v.z * m[10] + v.w * m[14],
                            v.x * m[3] + v.y * m[7] + v.z * m[11] + v.w * m[15]);
}

void Matrix::scale(const Vertex<3, float>& factors) {
    if (factors.x == 1.0f && factors.y == 1.0f && factors.z == 1.0f) {
        return;
    }
    // I * S is S, so only the diagonal needs writing; the rest of an identity already matches.
    if (isIdentity()) {
        m[0] = factors.x;
        m[5] = factors.y;
        m[10] = factors.z;
        return;
    }
    *this *= Matrix(factors.x, 0, 0, 0, 0, factors.y, 0, 0, 0, 0, factors.z, 0, 0, 0, 0, 1);
}

void Matrix::translate(const Vertex<3, float>& offset) {
    if (offset.x == 0.0f && offset.y == 0.0f && offset.z == 0.0f) {
        return;
    }
    // The translation matrix differs from the identity only in m[12..14], so on an identity they
    // are set in place.
    if (isIdentity()) {
        m[12] = offset.x;
        m[13] = offset.y;
        m[14] = offset.z;
        return;
    }
    *this *= Matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, offset.x, offset.y, offset.z, 1);
}

void Matrix::translate(const Vertex<2, float>& offset) {
    translate(Vertex<3, float>(offset.x, offset.y, 0.0f));
}

void Matrix::setOrtho(float left, float right, float bottom, float top, float zNear, float zFar) {
    *this = Matrix();
    // Maps each of the three ranges to -1..1, with z negated; equal bounds on an axis divide by
    // zero. Starting from the zero matrix clears every element not set here.
    m[0] = 2.0f / (right - left);
    m[5] = 2.0f / (top - bottom);
    m[10] = -2.0f / (zFar - zNear);
    m[12] = -(right + left) / (right - left);
    m[13] = -(top + bottom) / (top - bottom);
    m[14] = -(zFar + zNear) / (zFar - zNear);
    m[15] = 1.0f;
}

void Matrix::setPersp(float fovYDegrees, float zNear, float zFar, float aspect) {
    // Spelled out instead of KD_ASSERT: the reported text is fixed and does not
    // follow the parameter's name.
    if (fovYDegrees == -1.0f) {
        kdHandleAssertion("x != -1.f", __FILE__, __LINE__);
    }
    // Half the vertical field of view in radians: 90 degrees gives tan(45 degrees) = 1, so top
    // equals zNear.
    const float top = zNear * kdTanf(fovYDegrees * 3.1415927f / 180.0f * 0.5f);
    const float bottom = -top;
    const float right = top * aspect;
    const float left = -right;
    *this = Matrix();
    m[0] = 2.0f * zNear / (right - left);
    m[5] = 2.0f * zNear / (top - bottom);
    // The frustum is symmetric, so m[8] and m[9] evaluate to 0.
    m[8] = (right + left) / (right - left);
    m[9] = (top + bottom) / (top - bottom);
    m[10] = -(zFar + zNear) / (zFar - zNear);
    // Copies -z into w for the perspective divide; m[15] stays 0.
    m[11] = -1.0f;
    m[14] = -2.0f * zFar * zNear / (zFar - zNear);
}

void Matrix::setLookAtRH(const Vertex<3, float>& eye, const Vertex<3, float>& target,
                         const Vertex<3, float>& up) {
    // The view z axis points from the target back to the eye, so the camera looks along -z.
    setView(eye, (eye - target).getNormalized(), up);
}

void Matrix::setLookAtLH(const Vertex<3, float>& eye, const Vertex<3, float>& target,
                         const Vertex<3, float>& up) {
    // The z axis points from the eye toward the target, so the camera looks along +z.
    setView(eye, (target - eye).getNormalized(), up);
}

// The axes go into columns because vectors multiply on the left; the last row, minus each axis
// dotted with the eye, moves the eye to the origin.
void Matrix::setView(const Vertex<3, float>& eye, const Vertex<3, float>& zAxis, const Vertex<3, float>& up) {
    // up must not be parallel to zAxis, or the cross product is zero; yAxis needs no normalizing,
    // being the cross of two orthogonal unit vectors.
    const Vertex<3, float> xAxis = up.cross(zAxis).getNormalized();
    const Vertex<3, float> yAxis = zAxis.cross(xAxis);
    *this = Matrix(xAxis.x, yAxis.x, zAxis.x, 0, xAxis.y, yAxis.y, zAxis.y, 0, xAxis.z, yAxis.z, zAxis.z, 0,
                   -xAxis.dot(eye), -yAxis.dot(eye), -zAxis.dot(eye), 1);
}
