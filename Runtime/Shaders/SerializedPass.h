#pragma once
// The parts of a serialized shader pass that its name table concerns. Every parameter and
// keyword name of the pass's sub-programs is stored once, in m_NameIndices; records carry
// only m_NameIndex and sub-programs their keywords as m_KeywordIndices, indices into the same
// table. BuildPassNameIndices runs first when a pass is written, ResolvePassNameIndices last
// when one is read. Also: the pass type from the light-mode tag.

#include <cstdint>
#include <map>
#include <vector>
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

struct SerializedProgram
{
    std::vector<SerializedSubProgram> m_SubPrograms;
};

struct SerializedPass
{
    typedef std::map<core::string, int32_t> NameIndexMap;

    NameIndexMap m_NameIndices;
    uint32_t m_ProgramMask = 0; // bit s: stage s (ShaderProgramStage) has a program
    SerializedProgram progVertex, progFragment, progGeometry, progHull, progDomain;
    SerializedTagMap m_Tags;

    SerializedProgram& GetProgram(ShaderProgramStage stage);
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
