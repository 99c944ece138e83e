#include "Runtime/Graphics/TextureIdMap.h"
#include <map>
#include "Runtime/Memory/LabelledStlAllocator.h"

namespace TextureIdMapDetail
{
typedef std::map<TextureID, Texture*, std::less<TextureID>,
    LabelledStlAllocator<std::pair<const TextureID, Texture*>, kMemTextureId>> Map;
Map* g_Map = nullptr;
}

void TextureIdMap::Initialize()
{
    using namespace TextureIdMapDetail;
    if (g_Map == nullptr)
        g_Map = new Map();
}

void TextureIdMap::Cleanup()
{
    using namespace TextureIdMapDetail;
    delete g_Map;
    g_Map = nullptr;
}

void TextureIdMap::Insert(TextureID texture, Texture* owner)
{
    if (TextureIdMapDetail::g_Map != nullptr)
        TextureIdMapDetail::g_Map->emplace(texture, owner);
}

bool TextureIdMap::Remove(TextureID texture)
{
    return TextureIdMapDetail::g_Map != nullptr && TextureIdMapDetail::g_Map->erase(texture) != 0;
}

Texture* TextureIdMap::Find(TextureID texture)
{
    using namespace TextureIdMapDetail;
    if (g_Map == nullptr)
        return nullptr;
    const Map::const_iterator it = g_Map->find(texture);
    return it != g_Map->end() ? it->second : nullptr;
}

size_t TextureIdMap::GetCount()
{
    return TextureIdMapDetail::g_Map != nullptr ? TextureIdMapDetail::g_Map->size() : 0;
}
