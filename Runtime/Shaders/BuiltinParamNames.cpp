#include "Runtime/Shaders/BuiltinParamNames.h"

#include <algorithm>
#include <cstring>
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace BuiltinParamNamesDetail
{
const char* const kNonInit = "<noninit>";

// Table 0, then table 1, table 2 and table 3, in index order.
const char* const kPrimaryNames[] = {
    "kelvo_ObjectToWorld", "kelvo_WorldToObject", "kelvo_MatrixV", "kelvo_MatrixInvV", "glstate_matrix_projection",
    "kelvo_MatrixVP",
    // vectors
    "kelvo_LightColor0", "kelvo_LightColor1", "kelvo_LightColor2", "kelvo_LightColor3", "kelvo_LightColor4",
    "kelvo_LightColor5", "kelvo_LightColor6", "kelvo_LightColor7", "kelvo_LightPosition0", "kelvo_LightPosition1",
    "kelvo_LightPosition2", "kelvo_LightPosition3", "kelvo_LightPosition4", "kelvo_LightPosition5",
    "kelvo_LightPosition6", "kelvo_LightPosition7", "kelvo_SpotDirection0", "kelvo_SpotDirection1",
    "kelvo_SpotDirection2", "kelvo_SpotDirection3", "kelvo_SpotDirection4", "kelvo_SpotDirection5",
    "kelvo_SpotDirection6", "kelvo_SpotDirection7", "kelvo_LightAtten0", "kelvo_LightAtten1", "kelvo_LightAtten2",
    "kelvo_LightAtten3", "kelvo_LightAtten4", "kelvo_LightAtten5", "kelvo_LightAtten6", "kelvo_LightAtten7",
    "kelvo_VertexLightParams", "glstate_lightmodel_ambient", "_WorldSpaceLightPos0", "_LightColor0",
    "_WorldSpaceCameraPos", "kelvo_WorldTransformParams", "_ProjectionParams", "_ScreenParams", "_ZBufferParams",
    "kelvo_OrthoParams", "_LightPositionRange", "_LightProjectionParams", "kelvo_Ambient", "kelvo_LightmapFade",
    "kelvo_OcclusionMaskSelector", "kelvo_ProbesOcclusion", "_ShadowOffsets0", "_ShadowOffsets1", "_ShadowOffsets2",
    "_ShadowOffsets3", "_LightShadowData", "kelvo_LightShadowBias", "_LightSplitsNear", "_LightSplitsFar",
    "kelvo_ShadowSplitSpheres0", "kelvo_ShadowSplitSpheres1", "kelvo_ShadowSplitSpheres2",
    "kelvo_ShadowSplitSpheres3", "kelvo_ShadowSplitSqRadii", "kelvo_ShadowCascadeScales",
    "kelvo_ShadowFadeCenterAndType", "kelvo_ShadowColor", "kelvo_LODFade", "kelvo_RenderingLayer",
    "kelvo_LightmapST", "kelvo_DynamicLightmapST", "kelvo_SHAr", "kelvo_SHAg", "kelvo_SHAb", "kelvo_SHBr",
    "kelvo_SHBg", "kelvo_SHBb", "kelvo_SHC", "_Time", "_LastTime", "_SinTime", "_CosTime", "_PiTime",
    "kelvo_DeltaTime", "kelvo_4LightPosX0", "kelvo_4LightPosY0", "kelvo_4LightPosZ0", "kelvo_4LightAtten0",
    "kelvo_FogStart", "kelvo_FogEnd", "kelvo_FogDensity", "kelvo_FogColor", "kelvo_FogParams",
    "kelvo_CameraWorldClipPlanes0", "kelvo_CameraWorldClipPlanes1", "kelvo_CameraWorldClipPlanes2",
    "kelvo_CameraWorldClipPlanes3", "kelvo_CameraWorldClipPlanes4", "kelvo_CameraWorldClipPlanes5",
    "kelvo_AmbientSky", "kelvo_AmbientEquator", "kelvo_AmbientGround", "kelvo_IndirectSpecColor",
    "kelvo_SpecCube0_HDR", "kelvo_SpecCube0_BoxMax", "kelvo_SpecCube0_BoxMin", "kelvo_SpecCube0_ProbePosition",
    "kelvo_SpecCube1_HDR", "kelvo_SpecCube1_BoxMax", "kelvo_SpecCube1_BoxMin", "kelvo_SpecCube1_ProbePosition",
    "kelvo_BillboardNormal", "kelvo_BillboardTangent", "kelvo_BillboardCameraParams", "kelvo_ProbeVolumeMin",
    "kelvo_ProbeVolumeSizeInv", "kelvo_ProbeVolumeParams", "kelvo_StereoEyeIndex",
    "kelvo_LightIndicesOffsetAndCount", "kelvo_4LightIndices0", "kelvo_4LightIndices1",
    "kelvo_ReflectionProbeIndicesOffsetAndCount", "kelvo_MotionVectorsParams", "kelvo_HalfStereoSeparation",
    // matrices
    "glstate_matrix_projection", "kelvo_MatrixV", "kelvo_MatrixInvV", "kelvo_MatrixVP", "kelvo_WorldToCamera",
    "kelvo_CameraToWorld", "kelvo_WorldToShadow0", "kelvo_WorldToShadow1", "kelvo_WorldToShadow2",
    "kelvo_WorldToShadow3", "kelvo_LightmapMatrix", "kelvo_Projector", "kelvo_ProjectorDistance",
    "kelvo_ProjectorClip", "kelvo_GUIClipTextureMatrix", "kelvo_WorldToLight", "kelvo_CameraProjection",
    "kelvo_CameraInvProjection", "kelvo_ProbeVolumeWorldToObject", "kelvo_MatrixPreviousM",
    "kelvo_MatrixPreviousMI",
    // textures
    "white", "black", "red", "gray", "grey", "linearGray", "linearGrey", "grayscaleRamp", "greyscaleRamp", "bump",
    "blackCube", "lightmap", "kelvo_Lightmap", "kelvo_LightmapInd", "kelvo_ShadowMask", "kelvo_DynamicLightmap",
    "kelvo_DynamicDirectionality", "kelvo_DynamicNormal", "_DitherMaskLOD", "_DitherMaskLOD2D",
    "kelvo_RandomRotation16", "kelvo_NHxRoughness", "kelvo_SpecCube0", "kelvo_SpecCube1", "kelvo_ProbeVolumeSH",
};
constexpr int32_t kTableSizes[4] = {kPerDrawMatrixCount, BuiltinParamNames::kVectorCount,
    BuiltinParamNames::kMatrixCount, BuiltinParamNames::kTextureCount};
static_assert(sizeof(kPrimaryNames) / sizeof(kPrimaryNames[0]) == 173);

struct Alias
{
    const char* name;
    int32_t index;
    uint16_t arrayLength; // 0: a plain alias
};

const Alias kPerDrawAliases[] = {{"_Object2World", 0, 0}, {"_World2Object", 1, 0}};
const Alias kVectorAliases[] = {
    {"glstate_light0_diffuse", 0, 0}, {"glstate_light1_diffuse", 1, 0}, {"glstate_light2_diffuse", 2, 0},
    {"glstate_light3_diffuse", 3, 0}, {"glstate_light0_position", 8, 0}, {"glstate_light1_position", 9, 0},
    {"glstate_light2_position", 10, 0}, {"glstate_light3_position", 11, 0}, {"glstate_light0_spotDirection", 16, 0},
    {"glstate_light1_spotDirection", 17, 0}, {"glstate_light2_spotDirection", 18, 0},
    {"glstate_light3_spotDirection", 19, 0}, {"glstate_light0_attenuation", 24, 0},
    {"glstate_light1_attenuation", 25, 0}, {"glstate_light2_attenuation", 26, 0},
    {"glstate_light3_attenuation", 27, 0},
    {"kelvo_LightColor", 0, 8}, {"kelvo_LightPosition", 8, 8}, {"kelvo_SpotDirection", 16, 8},
    {"kelvo_LightAtten", 24, 8}, {"_ShadowOffsets", 48, 4}, {"kelvo_ShadowSplitSpheres", 56, 4},
    {"kelvo_CameraWorldClipPlanes", 90, 6},
};
const Alias kMatrixAliases[] = {
    {"_World2Shadow", 6, 0}, {"_World2Shadow0", 6, 0}, {"_World2Shadow1", 7, 0}, {"_World2Shadow2", 8, 0},
    {"_World2Shadow3", 9, 0}, {"kelvo_World2Shadow", 6, 0}, {"kelvo_World2Shadow0", 6, 0},
    {"kelvo_World2Shadow1", 7, 0}, {"kelvo_World2Shadow2", 8, 0}, {"kelvo_World2Shadow3", 9, 0},
    {"_WorldToCamera", 4, 0}, {"_CameraToWorld", 5, 0}, {"_GUIClipTextureMatrix", 14, 0}, {"_LightMatrix0", 15, 0},
    {"_Projector", 11, 0}, {"_ProjectorDistance", 12, 0}, {"_ProjectorClip", 13, 0},
    {"kelvo_WorldToShadow", 6, 4},
};

struct Entry
{
    const char* name;
    int32_t index;
};

struct Table
{
    dynamic_array<Entry> entries;
    dynamic_array<uint16_t> arrayLengths; // tables 1 and 2 only
    const char* const* primary = nullptr;
    int32_t primaryCount = 0;
};

struct Tables
{
    Table tables[4];
};

Tables* s_Tables = nullptr;

void FillTable(Table& table, const char* const* primary, int32_t count, const Alias* aliases, size_t aliasCount,
    bool lengths)
{
    table.primary = primary;
    table.primaryCount = count;
    table.entries.reserve(size_t(count) + aliasCount);
    for (int32_t i = 0; i < count; ++i)
        table.entries.push_back(Entry{primary[i], i});
    if (lengths)
        table.arrayLengths.resize_initialized(size_t(count), uint16_t(1));
    for (size_t i = 0; i < aliasCount; ++i)
    {
        table.entries.push_back(Entry{aliases[i].name, aliases[i].index});
        if (aliases[i].arrayLength != 0)
            table.arrayLengths[size_t(aliases[i].index)] = aliases[i].arrayLength;
    }
    std::sort(table.entries.begin(), table.entries.end(),
        [](const Entry& a, const Entry& b) { return std::strcmp(a.name, b.name) < 0; });
}

bool Find(int32_t tableIndex, const char* name, int32_t* index)
{
    if (s_Tables == nullptr || name == nullptr)
        return false;
    const dynamic_array<Entry>& entries = s_Tables->tables[tableIndex].entries;
    const Entry* it = std::lower_bound(entries.begin(), entries.end(), name,
        [](const Entry& entry, const char* key) { return std::strcmp(entry.name, key) < 0; });
    if (it == entries.end() || std::strcmp(it->name, name) != 0)
        return false;
    if (index != nullptr)
        *index = it->index;
    return true;
}

const char* Name(int32_t tableIndex, int32_t index)
{
    if (index < 0 || index >= kTableSizes[tableIndex])
        return kNonInit;
    int32_t first = 0;
    for (int32_t t = 0; t < tableIndex; ++t)
        first += kTableSizes[t];
    return kPrimaryNames[first + index];
}
}

