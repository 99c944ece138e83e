// Texture atlas packing and the rectangle tree it places with.
#include "Runtime/Graphics/PackTextures.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Graphics/Image/ImageBlit.h"
#include "Runtime/Graphics/Image/ImageRowFunctions.h"
#include "Runtime/Graphics/Image/ImageView.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

namespace PackTexturesDetail
{
constexpr int32_t kMaxShrinkSteps = 100;
constexpr float kFitSlack = 0.5f;
constexpr float kMinSpare = 1e-5f;
// An ETC2 alpha block that decodes to 255 everywhere (base 255, multiplier 0).
constexpr uint8_t kOpaqueEacAlphaBlock[8] = {0xFF, 0x00, 0, 0, 0, 0, 0, 0};

float AlignUp4(float value)
{
    return std::ceil(value / 4.0f) * 4.0f;
}

int32_t NextPowerOfTwo(int64_t value)
{
    int64_t result = 1;
    while (result < value && result < (int64_t(1) << 30))
        result <<= 1;
    return int32_t(result);
}

bool IsBlockCompressedAtlasFormat(int32_t format)
{
    return format == kTexFormatDXT1 || format == kTexFormatDXT5 || format == kTexFormatETC_RGB
        || format == kTexFormatETC2_RGB || format == kTexFormatETC2_RGBA;
}

int32_t InitialAtlasFormat(int32_t format)
{
    switch (format)
    {
        case kTexFormatARGB4444:
        case kTexFormatDXT1:
        case kTexFormatDXT5:
        case kTexFormatRGBA4444:
        case kTexFormatETC_RGB:
        case kTexFormatETC2_RGB:
        case kTexFormatETC2_RGBA: return format;
        default: return kTexFormatRGBA32;
    }
}

// The atlas format that holds both the atlas so far (f) and one more input (c).
int32_t MergeAtlasFormat(int32_t f, int32_t c)
{
    switch (f)
    {
        case kTexFormatARGB4444:
        case kTexFormatRGBA4444:
            return c == kTexFormatARGB4444 || c == kTexFormatRGBA4444 ? f : int32_t(kTexFormatRGBA32);
        case kTexFormatDXT1:
            return c == kTexFormatDXT1 || c == kTexFormatDXT5 ? c : int32_t(kTexFormatRGBA32);
        case kTexFormatDXT5:
            return c == kTexFormatDXT1 || c == kTexFormatDXT5 ? int32_t(kTexFormatDXT5) : int32_t(kTexFormatRGBA32);
        case kTexFormatETC_RGB:
            return c == kTexFormatETC_RGB || c == kTexFormatETC2_RGB || c == kTexFormatETC2_RGBA
                ? c
                : int32_t(kTexFormatRGBA32);
        case kTexFormatETC2_RGB:
            if (c == kTexFormatETC_RGB || c == kTexFormatETC2_RGB)
                return kTexFormatETC2_RGB;
            return c == kTexFormatETC2_RGBA ? int32_t(kTexFormatETC2_RGBA) : int32_t(kTexFormatRGBA32);
        case kTexFormatETC2_RGBA:
            return c == kTexFormatETC_RGB || c == kTexFormatETC2_RGB || c == kTexFormatETC2_RGBA
                ? int32_t(kTexFormatETC2_RGBA)
                : int32_t(kTexFormatRGBA32);
        default: return kTexFormatRGBA32;
    }
}

// The input's format: its CPU data's, else the stored one (-1 counts as ARGB32).
int32_t InputFormat(const Texture2D& texture)
{
    if (const SharedTextureData* data = texture.GetTextureData())
        return data->m_Format;
    return texture.GetTextureFormat() == -1 ? int32_t(kTexFormatARGB32) : texture.GetTextureFormat();
}

// Successive integer halves of a side above maxPOT (and above 4) until it fits or the halved
// value is 9 or less.
int32_t ReduceSide(int32_t side, int32_t maxPOT, bool& reduced)
{
    if (side <= maxPOT || side <= 4)
        return side;
    reduced = true;
    int32_t value = side;
    int32_t half = value / 2;
    while (half > maxPOT && half > 9)
    {
        value = half;
        half = value / 2;
    }
    return half;
}

struct Packing
{
    int32_t width;
    int32_t height;
    AtlasPackNode* node;
};

// The three placement orders: area, width then height, height then width (all descending).
void SortForRound(std::vector<int32_t>& order, const std::vector<Packing>& sizes, int32_t round)
{
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int32_t(i);
    std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
        const Packing& pa = sizes[size_t(a)];
        const Packing& pb = sizes[size_t(b)];
        if (round == 0)
            return int64_t(pa.width) * pa.height > int64_t(pb.width) * pb.height;
        if (round == 1)
            return pa.width != pb.width ? pa.width > pb.width : pa.height > pb.height;
        return pa.height != pb.height ? pa.height > pb.height : pa.width > pb.width;
    });
}

