#include "Runtime/BaseClasses/EditorExtension.h"

#include "Runtime/BaseClasses/ObjectDefines.h"

EditorExtension::~EditorExtension()
{
}

KELVO_IMPLEMENT_NO_FIELDS_TRANSFER(EditorExtension)
KELVO_IMPLEMENT_ENGINE_CLASS(EditorExtension, kClassIDEditorExtension, "Core");
