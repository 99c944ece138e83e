#pragma once
// The element records of arrays older stored meshes hold, read only by the tolerant reader:
// "m_Skin" (vector of BoneWeights4: four float weights, four int bone indices; version 8 and
// older) and "m_Colors" (vector of ColorRGBA: one unsigned int, red in the low byte; version 5
// and older). Plain values.

#include <cstdint>

namespace MeshTransferFile
{
struct StoredBoneWeights4
{
    float weight[4] = {};
    int32_t boneIndex[4] = {};
    static const char* GetTypeString() { return "BoneWeights4"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(weight[0], "weight[0]");
        transfer.Transfer(weight[1], "weight[1]");
        transfer.Transfer(weight[2], "weight[2]");
        transfer.Transfer(weight[3], "weight[3]");
        transfer.Transfer(boneIndex[0], "boneIndex[0]");
        transfer.Transfer(boneIndex[1], "boneIndex[1]");
        transfer.Transfer(boneIndex[2], "boneIndex[2]");
        transfer.Transfer(boneIndex[3], "boneIndex[3]");
    }
};

// A 32-bit colour stored as one unsigned int (red in the low byte).
struct StoredColor32
{
    uint32_t rgba = 0;
    static const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(rgba, "rgba");
    }
};

}