// One block-compressed input level into the atlas level (x, y in texels, multiples of 4).
void CopyBlocks(const uint8_t* source, int32_t sourceFormat, int32_t width, int32_t height, uint8_t* atlasLevel,
    int32_t atlasFormat, int32_t atlasWidth, int32_t x, int32_t y)
{
    const int32_t sourceBlockBytes = sourceFormat == kTexFormatDXT5 || sourceFormat == kTexFormatETC2_RGBA ? 16 : 8;
    const int32_t atlasBlockBytes = atlasFormat == kTexFormatDXT5 || atlasFormat == kTexFormatETC2_RGBA ? 16 : 8;
    const int32_t atlasBlocksWide = (atlasWidth + 3) / 4;
    const int32_t blocksWide = (width + 3) / 4, blocksHigh = (height + 3) / 4;
    const bool addAlpha = atlasBlockBytes == 16 && sourceBlockBytes == 8;
    for (int32_t row = 0; row < blocksHigh; ++row)
    {
        uint8_t* target = atlasLevel + (int64_t(atlasBlocksWide) * (y / 4 + row) + x / 4) * atlasBlockBytes;
        const uint8_t* from = source + int64_t(row) * blocksWide * sourceBlockBytes;
        for (int32_t block = 0; block < blocksWide; ++block, target += atlasBlockBytes, from += sourceBlockBytes)
        {
            if (!addAlpha)
                std::memcpy(target, from, size_t(atlasBlockBytes));
            else if (atlasFormat == kTexFormatDXT5)
            {
                std::memset(target, 0xFF, 8); // an opaque DXT5 alpha block
                std::memcpy(target + 8, from, 8);
            }
            else
            {
                std::memcpy(target, kOpaqueEacAlphaBlock, 8);
                std::memcpy(target + 8, from, 8);
            }
        }
    }
}

void CopyCompressedInputs(Texture2D& atlas, const std::vector<int32_t>& order, Texture2D* const* textures,
    const std::vector<Packing>& sizes)
{
    SharedTextureData& atlasData = *atlas.GetTextureData();
    const int32_t atlasFormat = atlasData.m_Format;
    for (int32_t index : order)
    {
        const Texture2D& texture = *textures[index];
        const SharedTextureData* data = texture.GetTextureData();
        if (data == nullptr || data->m_Data.empty())
        {
            ErrorStringMsg("Could not read texture data for texture '%s'. Make sure that Read/Write access is enabled "
                "in the texture importer advanced settings\n", texture.GetName());
            continue;
        }
        const Packing& packing = sizes[size_t(index)];
        int32_t x = int32_t(packing.node->x), y = int32_t(packing.node->y);
        int32_t width = packing.width, height = packing.height;
        const int32_t levels = std::min(data->m_MipCount, atlasData.m_MipCount);
        for (int32_t level = 0; level < levels; ++level)
        {
            const uint8_t* source = data->GetMipData(0, level);
            uint8_t* target = const_cast<uint8_t*>(atlasData.GetMipData(0, level));
            if (source == nullptr || target == nullptr)
                break;
            CopyBlocks(source, data->m_Format, width, height, target, atlasFormat,
                std::max(atlasData.m_Width >> level, 1), x, y);
            if (width < 8 || height < 8)
                break;
            x /= 2;
            y /= 2;
            width = std::max(width / 2, 4);
            height = std::max(height / 2, 4);
            if (x % 4 != 0 || y % 4 != 0)
                break;
        }
    }
}

