#include "Runtime/Shaders/CGProgram.h"

#include "Runtime/BaseClasses/ObjectDefines.h"

CGProgram::CGProgram(MemLabelId label, CreationMode mode)
    : TextAsset(label, mode)
    , m_FirstText(kMemString)
    , m_ProgramText(kMemString)
{
}

CGProgram::~CGProgram() = default;

void CGProgram::SetProgramTexts(const core::string& first, const core::string& program)
{
    m_FirstText.assign(first.c_str(), first.size());
    m_ProgramText.assign(program.c_str(), program.size());
}

KELVO_IMPLEMENT_NO_FIELDS_TRANSFER(CGProgram)
KELVO_IMPLEMENT_ENGINE_CLASS(CGProgram, kClassIDCGProgram, "Core");
