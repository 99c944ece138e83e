#pragma once
// The parts of a serialized shader pass that its name table concerns. Every parameter and
// keyword name of the pass's sub-programs is stored once, in m_NameIndices; records carry
// only m_NameIndex and sub-programs their keywords as m_KeywordIndices, indices into the same
// table. BuildPassNameIndices runs first when a pass is written, ResolvePassNameIndices last
// when one is read. Also: the pass type from the light-mode tag.

#include <cstdint>
#include <map>
#include <vector>
#include "Runtime/Shaders/SerializedShaderState.h"
#include "Runtime/Shaders/SerializedSubProgram.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Utilities/CoreString.h"

enum ShaderProgramStage : int32_t
{
    kProgramStageVertex = 1,
    kProgramStageFragment = 2,
    kProgramStageGeometry = 3,
    kProgramStageHull = 4,
    kProgramStageDomain = 5,
};

// Pass types: the position of the "LIGHTMODE" tag value in this list.
enum ShaderPassType : int32_t
{
    kPassAlways = 0,
    kPassVertex,
    kPassVertexLM,
    kPassVertexLMRGBM,
    kPassForwardBase,
    kPassForwardAdd,
    kPassPrePassBase,
    kPassPrePassFinal,
    kPassShadowCaster,
    kPassShadowCollector,
    kPassDeferred,
    kPassMeta,
    kPassMotionVectors,
    kPassNeverExecuted, // also the type of a light mode the list lacks
    kPassSrpDefaultUnlit,
    kPassTypeCount,
};

// The compiled variants of one stage ("m_SubPrograms").
struct SerializedProgram
{
    std::vector<SerializedSubProgram> m_SubPrograms;

    KELVO_SHADER_RECORD_TRANSFER("SerializedProgram");
};

// What a pass is: a pass of its own, one taken from another shader, or a grab pass.
enum SerializedPassKind : int32_t
{
    kSerializedPassNormal = 0,
    kSerializedPassUse = 1, // takes the passes m_UseName names ("shader/pass", split at the last '/')
    kSerializedPassGrab = 2, // grabs the screen into the texture m_TextureName
};

// Stored in member order: "m_NameIndices" ("map" of name text -> index; a name stored twice
// keeps its first index), "m_Type" int, "m_State", "m_ProgramMask" unsigned int, the five
// programs "progVertex" .. "progDomain", the two instancing flags (aligned after both),
// "m_UseName", "m_Name", "m_TextureName", "m_Tags". Writing builds the name table first
// (BuildPassNameIndices); reading resolves it last (ResolvePassNameIndices).
struct SerializedPass
{
    typedef std::map<core::string, int32_t> NameIndexMap;

    NameIndexMap m_NameIndices;
    int32_t m_Type = kSerializedPassNormal; // SerializedPassKind
    SerializedShaderState m_State;
    uint32_t m_ProgramMask = 0; // bit s: stage s (ShaderProgramStage) has a program
    SerializedProgram progVertex, progFragment, progGeometry, progHull, progDomain;
    bool m_HasInstancingVariant = false;
    bool m_HasProceduralInstancingVariant = false;
    core::string m_UseName;
    core::string m_Name;
    core::string m_TextureName;
    SerializedTagMap m_Tags;

    SerializedProgram& GetProgram(ShaderProgramStage stage);

    KELVO_SHADER_RECORD_TRANSFER("SerializedPass");
};

// The name's index in the table, adding it with the next index when new.
int32_t GetPassNameIndex(SerializedPass::NameIndexMap& table, const core::string& name);
// Rebuilds the name table, every m_NameIndex and every m_KeywordIndices, in a fixed order so
// that the same pass always gives the same table.
void BuildPassNameIndices(SerializedPass& pass);
// Restores names from m_NameIndex (records with -1 or an unknown index keep theirs) and
// keyword sets from m_KeywordIndices, through this process's keyword registry.
void ResolvePassNameIndices(SerializedPass& pass);
// The pass type of the "LIGHTMODE" tag's value; defaultType when the tags hold none.
int32_t GetPassTypeFromTags(int32_t defaultType, const SerializedTagMap& tags);