void BlitInputs(Texture2D& atlas, const std::vector<int32_t>& order, Texture2D* const* textures,
    const std::vector<Packing>& sizes)
{
    ImageBuffer temporary(kMemTempAlloc);
    const int32_t atlasMips = atlas.GetTextureData()->m_MipCount;
    for (int32_t index : order)
    {
        Texture2D& texture = *textures[index];
        const SharedTextureData* data = texture.GetTextureData();
        const Packing& packing = sizes[size_t(index)];
        const int32_t x = int32_t(packing.node->x), y = int32_t(packing.node->y);
        const int32_t inputMips = data != nullptr ? data->m_MipCount : texture.GetMipmapCount();
        for (int32_t level = 0; level < std::min(inputMips, atlasMips); ++level)
        {
            ImageView atlasLevel;
            if (!atlas.GetImageReference(atlasLevel, 0, level))
                break;
            const int32_t width = packing.width >> level, height = packing.height >> level;
            if (width <= 0 || height <= 0)
                break;
            const ImageView target = atlasLevel.GetSubView(x >> level, y >> level, width, height);
            ImageView source;
            if (data != nullptr && texture.IsReadable() && !IsCompressedTextureFormat(data->m_Format))
            {
                const uint8_t* pixels = data->GetMipData(0, level);
                const int32_t sourceWidth = std::max(data->m_Width >> level, 1);
                const int32_t sourceHeight = std::max(data->m_Height >> level, 1);
                if (pixels != nullptr)
                    source = ImageView(sourceWidth, sourceHeight, GetRowBytesFromWidthAndFormat(sourceWidth,
                        data->m_Format), data->m_Format, const_cast<uint8_t*>(pixels));
            }
            else
            {
                temporary.SetFormat(std::max(width, 1), std::max(height, 1), kTexFormatRGBA32, false);
                if (texture.ExtractImage(temporary, kImageBlitBilinear, true, 0))
                    source = temporary;
            }
            if (!source.IsValid())
                continue;
            const bool sameSize = source.width == target.width && source.height == target.height;
            BlitImage(target, source, sameSize ? kImageBlitCopy : kImageBlitBilinear);
        }
    }
}

// Places every packing size in one of the three orders at the current atlas size; the order
// that fit stays in `order`. False when none did.
bool PlaceAll(AtlasPackNode& root, int32_t width, int32_t height, std::vector<Packing>& sizes,
    std::vector<int32_t>& order, int32_t padding, bool align)
{
    for (int32_t round = 0; round < 3; ++round)
    {
        SortForRound(order, sizes, round);
        root.Reset();
        root.SetArea(0.0f, 0.0f, float(width), float(height), AtlasPackNode::kEdgeAll);
        bool placed = true;
        for (int32_t index : order)
        {
            Packing& packing = sizes[size_t(index)];
            packing.node = root.Insert(float(packing.width), float(packing.height), float(padding), float(padding),
                align);
            if (packing.node == nullptr)
            {
                placed = false;
                break;
            }
        }
        if (placed)
            return true;
    }
    return false;
}

int32_t FinalAtlasFormat(int32_t format)
{
    if (format != kTexFormatARGB4444 && format != kTexFormatRGBA4444)
        return format;
    const GraphicsCaps* caps = GetGraphicsCaps();
    if (caps == nullptr)
        return format;
    if (caps->IsFormatSupported(67, kFormatUsageSample))
        return kTexFormatARGB4444;
    if (caps->IsFormatSupported(66, kFormatUsageSample))
        return kTexFormatRGBA4444;
    return kTexFormatRGBA32;
}
}

// ---- the rectangle tree

