#include "Runtime/Shaders/SerializedPass.h"

#include <unordered_map>
#include "Runtime/Shaders/ShaderKeywords.h"

namespace SerializedPassDetail
{
// Calls visit(name, nameIndex) for every named record of the sub-program, in the order the
// table hands out indices.
template<typename Visit>
void ForEachNamedRecord(SerializedSubProgram& sub, Visit&& visit)
{
    auto all = [&visit](auto& records) {
        for (auto& record : records)
            visit(record.m_Name, record.m_NameIndex);
    };
    all(sub.m_VectorParams);
    all(sub.m_MatrixParams);
    all(sub.m_TextureParams);
    all(sub.m_UAVParams);
    all(sub.m_ConstantBuffers);
    for (ConstantBuffer& buffer : sub.m_ConstantBuffers)
    {
        all(buffer.m_VectorParams);
        all(buffer.m_MatrixParams);
        all(buffer.m_StructParams);
        for (StructParameter& structure : buffer.m_StructParams)
        {
            all(structure.m_VectorMembers);
            all(structure.m_MatrixMembers);
        }
    }
    all(sub.m_ConstantBufferBindings);
    all(sub.m_BufferParams);
}

template<typename Visit>
void ForEachSubProgram(SerializedPass& pass, Visit&& visit)
{
    for (int32_t stage = kProgramStageVertex; stage <= kProgramStageDomain; ++stage)
    {
        if ((pass.m_ProgramMask & (uint32_t(1) << stage)) == 0)
            continue;
        for (SerializedSubProgram& sub : pass.GetProgram(ShaderProgramStage(stage)).m_SubPrograms)
            visit(sub);
    }
}

}

SerializedProgram& SerializedPass::GetProgram(ShaderProgramStage stage)
{
    switch (stage)
    {
        case kProgramStageVertex: return progVertex;
        case kProgramStageFragment: return progFragment;
        case kProgramStageGeometry: return progGeometry;
        case kProgramStageHull: return progHull;
        default: return progDomain;
    }
}

int32_t GetPassNameIndex(SerializedPass::NameIndexMap& table, const core::string& name)
{
    auto it = table.find(name);
    if (it != table.end())
        return it->second;
    const int32_t index = int32_t(table.size());
    table.emplace(name, index);
    return index;
}

void BuildPassNameIndices(SerializedPass& pass)
{
    using namespace SerializedPassDetail;
    pass.m_NameIndices.clear();
    ForEachSubProgram(pass, [&pass](SerializedSubProgram& sub) {
        ForEachNamedRecord(sub, [&pass](const core::string& name, int32_t& nameIndex) {
            nameIndex = GetPassNameIndex(pass.m_NameIndices, name);
        });
        std::vector<uint16_t>().swap(sub.m_KeywordIndices);
        for (int32_t k = 0; k < ShaderKeywordRegistry::kMaxKeywords; ++k)
        {
            if (sub.m_KeywordSet.IsEnabled(k))
                sub.m_KeywordIndices.push_back(
                    uint16_t(GetPassNameIndex(pass.m_NameIndices, core::string(ShaderKeywordRegistry::GetName(k)))));
        }
    });
}

void ResolvePassNameIndices(SerializedPass& pass)
{
    using namespace SerializedPassDetail;
    std::unordered_map<int32_t, core::string> names;
    names.reserve(pass.m_NameIndices.size());
    for (const auto& entry : pass.m_NameIndices)
        names.emplace(entry.second, entry.first);
    ForEachSubProgram(pass, [&names](SerializedSubProgram& sub) {
        ForEachNamedRecord(sub, [&names](core::string& name, int32_t& nameIndex) {
            if (nameIndex == -1)
                return;
            auto it = names.find(nameIndex);
            if (it != names.end())
                name = it->second;
        });
        sub.m_KeywordSet.Clear();
        for (uint16_t index : sub.m_KeywordIndices)
        {
            auto it = names.find(index);
            if (it != names.end())
                sub.m_KeywordSet.Enable(GetKeywordIndex(it->second.c_str()));
        }
    });
}

int32_t GetPassTypeFromTags(int32_t defaultType, const SerializedTagMap& tags)
{
    auto it = tags.find(kShaderTagLightMode);
    if (it == tags.end())
        return defaultType;
    for (int32_t i = 0; i < kPassTypeCount; ++i)
    {
        if (ShaderTagRegistry::GetPassTypeTagID(i) == it->second)
            return i;
    }
    return kPassNeverExecuted;
}
