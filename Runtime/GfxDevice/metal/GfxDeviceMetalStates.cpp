// Depth-stencil states of the Metal device: the engine's depth and stencil descriptions with
// the inverted-projection flag and the planes of the bound depth target, made once per key.
#include <cstring>
#include "Platform/iOS/Metal/MTLDevice.h"
#include "Platform/iOS/Metal/MTLResources.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GraphicsCapsMetal.h"

namespace GfxDeviceMetalStatesDetail
{
// Engine compare 0-8 (0 disabled, 1 never, 2 less, 3 equal, 4 less-equal, 5 greater,
// 6 not-equal, 7 greater-equal, 8 always). Depth is mirrored for reversed depth.
const MTLCompareFunction kDepthCompare[9] = {MTLCompareFunctionAlways, MTLCompareFunctionNever,
    MTLCompareFunctionGreater, MTLCompareFunctionEqual, MTLCompareFunctionGreaterEqual, MTLCompareFunctionLess,
    MTLCompareFunctionNotEqual, MTLCompareFunctionLessEqual, MTLCompareFunctionAlways};
const MTLCompareFunction kStencilCompare[9] = {MTLCompareFunctionAlways, MTLCompareFunctionNever,
    MTLCompareFunctionLess, MTLCompareFunctionEqual, MTLCompareFunctionLessEqual, MTLCompareFunctionGreater,
    MTLCompareFunctionNotEqual, MTLCompareFunctionGreaterEqual, MTLCompareFunctionAlways};
const MTLStencilOperation kStencilOperation[9] = {MTLStencilOperationKeep, MTLStencilOperationZero,
    MTLStencilOperationReplace, MTLStencilOperationIncrementClamp, MTLStencilOperationDecrementClamp,
    MTLStencilOperationInvert, MTLStencilOperationIncrementWrap, MTLStencilOperationDecrementWrap,
    MTLStencilOperationKeep};

// Values outside the tables are taken as their first entry.
template<typename T>
T Lookup(const T (&table)[9], uint8_t value)
{
    return table[value < 9 ? value : 0];
}

MTLRef<MTLStencilDescriptor> Face(uint8_t compare, uint8_t pass, uint8_t fail, uint8_t depthFail,
    const GfxStencilState& state)
{
    if (compare == 0)
        return nullptr;
    auto face = std::make_shared<MTLStencilDescriptor>();
    face->stencilCompareFunction = Lookup(kStencilCompare, compare);
    face->stencilFailureOperation = Lookup(kStencilOperation, fail);
    face->depthFailureOperation = Lookup(kStencilOperation, depthFail);
    face->depthStencilPassOperation = Lookup(kStencilOperation, pass);
    face->readMask = state.readMask;
    face->writeMask = state.writeMask;
    return face;
}
}

GfxDeviceMetal::DepthStencilKey GfxDeviceMetal::MakeDepthStencilKey() const
{
    DepthStencilKey key;
    std::memset(&key, 0, sizeof(key));
    key.depthState = m_Context.depthState;
    key.stencilState = m_Context.stencilState;
    key.invertProjection = GetInvertProjectionMatrix() ? 1 : 0;
    const RenderSurfaceMetal* depth = static_cast<const RenderSurfaceMetal*>(m_Context.setup.depth);
    key.hasDepthAttachment = depth != nullptr && depth->texture != nullptr && depth->texture->pixelFormat() != 0;
    key.hasStencilAttachment = depth != nullptr && depth->secondTexture != nullptr
        && depth->secondTexture->pixelFormat() != 0;
    return key;
}

MTLRef<MTLDepthStencilState> GfxDeviceMetal::GetDepthStencilState(const DepthStencilKey& key)
{
    DepthStencilCreator creator{*this};
    return m_DepthStencilCache.Get(key, creator);
}

MTLRef<MTLDepthStencilState> GfxDeviceMetal::CreateDepthStencilState(const DepthStencilKey& key)
{
    using namespace GfxDeviceMetalStatesDetail;
    MTLRef<MTLStencilDescriptor> front, back;
    if (key.stencilState != nullptr && key.hasStencilAttachment)
    {
        const GfxStencilState& s = key.stencilState->sourceState;
        front = Face(s.frontFunc, s.frontPass, s.frontFail, s.frontDepthFail, s);
        back = Face(s.backFunc, s.backPass, s.backFail, s.backDepthFail, s);
    }
    MTLDepthStencilDescriptor descriptor;
    const GfxDepthState depth = key.depthState != nullptr ? key.depthState->sourceState : GfxDepthState{0, 0};
    descriptor.depthCompareFunction = Lookup(kDepthCompare, depth.depthFunc);
    descriptor.depthWriteEnabled = depth.depthWrite != 0 && key.hasDepthAttachment;
    const bool swap = GetGraphicsCapsMetal().metalBeforeOS8_1 && key.invertProjection;
    descriptor.frontFaceStencil = swap ? back : front;
    descriptor.backFaceStencil = swap ? front : back;
    descriptor.label = "DepthState";
    return m_Device->newDepthStencilStateWithDescriptor(descriptor);
}
