#pragma once
// Stored forms shared by the lighting records: "SphericalHarmonicsL2" holding the 27 floats
// "sh[ 0]" .. "sh[26]" (two-wide index, channel-major), and the class records that references
// to cubemaps, flares, lights and light probes check against (known from the class table, so the
// references work where those classes are only declared).

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "serialize/SerializeTraits.h"

class Cubemap;
class Flare;
class Light;
class LightProbes;

template<>
struct ReferenceClass<Cubemap>
{
    static const RTTI& GetType() { return GetEngineClassType(kClassIDCubemap); }
};
template<>
struct ReferenceClass<Flare>
{
    static const RTTI& GetType() { return GetEngineClassType(kClassIDFlare); }
};
template<>
struct ReferenceClass<Light>
{
    static const RTTI& GetType() { return GetEngineClassType(kClassIDLight); }
};
template<>
struct ReferenceClass<LightProbes>
{
    static const RTTI& GetType() { return GetEngineClassType(kClassIDLightProbes); }
};

template<>
struct SerializeTraits<SphericalHarmonicsL2> : SerializeTraitsPlainValue<SphericalHarmonicsL2, 108>
{
    static const char* GetTypeString(const SphericalHarmonicsL2* = nullptr) { return "SphericalHarmonicsL2"; }

    static constexpr const char* kNames[27] = {"sh[ 0]", "sh[ 1]", "sh[ 2]", "sh[ 3]", "sh[ 4]", "sh[ 5]", "sh[ 6]",
        "sh[ 7]", "sh[ 8]", "sh[ 9]", "sh[10]", "sh[11]", "sh[12]", "sh[13]", "sh[14]", "sh[15]", "sh[16]", "sh[17]",
        "sh[18]", "sh[19]", "sh[20]", "sh[21]", "sh[22]", "sh[23]", "sh[24]", "sh[25]", "sh[26]"};

    template<class TransferFunction>
    static void Transfer(SphericalHarmonicsL2& data, TransferFunction& transfer)
    {
        for (int channel = 0; channel < SphericalHarmonicsL2::kChannelCount; ++channel)
        {
            for (int k = 0; k < SphericalHarmonicsL2::kCoefficientCount; ++k)
                transfer.Transfer(data.GetCoefficient(channel, k), kNames[channel * SphericalHarmonicsL2::kCoefficientCount + k]);
        }
    }
};
