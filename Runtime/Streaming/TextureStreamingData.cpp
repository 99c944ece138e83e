#include "Runtime/Streaming/TextureStreamingData.h"

#include <algorithm>
#include <cstring>
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Memory/MemoryManager.h"

TextureStreamingData::TextureStreamingData(MemLabelId label)
    : ThreadSharedObject<TextureStreamingData>(label), textures(label), renderers(label), references(label),
      textureActive(label)
{
    std::fill(std::begin(freeBlockHeads), std::end(freeBlockHeads), -1);
    ReserveMinimum();
}

void TextureStreamingData::ReserveMinimum()
{
    textures.reserve(kMinimumCapacity);
    renderers.reserve(kMinimumCapacity);
    textureActive.reserve(kMinimumCapacity);
}

TextureStreamingData* TextureStreamingData::Clone() const
{
    TextureStreamingData* copy = KELVO_NEW(TextureStreamingData, m_Label)(m_Label);
    copy->textures.assign(textures.begin(), textures.end());
    copy->renderers.assign(renderers.begin(), renderers.end());
    copy->references.assign(references.begin(), references.end());
    copy->textureActive.assign(textureActive.begin(), textureActive.end());
    copy->freeRecordHead = freeRecordHead;
    copy->liveTextures = liveTextures;
    copy->freeTextures = freeTextures;
    std::copy(std::begin(freeBlockHeads), std::end(freeBlockHeads), copy->freeBlockHeads);
    copy->usedReferences = usedReferences;
    copy->freeReferences = freeReferences;
    return copy;
}

TextureStreamingData* TextureStreamingData::Compacted() const
{
    TextureStreamingData* copy = KELVO_NEW(TextureStreamingData, m_Label)(m_Label);
    copy->textures.assign(textures.begin(), textures.end());
    copy->renderers.assign(renderers.begin(), renderers.end());
    copy->textureActive.assign(textureActive.begin(), textureActive.end());
    copy->freeRecordHead = freeRecordHead;
    copy->liveTextures = liveTextures;
    copy->freeTextures = freeTextures;
    copy->references.reserve(size_t(usedReferences));
    for (StreamingRendererRecord& renderer : copy->renderers)
    {
        const int32_t count = renderer.ReferenceCount();
        if (count == 0 || renderer.firstReference < 0)
            continue;
        const StreamingTextureReference* block = references.data() + renderer.firstReference;
        renderer.firstReference = int32_t(copy->references.size());
        copy->references.insert(copy->references.end(), block, block + count);
    }
    copy->usedReferences = int64_t(copy->references.size());
    return copy;
}

int32_t TextureStreamingData::TakeTextureRecord()
{
    if (freeRecordHead != -1)
    {
        const int32_t index = freeRecordHead;
        freeRecordHead = int32_t(textures[size_t(index)].residentSize[0]);
        --freeTextures;
        textureActive[size_t(index)] = 0;
        return index;
    }
    textures.push_back(StreamingTextureRecord());
    textureActive.push_back(0);
    return int32_t(textures.size() - 1);
}

void TextureStreamingData::FreeTextureRecord(int32_t index)
{
    StreamingTextureRecord& record = textures[size_t(index)];
    record = StreamingTextureRecord();
    record.texelCount = kStreamingFreeTexel;
    record.residentSize[0] = uint32_t(freeRecordHead);
    textureActive[size_t(index)] = 0;
    freeRecordHead = index;
    ++freeTextures;
}

int32_t TextureStreamingData::AllocateBlock(int32_t rendererIndex, int32_t count)
{
    StreamingRendererRecord& renderer = renderers[size_t(rendererIndex)];
    const uint32_t flags = renderer.countAndFlags & ~StreamingRendererRecord::kCountMask;
    if (count <= 0)
    {
        renderer.firstReference = -1;
        renderer.countAndFlags = flags;
        return -1;
    }
    int32_t start;
    if (count <= kStreamingMaxReusedBlock && freeBlockHeads[count] != -1)
    {
        start = freeBlockHeads[count];
        freeBlockHeads[count] = references[size_t(start)].textureIndex;
        freeReferences -= count;
    }
    else
    {
        start = int32_t(references.size());
        references.resize_uninitialized(references.size() + size_t(count));
    }
    usedReferences += count;
    renderer.firstReference = start;
    renderer.countAndFlags = flags | uint32_t(count);
    return start;
}

void TextureStreamingData::ReleaseBlock(int32_t rendererIndex)
{
    StreamingRendererRecord& renderer = renderers[size_t(rendererIndex)];
    const int32_t count = renderer.ReferenceCount();
    if (count > 0 && renderer.firstReference >= 0)
    {
        usedReferences -= count;
        freeReferences += count;
        if (count <= kStreamingMaxReusedBlock)
        {
            references[size_t(renderer.firstReference)].textureIndex = freeBlockHeads[count];
            freeBlockHeads[count] = renderer.firstReference;
        }
    }
    renderer.firstReference = -1;
    renderer.countAndFlags &= ~StreamingRendererRecord::kCountMask;
}

bool TextureStreamingData::ShouldCompact(double fraction) const
{
    return !references.empty() && double(freeReferences) > fraction * double(references.size());
}

void TextureStreamingData::RebuildTextureActive()
{
    for (size_t i = 0; i < textures.size(); ++i)
        textureActive[i] = textures[i].IsFree() ? 0 : 1;
}

TextureStreamingData* MakeUniqueStreamingData(TextureStreamingData*& data)
{
    if (data->GetRefCount() == 1)
        return data;
    TextureStreamingData* copy = data->Clone();
    data->Release();
    data = copy;
    return data;
}
