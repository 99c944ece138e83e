#pragma once
// ScriptMapper: the project-wide manager (slot 4 of the manager table) that finds shaders by
// name, for scripts, materials, fallbacks and use-passes. It keeps every shader of the build
// with its name, and a table of old built-in shader names with their current names so that
// old names keep resolving. Main thread.
//
// NameToObjectMap is its shader list: the stored side maps each shader reference to its name
// (one name per reference, ordered by instance id); a multimap from name (byte order) to the
// shaders of that name is rebuilt from it after every read, several shaders sharing a name.
//
// Stored form, after the GlobalGameManager fields:
//   "m_Shaders" ("NameToObjectMap": "m_ObjectToName", a "map" of "pair" {"first" PPtr<Shader>,
//   "second" string}) -- left out when the transfer flag kSkipScriptMapperShaderList is set
//   and m_PreloadShaders is false (when reading: its value before the read);
//   "m_PreloadShaders" bool, aligned.

#include <cstdint>
#include <map>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

class Shader;

class NameToObjectMap
{
public:
    // Byte order of the texts, a prefix before the longer text.
    struct StringLess
    {
        bool operator()(const core::string& a, const core::string& b) const;
    };
    typedef std::map<PPtr<Shader>, core::string> ObjectToName;
    typedef std::multimap<core::string, PPtr<Shader>, StringLess> NameToObject;

    explicit NameToObjectMap(Object* owner) : m_Owner(owner) {}

    // Adds the shader under the name unless the reference is listed already (it keeps its
    // first name); false then.
    bool Add(PPtr<Shader> shader, const core::string& name);
    const ObjectToName& GetObjectToName() const { return m_ObjectToName; }
    const NameToObject& GetNameToObject() const { return m_NameToObject; }
    Object* GetOwner() const { return m_Owner; }

    static const char* GetTypeString() { return "NameToObjectMap"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    // The name index again from m_ObjectToName, in its order.
    void RebuildNameIndex();

    ObjectToName m_ObjectToName;
    NameToObject m_NameToObject;
    Object* m_Owner; // the mapper that holds the map
};

class ScriptMapper final : public GlobalGameManager
{
    KELVO_DECLARE_OBJECT(ScriptMapper, GlobalGameManager)
public:
    // Object header bits of a shader that is hidden (all of them set): a later shader of the
    // same name that has them does not replace an earlier one.
    static constexpr uint32_t kHiddenShaderHeaderBits = 0x7A000;

    ScriptMapper(MemLabelId label, CreationMode mode);

    // ---- lookups
    // The shader registered under the name; else, for an old built-in name, the one under
    // its current name; else null. Among shaders of one name the last that resolves wins,
    // except that a hidden one never replaces an earlier one.
    Shader* FindShader(const core::string& name);

    // ---- filling (the read transfers, the content builder, tests)
    // Registers the shader under its parsed form's name; false when it is listed already.
    bool AddShader(Shader& shader);
    // Registers a reference under a name; false when the reference is listed already.
    bool AddShader(PPtr<Shader> shader, const core::string& name) { return m_Shaders.Add(shader, name); }
    const NameToObjectMap& GetShaders() const { return m_Shaders; }
    bool GetPreloadShaders() const { return m_PreloadShaders; }
    void SetPreloadShaders(bool preload) { m_PreloadShaders = preload; }

protected:
    ~ScriptMapper() override;

private:
    // The choice among the shaders registered under the name (null when none resolves).
    Shader* ChooseShader(const core::string& name) const;

    NameToObjectMap m_Shaders;
    bool m_PreloadShaders = false;
};

// The manager from slot 4; null when there is none.
ScriptMapper* GetScriptMapper();
// The current name of an old built-in shader name (exact bytes, leading blanks included);
// null for a name the table does not have.
const char* LookupOldShaderName(const core::string& name);
// The shader a use-pass or fallback names. From the list: the first shader of the list (by
// instance id) whose name is the name, or the name's current name; its runtime form is
// loaded first. Otherwise the script mapper's FindShader, and the found shader's id is
// appended to the list unless it is there. Null when none is found.
Shader* FindShaderDependency(const core::string& name, dynamic_array<int32_t>& dependencies, bool fromList);