void AtlasPackNode::Reset()
{
    if (left != nullptr)
        KELVO_DELETE(left, kMemTempAlloc);
    if (right != nullptr)
        KELVO_DELETE(right, kMemTempAlloc);
    left = right = nullptr;
    x = y = width = height = 0.0f;
    used = false;
    edges = 0;
}

AtlasPackNode* AtlasPackNode::Insert(float w, float h, float padX, float padY, bool align)
{
    using namespace PackTexturesDetail;
    if (left != nullptr)
    {
        if (AtlasPackNode* node = left->Insert(w, h, padX, padY, align))
            return node;
        return right->Insert(w, h, padX, padY, align);
    }
    if (used)
        return nullptr;
    // On the right or bottom border the padding may shrink to what is left.
    if ((edges & kEdgeRight) != 0)
        padX = std::min(padX, std::max(width - w, 0.0f));
    if ((edges & kEdgeBottom) != 0)
        padY = std::min(padY, std::max(height - h, 0.0f));
    if (w + padX > width + kFitSlack || h + padY > height + kFitSlack)
        return nullptr;
    const float spareX = width - w, spareY = height - h;
    const bool snug = spareX <= std::max(2.0f * padX, kMinSpare) && spareY <= std::max(2.0f * padY, kMinSpare);
    const bool snugAligned = align && spareX < 4.0f && spareY < 4.0f;
    const bool splitX = spareX > spareY;
    float split = splitX ? w + padX : h + padY;
    if (align)
        split = AlignUp4(split);
    // A split that leaves nothing on the far side would only repeat this leaf.
    const bool noProgress = split >= (splitX ? width : height);
    if (snug || snugAligned || noProgress)
    {
        used = true;
        return this;
    }
    left = KELVO_NEW(AtlasPackNode, kMemTempAlloc)();
    right = KELVO_NEW(AtlasPackNode, kMemTempAlloc)();
    if (splitX)
    {
        left->SetArea(x, y, split, height, edges & ~uint32_t(kEdgeRight));
        right->SetArea(x + split, y, width - split, height, edges & ~uint32_t(kEdgeLeft));
    }
    else
    {
        left->SetArea(x, y, width, split, edges & ~uint32_t(kEdgeBottom));
        right->SetArea(x, y + split, width, height - split, edges & ~uint32_t(kEdgeTop));
    }
    return left->Insert(w, h, padX, padY, align);
}

// ---- packing