namespace BuiltinParamNames
{
using namespace BuiltinParamNamesDetail;

void Create()
{
    if (s_Tables != nullptr)
        return;
    s_Tables = KELVO_NEW(Tables, kMemShader)();
    const char* const* primary = kPrimaryNames;
    FillTable(s_Tables->tables[0], primary, kTableSizes[0], kPerDrawAliases, std::size(kPerDrawAliases), false);
    primary += kTableSizes[0];
    FillTable(s_Tables->tables[1], primary, kTableSizes[1], kVectorAliases, std::size(kVectorAliases), true);
    primary += kTableSizes[1];
    FillTable(s_Tables->tables[2], primary, kTableSizes[2], kMatrixAliases, std::size(kMatrixAliases), true);
    primary += kTableSizes[2];
    FillTable(s_Tables->tables[3], primary, kTableSizes[3], nullptr, 0, false);
}

void Destroy()
{
    KELVO_DELETE(s_Tables, kMemShader);
}

bool IsCreated()
{
    return s_Tables != nullptr;
}
}

bool FindPerDrawMatrix(const char* name, int32_t* index)
{
    return BuiltinParamNamesDetail::Find(0, name, index);
}

bool FindBuiltinVector(const char* name, int32_t* index)
{
    return BuiltinParamNamesDetail::Find(1, name, index);
}

bool FindBuiltinMatrix(const char* name, int32_t* index)
{
    return BuiltinParamNamesDetail::Find(2, name, index);
}

bool FindBuiltinTexture(const char* name, int32_t* index)
{
    return BuiltinParamNamesDetail::Find(3, name, index);
}

const char* GetPerDrawMatrixName(int32_t index)
{
    return BuiltinParamNamesDetail::Name(0, index);
}

const char* GetBuiltinVectorName(int32_t index)
{
    return BuiltinParamNamesDetail::Name(1, index);
}

const char* GetBuiltinMatrixName(int32_t index)
{
    return BuiltinParamNamesDetail::Name(2, index);
}

const char* GetBuiltinTextureName(int32_t index)
{
    return BuiltinParamNamesDetail::Name(3, index);
}

uint16_t GetBuiltinVectorArrayLength(int32_t index)
{
    return BuiltinParamNamesDetail::s_Tables->tables[1].arrayLengths[size_t(index)];
}

uint16_t GetBuiltinMatrixArrayLength(int32_t index)
{
    return BuiltinParamNamesDetail::s_Tables->tables[2].arrayLengths[size_t(index)];
}
