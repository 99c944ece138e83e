#pragma once
// Texture atlas packing: places a list of Texture2D objects into one atlas Texture2D and
// returns, per input, its rectangle in normalised atlas units.
//
// The atlas size starts from the total area in powers of two; three placement orders (area,
// width, height, each descending) are tried per size; the atlas grows until the maximum, where
// the inputs shrink to three quarters until they fit (at most 100 times). The atlas keeps a
// block-compressed format when every input allows it (blocks copied as they are, DXT1 -> DXT5
// and ETC -> ETC2 RGBA converted per block), else RGBA32 with every mip blitted.
//
// AtlasPackNode is the rectangle tree the placement uses: a node is a leaf until a rectangle
// splits it; edge flags mark the sides that lie on the atlas border. Main thread only.

#include <cstdint>
#include "Runtime/Math/Rect.h"

class Texture2D;

struct AtlasPackNode
{
    enum EdgeFlags : uint32_t
    {
        kEdgeLeft = 1,
        kEdgeRight = 2,
        kEdgeTop = 4,
        kEdgeBottom = 8,
        kEdgeAll = 15,
    };

    AtlasPackNode() = default;
    ~AtlasPackNode() { Reset(); }
    AtlasPackNode(const AtlasPackNode&) = delete;
    AtlasPackNode& operator=(const AtlasPackNode&) = delete;

    // The node that takes a width x height rectangle with the padding, or null. With align the
    // split positions round up to multiples of 4 (block-compressed atlases).
    AtlasPackNode* Insert(float width, float height, float padX, float padY, bool align);
    // Frees the children and clears the node (rectangle, flags, occupancy).
    void Reset();
    void SetArea(float inX, float inY, float inWidth, float inHeight, uint32_t inEdges)
    {
        x = inX;
        y = inY;
        width = inWidth;
        height = inHeight;
        edges = inEdges;
    }

    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
    AtlasPackNode* left = nullptr; // owned, label TempAlloc
    AtlasPackNode* right = nullptr; // owned, label TempAlloc
    bool used = false;
    uint32_t edges = 0;
};

// Packs textures[0..count) into atlas (duplicates once, null entries get (0, 0, 0, 0)) with at
// most maxSize (and the device's maximum) per side. False when the atlas cannot be initialised
// ("Unable to init atlas texture") or nothing fits after the shrink steps (silently); rects
// are written only on success. With finish the atlas is finished (FinishPackedAtlas). All-null
// input returns true and leaves the atlas untouched.
bool PackTextures(Texture2D* atlas, int32_t maxSize, int32_t count, Texture2D* const* textures, Rectf* rects,
    int32_t padding, bool finish, bool makeNoLongerReadable);
// The packing of a list without duplicates or nulls.
bool PackTexturesImpl(Texture2D* atlas, int32_t maxSize, int32_t count, Texture2D* const* textures, Rectf* rects,
    int32_t padding, uint32_t extraInitFlags);
// Rebuilds the mips of an uncompressed atlas, makes it non-readable when asked, and uploads it.
void FinishPackedAtlas(Texture2D* atlas, bool makeNoLongerReadable);
