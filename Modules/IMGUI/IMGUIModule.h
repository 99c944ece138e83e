#pragma once
// The immediate-mode GUI module's interface, as the rest of the engine reaches it: through
// GetIIMGUI, which answers null while the module is absent. Installing the interface also
// installs the GUI style entry of the script-field converter tables (ManagedFieldConverter.h),
// so tables filled while the module is present hold that entry and tables filled without it
// do not. Install on the main thread at start-up, before the script manager fills its
// tables; remove at shutdown.
//
// GUIStyleFieldFunctions gives the style entry's command functions of every kind the module
// serves: binary reading and writing (the GUIStyle form of GUIStyle.h, references as
// persistent references), type-tree building (the same layout), safe reading through a
// stored tree (children by name) and reference remapping (the eight state backgrounds, then
// the font).

#include <cstdint>
#include "Platform/ScriptRuntime/Ref.h"
#include "serialize/ManagedFieldConverter.h"

namespace System
{
class Object;
}

class IIMGUI : public ManagedGUIStyleEntrySource
{
public:
    // The script class KelvoEngine.GUIStyle (GetGUIStyleClass, from the entry source);
    // null when the GUI module's script assembly lacks it.

    // The style entry's functions for the kind: binary read, binary write, type tree, safe
    // read, remapping.
    bool GetGUIStyleFunctions(uint8_t kindCode, ManagedCommandFunction& single, ManagedCommandFunction& array) const final;
};

// The installed interface, or null while the module is absent.
IIMGUI* GetIIMGUI();
// Installs the module's interface (not owned; null: absent) and with it the style entry
// source of the converter tables.
void SetIIMGUI(IIMGUI* implementation);

// The module's own interface: the GUIStyle class from the GUI module's script class cache.
class IMGUIModule final : public IIMGUI
{
public:
    managed::Class* GetGUIStyleClass() const override;
};
// The module's initialise and cleanup steps (its lifecycle hooks): install the module's own
// interface, and remove it when it is still the installed one.
void InitializeIMGUIModule();
void CleanupIMGUIModule();

// Calls "InternalOnAfterDeserialize" (no arguments, looked up by name in the GUIStyle class
// and its bases) on a script GUIStyle whose value was just read. Nothing for a null object,
// without the module, or when the class has no such method; an exception it throws is
// logged and not passed on.
void InvokeInternalOnAfterDeserialize(const managed::Ref<System::Object>& object);
