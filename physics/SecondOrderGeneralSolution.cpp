/*
 * Evaluates the motion of a damped spring directly at any time t, without small steps. The
 * constructor finds the roots, SetInitialConditions fits two constants to a start value and rate,
 * and the remaining methods evaluate the curve from these. The sign of m_Discriminant selects the
 * formula throughout and decides what m_R1 and m_R2 mean. Until the initial conditions are set
 * both constants are 0, and so is every result.
 */
#include "physics/SecondOrderGeneralSolution.h"

#include <cmath>

// For a, b, c = 1, 3, 2 the discriminant is 1 and the roots are -1 and -2. For 1, 2, 5 it is -16,
// giving alpha = -1 and beta = 2.
CSecondOrderGeneralSolution::CSecondOrderGeneralSolution(float a, float b, float c)
{
    m_Discriminant = b * b - 4.0f * a * c;
    const float twoA = 2.0f * a;
    if (twoA == 0.0f)
        return;
    if (m_Discriminant > 0.0f) {
        const float root = std::sqrt(m_Discriminant);
        m_R1 = (root - b) / twoA;
        m_R2 = (-b - root) / twoA;
    } else if (m_Discriminant < 0.0f) {
        m_R1 = -b / twoA;
        m_R2 = std::sqrt(-m_Discriminant) / twoA;
    } else {
        m_R1 = m_R2 = -b / twoA;
    }
}

bool CSecondOrderGeneralSolution::SetInitialConditions(float x0, float rate0)
{
    if (m_Discriminant > 0.0f) {
        const float d = m_R2 - m_R1;
        if (d == 0.0f)
            return false;
        // Solves K1 + K2 = x0 and r1 K1 + r2 K2 = rate0. Roots -1 and -2 with x0 = 1 and rate0 = 0
        // give K1 = 2 and K2 = -1.
        m_K1 = (x0 * m_R2 - rate0) / d;
        m_K2 = (rate0 - x0 * m_R1) / d;
    } else if (m_Discriminant < 0.0f) {
        m_K1 = x0;
        m_K2 = m_R2 != 0.0f ? (rate0 - x0 * m_R1) / m_R2 : 0.0f;
    } else {
        m_K1 = x0;
        // The rate at t = 0 is r1 K1 + K2, solved here for K2.
        m_K2 = rate0 - x0 * m_R1;
    }
    return true;
}

float CSecondOrderGeneralSolution::Value(float t) const
{
    if (m_Discriminant > 0.0f)
        return m_K1 * std::exp(m_R1 * t) + m_K2 * std::exp(m_R2 * t);
    if (m_Discriminant < 0.0f)
        return std::exp(m_R1 * t) * (m_K1 * std::cos(m_R2 * t) + m_K2 * std::sin(m_R2 * t));
    return std::exp(m_R1 * t) * (m_K1 + m_K2 * t);
}

float CSecondOrderGeneralSolution::Derivative(float t) const
{
    const float a = m_R1, b = m_R2;
    if (m_Discriminant > 0.0f)
        return a * m_K1 * std::exp(a * t) + b * m_K2 * std::exp(b * t);
    if (m_Discriminant < 0.0f) {
        const float c = std::cos(b * t), s = std::sin(b * t);
        return std::exp(a * t) * (b * (m_K2 * c - m_K1 * s) + a * (m_K2 * s + m_K1 * c));
    }
    return std::exp(a * t) * (m_K2 + a * m_K1 + a * m_K2 * t);
}

float CSecondOrderGeneralSolution::SecondDerivative(float t) const
{
    const float a = m_R1, b = m_R2;
    if (m_Discriminant > 0.0f)
        return a * a * m_K1 * std::exp(a * t) + b * b * m_K2 * std::exp(b * t);
    if (m_Discriminant < 0.0f) {
        const float c = std::cos(b * t), s = std::sin(b * t);
        const float g = m_K2 * s + m_K1 * c;
        return std::exp(a * t) * (a * (2.0f * b * (m_K2 * c - m_K1 * s) + a * g) - b * b * g);
    }
    return a * std::exp(a * t) * (a * (m_K1 + m_K2 * t) + 2.0f * m_K2);
}

// No constant is added, so the value at t = 0 is generally not 0; the integral over a span is the
// difference of two calls.
float CSecondOrderGeneralSolution::Integral(float t) const
{
    const float a = m_R1, b = m_R2;
    if (m_Discriminant > 0.0f) {
        // A zero root (no spring) integrates to K t.
        const float i1 = a != 0.0f ? m_K1 / a * std::exp(a * t) : m_K1 * t;
        const float i2 = b != 0.0f ? m_K2 / b * std::exp(b * t) : m_K2 * t;
        return i1 + i2;
    }
    if (m_Discriminant < 0.0f) {
        const float c = std::cos(b * t), s = std::sin(b * t);
        const float q = a * a + b * b;
        if (q == 0.0f)
            return 0.0f;
        return std::exp(a * t) * ((a * s - b * c) * m_K2 + (a * c + b * s) * m_K1) / q;
    }
    if (a == 0.0f)
        return m_K1 * t + 0.5f * m_K2 * t * t;
    return std::exp(a * t) * (m_K1 + m_K2 * t - m_K2 / a) / a;
}
