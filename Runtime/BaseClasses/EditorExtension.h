#pragma once
// EditorExtension: the common base of named objects, game objects and components. It adds
// no fields and no behaviour; its destructor is the common step of every destructor chain.

#include "Runtime/BaseClasses/BaseObject.h"

class EditorExtension : public Object
{
    KELVO_DECLARE_OBJECT(EditorExtension, Object)
public:
    EditorExtension(MemLabelId label, CreationMode mode) : Object(label, mode) {}

protected:
    ~EditorExtension() override;
};
