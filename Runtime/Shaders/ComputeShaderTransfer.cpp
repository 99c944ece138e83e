// ComputeShader: the stored form of its variants, for every transfer kind, and the class's
// registration.
#include <algorithm>
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/SerializedShaderTransfer.h"
#include "serialize/SerializeTraits.h"
#include "serialize/TransferBase.h"

// "staticvector" of three "unsigned int": a stored count, then that many values. Read through a
// temporary array so the count is checked against the bytes left before anything is taken;
// the first three values are kept, slots past a shorter count keep theirs.
template<>
struct SerializeTraits<ComputeThreadGroupSize>
{
    typedef ComputeThreadGroupSize value_type;
    static const char* GetTypeString(const ComputeThreadGroupSize* = nullptr) { return "staticvector"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsContainer = false;
    static constexpr bool kMightContainReferences = false;
    static constexpr int32_t kMinimumByteSize = 4;

    template<class TransferFunction>
    static void Transfer(ComputeThreadGroupSize& data, TransferFunction& transfer)
    {
        std::vector<uint32_t> values(std::begin(data.values), std::end(data.values));
        transfer.TransferSTLStyleArray(values, kNoTransferMetaFlags);
        if constexpr (TransferFunction::IsReading())
        {
            if (transfer.HasFailed())
                return;
            std::copy_n(values.begin(), std::min<size_t>(values.size(), 3), data.values);
        }
    }
};

template<class TransferFunction>
void ComputeShaderResource::Transfer(TransferFunction& transfer)
{
    SerializedShaderTransferDetail::TransferPropertyName(transfer, name, "name");
    SerializedShaderTransferDetail::TransferPropertyName(transfer, generatedName, "generatedName");
    transfer.Transfer(bindPoint, "bindPoint");
    transfer.Transfer(samplerBindPoint, "samplerBindPoint");
    transfer.Transfer(texDimension, "texDimension");
}

template<class TransferFunction>
void ComputeShaderBuiltinSampler::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(sampler, "sampler");
    transfer.Transfer(bindPoint, "bindPoint");
}

template<class TransferFunction>
void ComputeShaderParam::Transfer(TransferFunction& transfer)
{
    SerializedShaderTransferDetail::TransferPropertyName(transfer, name, "name");
    transfer.Transfer(type, "type");
    transfer.Transfer(offset, "offset");
    transfer.Transfer(arraySize, "arraySize");
    transfer.Transfer(rowCount, "rowCount");
    transfer.Transfer(colCount, "colCount");
}

template<class TransferFunction>
void ComputeShaderCB::Transfer(TransferFunction& transfer)
{
    SerializedShaderTransferDetail::TransferPropertyName(transfer, name, "name");
    transfer.Transfer(byteSize, "byteSize");
    transfer.Transfer(params, "params");
}

template<class TransferFunction>
void ComputeShaderKernel::Transfer(TransferFunction& transfer)
{
    SerializedShaderTransferDetail::TransferPropertyName(transfer, name, "name");
    transfer.Transfer(cbs, "cbs");
    transfer.Transfer(textures, "textures");
    transfer.Transfer(builtinSamplers, "builtinSamplers");
    transfer.Transfer(inBuffers, "inBuffers");
    transfer.Transfer(outBuffers, "outBuffers");
    transfer.Transfer(code, "code");
    transfer.Transfer(threadGroupSize, "threadGroupSize");
}

template<class TransferFunction>
void ComputeShaderVariant::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(targetRenderer, "targetRenderer");
    transfer.Transfer(targetLevel, "targetLevel");
    transfer.Transfer(kernels, "kernels");
    transfer.Transfer(constantBuffers, "constantBuffers");
    transfer.Transfer(resourcesResolved, "resourcesResolved");
    transfer.Align();
}

template<class TransferFunction>
void ComputeShader::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Variants, "variants");
}

KELVO_IMPLEMENT_ENGINE_CLASS(ComputeShader, kClassIDComputeShader, "Core");
