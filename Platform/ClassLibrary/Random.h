#pragma once
// System.Random: the managed library's subtractive generator, so a seed gives the same
// sequence as there. Without a seed each instance draws a distinct seed from a process-wide
// source (two generators made in the same millisecond do not repeat each other).

#include <cstdint>
#include "Platform/ScriptRuntime/Array.h"
#include "Platform/ScriptRuntime/Reflection.h"

namespace System
{
class Random : public Object
{
    KELVO_CLASS(Random, Object)

public:
    Random();
    explicit Random(int32_t seed);

    // [0, 2147483647)
    virtual int32_t Next();
    // [0, maxValue); a negative maxValue raises ArgumentOutOfRangeException.
    virtual int32_t Next(int32_t maxValue);
    // [minValue, maxValue); minValue > maxValue raises ArgumentOutOfRangeException.
    virtual int32_t Next(int32_t minValue, int32_t maxValue);
    // [0, 1)
    virtual double NextDouble();
    virtual void NextBytes(const managed::Ref<managed::Array<uint8_t>>& buffer);

protected:
    virtual double Sample();

private:
    void Seed(int32_t seed);
    int32_t InternalSample();
    double GetSampleForLargeRange();

    int32_t m_Next = 0;
    int32_t m_NextP = 0;
    int32_t m_SeedArray[56] = {};
};
}
