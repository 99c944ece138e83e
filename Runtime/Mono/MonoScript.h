#pragma once
// MonoScript (class id 115): the script asset of one script class: its names (class name,
// "Outer/Inner" for nested classes; namespace; assembly file name), its components'
// execution order and the stored hash of its serialized layout. It owns one reference to
// the class's message cache (MonoScriptCache), which the script components use.
//
// Stream form (version 5): the NamedObject fields and the TextAsset's "m_Script" (left empty),
// then "m_ExecutionOrder" (int), "m_PropertiesHash" (Hash128, 16 bytes), "m_ClassName",
// "m_Namespace" and "m_AssemblyName" (strings, aligned after). Every kind writes and reads
// the assembly name, so a file this system writes reads back whole; a stored tree without it
// (older data) leaves the name empty.

#include <cstdint>
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Utilities/Hash128.h"

struct MonoScriptCache;

class MonoScript : public TextAsset
{
    KELVO_DECLARE_OBJECT(MonoScript, TextAsset)
public:
    MonoScript(MemLabelId label, CreationMode mode);

    // Drops the cache reference.
    void ReleaseMainThreadResources() override;
    // Rebuilds the cache unless the mode has the flag 2.
    void OnAfterLoad(AfterLoadMode mode) override;
    void OnAfterLoadThreaded() override;

    // "Namespace.ClassName", or the class name alone without a namespace.
    core::string GetScriptFullName() const;
    virtual const core::string& GetScriptClassName() const { return m_ClassName; }
    const core::string& GetNameSpace() const { return m_Namespace; }
    const core::string& GetAssemblyName() const { return m_AssemblyName; }
    void SetNames(const char* className, const char* nameSpace, const char* assemblyName);

    int32_t GetExecutionOrder() const { return m_ExecutionOrder; }
    void SetExecutionOrder(int32_t order) { m_ExecutionOrder = order; }
    const Hash128& GetPropertiesHash() const { return m_PropertiesHash; }
    void SetPropertiesHash(const Hash128& hash) { m_PropertiesHash = hash; }

    // The names from a managed class (nested classes with their declaring classes, the
    // outermost one's namespace, the image's file name); the text and hash are cleared.
    void InitFromClass(ScriptingClassPtr klass);
    // Finds the class again by its names and replaces the cache (nothing while no assembly
    // is loaded).
    void RebuildCache();
    void ReleaseCache();

    MonoScriptCache* GetScriptCache() const { return m_ScriptCache; }
    // The cache's class; null without a cache or for a missing class.
    ScriptingClassPtr GetClass() const;

protected:
    ~MonoScript() override;

private:
    int32_t m_ExecutionOrder;
    Hash128 m_PropertiesHash;
    MonoScriptCache* m_ScriptCache;
    core::string m_ClassName;
    core::string m_Namespace;
    core::string m_AssemblyName;
};

// The class name the asset records: declaring classes first, separated by "/".
core::string GetNestedScriptClassName(ScriptingClassPtr klass);
