// A function of one variable with its first two derivatives and an antiderivative.
#pragma once

class CSingleVariableFunction
{
public:
    virtual ~CSingleVariableFunction() = default;
    virtual float Value(float t) const = 0;
    virtual float Derivative(float t) const = 0;
    virtual float SecondDerivative(float t) const = 0;
    virtual float Integral(float t) const = 0;
};