bool PackTexturesImpl(Texture2D* atlas, int32_t maxSize, int32_t count, Texture2D* const* textures, Rectf* rects,
    int32_t padding, uint32_t extraInitFlags)
{
    using namespace PackTexturesDetail;
    const int32_t maxPOT = NextPowerOfTwo(std::max(8, maxSize));
    std::vector<Packing> sizes(static_cast<size_t>(count));
    int32_t format = InitialAtlasFormat(InputFormat(*textures[0]));
    bool anyMips = false, allMips = true;
    int64_t area = 0;
    int32_t maxWidth = 0, maxHeight = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        bool reduced = false;
        sizes[size_t(i)] = {ReduceSide(textures[i]->GetDataWidth(), maxPOT, reduced),
            ReduceSide(textures[i]->GetDataHeight(), maxPOT, reduced), nullptr};
        format = reduced ? int32_t(kTexFormatRGBA32) : MergeAtlasFormat(format, InputFormat(*textures[i]));
        anyMips = anyMips || textures[i]->HasMipMap();
        allMips = allMips && textures[i]->HasMipMap();
        area += int64_t(sizes[size_t(i)].width) * sizes[size_t(i)].height;
        maxWidth = std::max(maxWidth, sizes[size_t(i)].width);
        maxHeight = std::max(maxHeight, sizes[size_t(i)].height);
    }
    if (anyMips && !allMips && IsBlockCompressedAtlasFormat(format))
        format = kTexFormatRGBA32;

    int32_t width = std::min(maxPOT, NextPowerOfTwo(std::max<int64_t>(maxWidth, int64_t(std::sqrt(double(area))))));
    int32_t height = std::min(maxPOT, NextPowerOfTwo(std::max<int64_t>(maxHeight, area / width)));
    AtlasPackNode root;
    std::vector<int32_t> order(static_cast<size_t>(count));
    int32_t shrinkSteps = 0;
    while (!PlaceAll(root, width, height, sizes, order, padding, IsBlockCompressedAtlasFormat(format)))
    {
        if (width == maxPOT && height == maxPOT)
        {
            if (++shrinkSteps >= kMaxShrinkSteps)
                return false;
            for (Packing& packing : sizes)
                if (packing.width > 4 && packing.height > 4)
                {
                    packing.width = packing.width * 3 / 4;
                    packing.height = packing.height * 3 / 4;
                }
            if (IsBlockCompressedAtlasFormat(format))
                format = kTexFormatRGBA32;
        }
        else if (width == maxPOT)
            height *= 2;
        else if (height == maxPOT)
            width *= 2;
        else if (width < height)
            width *= 2;
        else
            height *= 2;
    }

    format = FinalAtlasFormat(format);
    const uint32_t flags = (anyMips ? uint32_t(Texture2D::kMipmapMask) : 0u) | extraInitFlags;
    if (!atlas->InitTexture(width, height, format, flags, 1, -1))
    {
        ErrorStringObject("Unable to init atlas texture", atlas->GetInstanceID());
        return false;
    }
    for (int32_t i = 0; i < count; ++i)
    {
        const Packing& packing = sizes[size_t(i)];
        const float x = packing.node->x / float(width), y = packing.node->y / float(height);
        rects[i] = Rectf(x, y, (packing.node->x + float(packing.width)) / float(width) - x,
            (packing.node->y + float(packing.height)) / float(height) - y);
    }
    atlas->UnshareTextureData();
    SharedTextureData& atlasData = *atlas->GetTextureData();
    std::fill(atlasData.m_Data.begin(), atlasData.m_Data.end(), uint8_t(0));
    if (IsBlockCompressedAtlasFormat(format))
        CopyCompressedInputs(*atlas, order, textures, sizes);
    else
        BlitInputs(*atlas, order, textures, sizes);
    return true;
}

bool PackTextures(Texture2D* atlas, int32_t maxSize, int32_t count, Texture2D* const* textures, Rectf* rects,
    int32_t padding, bool finish, bool makeNoLongerReadable)
{
    if (atlas == nullptr || count < 0)
        return false;
    if (const GraphicsCaps* caps = GetGraphicsCaps())
        maxSize = std::min(maxSize, caps->maxTextureSize);
    std::vector<Texture2D*> unique;
    std::vector<int32_t> entryIndex(static_cast<size_t>(count), -1);
    for (int32_t i = 0; i < count; ++i)
    {
        if (textures[i] == nullptr)
            continue;
        const auto found = std::find(unique.begin(), unique.end(), textures[i]);
        entryIndex[size_t(i)] = int32_t(found - unique.begin());
        if (found == unique.end())
            unique.push_back(textures[i]);
    }
    if (!unique.empty())
    {
        std::vector<Rectf> uniqueRects(unique.size());
        if (!PackTexturesImpl(atlas, maxSize, int32_t(unique.size()), unique.data(), uniqueRects.data(), padding, 0))
            return false;
        for (int32_t i = 0; i < count; ++i)
            rects[i] = entryIndex[size_t(i)] >= 0 ? uniqueRects[size_t(entryIndex[size_t(i)])] : Rectf();
    }
    else
        std::fill(rects, rects + count, Rectf());
    if (finish)
        FinishPackedAtlas(atlas, makeNoLongerReadable);
    return true;
}

void FinishPackedAtlas(Texture2D* atlas, bool makeNoLongerReadable)
{
    if (atlas == nullptr || atlas->GetTextureData() == nullptr)
        return;
    if (!IsCompressedTextureFormat(atlas->GetTextureData()->m_Format))
        atlas->RebuildMipMap();
    atlas->Apply(false, makeNoLongerReadable);
}
