// x(t) solving a x'' + b x' + c x = 0 in closed form: two real roots, a complex pair (alpha = r1, beta = r2) or a
// double root, by the sign of the discriminant. The wheels' springs are stepped with it.
#pragma once

#include "physics/SingleVariableFunction.h"

class CSecondOrderGeneralSolution : public CSingleVariableFunction
{
public:
    float m_Discriminant = 0.0f;
    float m_R1 = 0.0f;
    float m_R2 = 0.0f;
    float m_K1 = 0.0f;
    float m_K2 = 0.0f;

    // a must not be 0 (callers refuse such springs); then everything is finite.
    CSecondOrderGeneralSolution(float a, float b, float c);
    // false (and K1, K2 left as they were) when two real roots coincide in float.
    bool SetInitialConditions(float x0, float rate0);
    float Value(float t) const override;
    float Derivative(float t) const override;
    float SecondDerivative(float t) const override;
    float Integral(float t) const override;
};
