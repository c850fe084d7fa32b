// SPDX-License-Identifier: Apache-2.0
#include "math/Quat.h"

Quat::Quat(const Matrix& rotation) {
    const float* m = rotation.m;
    // For a unit quaternion the diagonal sums to 4w² - 1, so trace + 1 = 4w² and s = 2w. A
    // positive trace means w is above 1/2, which keeps the division by s well conditioned.
    const float trace = m[0] + m[5] + m[10];
    if (trace > 0.0f) {
        const float s = kdSqrtf(trace + 1.0f);
        const float f = 0.5f / s;
        w = s / 2.0f;
        // The matrix's off-diagonal differences cancel the symmetric products. For example, m[6] -
        // m[9] = 4wx, and f = 1/(4w) leaves x.
        x = (m[6] - m[9]) * f;
        y = (m[8] - m[2]) * f;
        z = (m[1] - m[4]) * f;
        return;
    }
    // Built from the largest diagonal element, the one that keeps s well away
    // from zero.
    int i = 0;
    // m[5 * i] is diagonal entry i (0, 5 or 10). For example, a half turn about y has diagonal
    // (-1, 1, -1), which picks i = 1.
    if (m[5] > m[0]) {
        i = 1;
    }
    if (m[10] > m[5 * i]) {
        i = 2;
    }
    // j and k are the other two axes in cyclic order; i = 2 gives j = 0 and k = 1.
    const int j = (i + 1) % 3;
    const int k = (i + 2) % 3;
    // This sum equals 4 q_i². For i = 0 it is (1 - 2y² - 2z²) - (1 - 2x² - 2z²) - (1 - 2x² - 2y²)
    // + 1 = 4x², so s = 2|q_i|.
    const float s = kdSqrtf(m[5 * i] - m[5 * j] - m[5 * k] + 1.0f);
    // When s is 0, f of 0 turns the result into the zero quaternion instead of infinities.
    const float f = s == 0.0f ? 0.0f : 0.5f / s;
    float q[3];
    q[i] = s / 2.0f;
    // The symmetric sums give 4 q_i q_j (for example, m[1] + m[4] = 4xy), and f = 1/(4 q_i) leaves
    // q_j.
    q[j] = (m[4 * i + j] + m[4 * j + i]) * f;
    q[k] = (m[4 * i + k] + m[4 * k + i]) * f;
    x = q[0];
    y = q[1];
    z = q[2];
    // The antisymmetric difference gives 4 w q_i. w may come out negative while q[i] is positive;
    // both signs describe the same rotation.
    w = (m[4 * j + k] - m[4 * k + j]) * f;
}

Quat Quat::fromAxisAngle(const Vertex<3, float>& axis, float angle) {
    // Uses half angles: angle pi about (0, 0, 1) gives (0, 0, 1, 0).
    const float s = kdSinf(angle / 2.0f);
    return Quat(axis.x * s, axis.y * s, axis.z * s, kdCosf(angle / 2.0f));
}

Quat Quat::getNormalized() const {
    const float length = kdSqrtf(x * x + y * y + z * z + w * w);
    return Quat(x / length, y / length, z / length, w / length);
}

Matrix Quat::toMatrix() const {
    return Matrix(1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y), 0,  //
                  2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x), 0,  //
                  2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y), 0,  //
                  0, 0, 0, 1);
}

Quat Quat::operator*(const Quat& other) const {
    // other (x) this: vector part = w_o v + w v_o + v_o x v.
    const Quat& o = other;
    // The vector part's cross term is v_o x v, and the scalar is w_o w minus the dot product of
    // the vector parts.
    return Quat(o.w * x + w * o.x + (o.y * z - o.z * y),  //
                o.w * y + w * o.y + (o.z * x - o.x * z),  //
                o.w * z + w * o.z + (o.x * y - o.y * x),  //
                o.w * w - (o.x * x + o.y * y + o.z * z));
}

Quat& Quat::operator*=(const Quat& other) {
    *this = *this * other;
    return *this;
}

Quat Quat::slerp(const Quat& q, float t) const {
    Quat target = q;
    // This is the 4D dot product; for unit quaternions it is the cosine of the half-angle between
    // the two.
    float c = x * q.x + y * q.y + z * q.z + w * q.w;
    // q and -q give the same rotation. Flipping the target when c < 0 takes the shorter arc; for
    // example, c = -0.8 becomes 0.8 against -q.
    if (c < 0.0f) {
        target = -q;
        c = -c;
    }
    float from = 1.0f - t;
    float to = t;
    // Close quaternions make sin(theta) vanish; the straight line is as good there.
    if (1.0f - c > 1e-5f) {
        const float theta = kdAcosf(c);
        const float sinTheta = kdSinf(theta);
        // For t = 0.5 and theta = pi/2, both weights are sin(pi/4) ≈ 0.707.
        from = kdSinf((1.0f - t) * theta) / sinTheta;
        to = kdSinf(t * theta) / sinTheta;
    }
    return Quat(from * x + to * target.x, from * y + to * target.y, from * z + to * target.z,
                from * w + to * target.w);
}
