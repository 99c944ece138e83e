#pragma once
// CGProgram (class id 109): a text asset of shader program source that carries two more
// texts at run time. Its stored form is exactly the TextAsset's (the NamedObject fields and
// m_Script); the two added texts are never stored and are empty after construction.

#include "Runtime/Mono/TextAsset.h"

class CGProgram final : public TextAsset
{
    KELVO_DECLARE_OBJECT(CGProgram, TextAsset)
public:
    CGProgram(MemLabelId label, CreationMode mode);

    // The second of the two run-time texts.
    virtual const core::string& GetProgramText() const { return m_ProgramText; }
    void SetProgramTexts(const core::string& first, const core::string& program);
    const core::string& GetFirstText() const { return m_FirstText; }

protected:
    ~CGProgram() override;

private:
    core::string m_FirstText;
    core::string m_ProgramText;
};
