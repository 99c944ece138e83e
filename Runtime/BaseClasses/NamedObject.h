#pragma once
// NamedObject: the base of every asset that carries a name (meshes, textures, materials,
// clips ...). Its one field, m_Name, is shared immutable text; an object starts with the
// empty name.
//
// Stream form: the "Base" root, then "m_Name" as a "string" (a signed 32-bit byte length,
// the bytes, zero bytes up to the next multiple of 4).

#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/Utilities/RefCountedString.h"

class NamedObject : public EditorExtension
{
    KELVO_DECLARE_OBJECT(NamedObject, EditorExtension)
public:
    NamedObject(MemLabelId label, CreationMode mode) : EditorExtension(label, mode) {}

    const char* GetName() const override { return m_Name.c_str(); }
    // Nothing happens when the text equals the current name; otherwise the new text is
    // kept under the object's own memory label.
    void SetName(const char* name) override;

    const RefCountedString& GetNameString() const { return m_Name; }

protected:
    ~NamedObject() override;

private:
    RefCountedString m_Name;
};
