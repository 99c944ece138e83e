#include "Runtime/Misc/BuildSettings.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <type_traits>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/RuntimeTypeRegistry.h"
#include "Runtime/Graphics/RenderingSettingsSource.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Utilities/InitializeAndCleanup.h"
#include "Runtime/Utilities/KelvoVersion.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"
#include "serialize/IdentifierTransfer.h"
#include "serialize/MapTransfer.h"

namespace BuildSettingsDetail
{
// The stored pair of the class table: the class as its persistent class id.
struct StoredClassHash
{
    int32_t first = -1;
    Hash128 second;
    static const char* GetTypeString() { return "pair"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferWithTypeString(first, "first", "Type*");
        transfer.Transfer(second, "second");
    }
};

bool EqualsIgnoringCase(const core::string& a, const char* b, size_t bLength)
{
    return a.size() == bLength && StrNICmp(a.c_str(), b, bLength) == 0;
}

bool ClassHashLess(const BuildSettings::ClassHash& a, const BuildSettings::ClassHash& b)
{
    if (a.type != b.type)
        return a.type < b.type;
    return a.hash < b.hash;
}
}

template<>
struct SerializeTraits<BuildSettings::ScriptHash> : SerializeTraitsPlainValue<BuildSettings::ScriptHash, 32>
{
    static const char* GetTypeString(const BuildSettings::ScriptHash* = nullptr) { return "pair"; }

    template<class TransferFunction>
    static void Transfer(BuildSettings::ScriptHash& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.key, "first");
        transfer.Transfer(data.hash, "second");
    }
};

BuildSettings::BuildSettings(MemLabelId label, CreationMode mode)
    : GlobalGameManager(label, mode), scenes(kMemDynamicArray), preloadedPlugins(kMemDynamicArray),
      enabledVRDevices(kMemDynamicArray), buildTags(kMemDynamicArray), buildGUID(), hasShadows(true),
      hasSoftShadows(true), hasLocalLightShadows(true), enableDynamicBatching(true), isDebugBuild(true),
      usesOnMouseEvents(true), hasClusterRendering(false), m_Version("1.6.0", kMemString), m_AuthToken(kMemString),
      m_RuntimeClassHashes(kMemDynamicArray), m_ScriptHashes(kMemDynamicArray), m_GraphicsAPIs(kMemDynamicArray),
      m_LevelFileNames(kMemDynamicArray)
{
    for (bool& flag : m_ReservedFlags)
        flag = false;
}

BuildSettings::~BuildSettings() = default;

void BuildSettings::OnAfterLoad(AfterLoadMode mode)
{
    Super::OnAfterLoad(mode);
    m_LevelFileNames.resize(scenes.size());
    for (size_t i = 0; i < scenes.size(); ++i)
        m_LevelFileNames[i] = Format("level%d", static_cast<int>(i));
}

core::string BuildSettings::GetScenePath(int32_t buildIndex) const
{
    if (buildIndex < 0 || static_cast<size_t>(buildIndex) >= scenes.size())
        return core::string();
    return scenes[static_cast<size_t>(buildIndex)];
}

core::string BuildSettings::GetLevelFileName(int32_t buildIndex) const
{
    if (buildIndex < 0 || static_cast<size_t>(buildIndex) >= m_LevelFileNames.size())
        return core::string();
    return m_LevelFileNames[static_cast<size_t>(buildIndex)];
}

int32_t BuildSettings::GetSceneIndexByName(const core::string& name) const
{
    if (name.find('/') == core::string::npos)
    {
        for (size_t i = 0; i < scenes.size(); ++i)
        {
            const core::string bare = DeletePathNameExtension(GetLastPathNameComponent(scenes[i]));
            if (BuildSettingsDetail::EqualsIgnoringCase(bare, name.c_str(), name.size()))
                return static_cast<int32_t>(i);
        }
        return -1;
    }
    for (size_t i = 0; i < scenes.size(); ++i)
    {
        if (BuildSettingsDetail::EqualsIgnoringCase(scenes[i], name.c_str(), name.size()))
            return static_cast<int32_t>(i);
    }
    static const char kAssets[] = "Assets/";
    for (size_t i = 0; i < scenes.size(); ++i)
    {
        const core::string withoutExtension = DeletePathNameExtension(scenes[i]);
        const char* relative = withoutExtension.c_str();
        size_t length = withoutExtension.size();
        if (BeginsWithCaseInsensitive(withoutExtension, kAssets))
        {
            relative += sizeof(kAssets) - 1;
            length -= sizeof(kAssets) - 1;
        }
        if (length == name.size() && StrNICmp(relative, name.c_str(), length) == 0)
            return static_cast<int32_t>(i);
    }
    return -1;
}

core::string BuildSettings::ConvertSceneNameToPath(const core::string& name)
{
    core::string path = BeginsWithCaseInsensitive(name, "Assets/") ? name : core::string("Assets/") + name;
    if (!EndsWithCaseInsensitive(path, ".kelvo"))
        path += ".kelvo";
    return path;
}

Hash128 BuildSettings::GetRuntimeClassHash(const RTTI* type) const
{
    const ClassHash key{type, Hash128()};
    const ClassHash* it = std::lower_bound(m_RuntimeClassHashes.begin(), m_RuntimeClassHashes.end(), key,
        [](const ClassHash& a, const ClassHash& b) { return a.type < b.type; });
    return it != m_RuntimeClassHashes.end() && it->type == type ? it->hash : Hash128();
}

Hash128 BuildSettings::GetScriptHash(const Hash128& key) const
{
    const ScriptHash* it = std::lower_bound(m_ScriptHashes.begin(), m_ScriptHashes.end(), key,
        [](const ScriptHash& a, const Hash128& k) { return a.key < k; });
    return it != m_ScriptHashes.end() && it->key == key ? it->hash : Hash128();
}

void BuildSettings::SetRuntimeClassHashes(const dynamic_array<ClassHash>& hashes)
{
    m_RuntimeClassHashes = hashes;
    SortClassHashes();
}

void BuildSettings::SortClassHashes()
{
    std::sort(m_RuntimeClassHashes.begin(), m_RuntimeClassHashes.end(), &BuildSettingsDetail::ClassHashLess);
}

void BuildSettings::CheckReadableVersion() const
{
    // The engine's own numbering starts below the oldest readable version: what this engine
    // wrote is always readable.
    const KelvoVersion version = ParseVersion(m_Version);
    if (version == GetKelvoVersion() || !(version < ParseVersion(kOldestReadableVersion)))
        return;
    DebugStringToFile("Incompatible build settings.", __LINE__, kLogModeErrorFatal, GetInstanceID());
    // Nothing of the player can run on data this old.
    std::exit(1);
}

template<class TransferFunction>
void BuildSettings::TransferFlags(TransferFunction& transfer)
{
    static const char* const kReservedNames[kReservedFlagCount] = {"m_ReservedFlag0", "m_ReservedFlag1", "m_ReservedFlag2",
        "m_ReservedFlag3", "m_ReservedFlag4", "m_ReservedFlag5", "m_ReservedFlag6", "m_ReservedFlag7"};
    for (size_t i = 0; i < 7; ++i)
        transfer.Transfer(m_ReservedFlags[i], kReservedNames[i]);
    transfer.Transfer(hasShadows, "hasShadows");
    transfer.Transfer(hasSoftShadows, "hasSoftShadows");
    transfer.Transfer(hasLocalLightShadows, "hasLocalLightShadows");
    transfer.Transfer(m_ReservedFlags[7], kReservedNames[7]);
    transfer.Transfer(enableDynamicBatching, "enableDynamicBatching");
    transfer.Transfer(isDebugBuild, "isDebugBuild");
    transfer.Transfer(usesOnMouseEvents, "usesOnMouseEvents");
    transfer.Transfer(hasClusterRendering, "hasClusterRendering");
    transfer.Align();
}

template<class TransferFunction>
void BuildSettings::TransferClassHashes(TransferFunction& transfer)
{
    dynamic_array<BuildSettingsDetail::StoredClassHash> stored(kMemTempAlloc);
    stored.resize(m_RuntimeClassHashes.size());
    for (size_t i = 0; i < m_RuntimeClassHashes.size(); ++i)
    {
        stored[i].first = m_RuntimeClassHashes[i].type != nullptr ? m_RuntimeClassHashes[i].type->persistentClassID : -1;
        stored[i].second = m_RuntimeClassHashes[i].hash;
    }
    MapTransfer<BuildSettingsDetail::StoredClassHash> map{stored};
    transfer.Transfer(map, "runtimeClassHashes");
    if constexpr (!TransferFunction::IsReading())
        return;
    RuntimeTypeRegistry& registry = GetRuntimeTypeRegistry();
    m_RuntimeClassHashes.resize(stored.size());
    for (size_t i = 0; i < stored.size(); ++i)
    {
        const int32_t id = stored[i].first;
        const RTTI* type = registry.FindTypeByPersistentClassId(id);
        if (type == nullptr && id != -1)
            type = registry.GetUnregisteredPlaceholder(id);
        m_RuntimeClassHashes[i] = ClassHash{type, stored[i].second};
    }
    SortClassHashes();
}

template<class TransferFunction>
void BuildSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kVersion);
    transfer.Transfer(scenes, "scenes");
    transfer.Transfer(preloadedPlugins, "preloadedPlugins");
    transfer.Transfer(enabledVRDevices, "enabledVRDevices");
    transfer.Transfer(buildTags, "buildTags");
    transfer.Transfer(buildGUID, "buildGUID");
    TransferFlags(transfer);
    transfer.Transfer(m_Version, "m_Version");
    transfer.Transfer(m_AuthToken, "m_AuthToken");
    if constexpr (TransferFunction::IsReading())
    {
        // Damaged data fails its read and is reported as such, not as old data.
        if (!transfer.HasFailed())
            CheckReadableVersion();
    }
    if constexpr (!TransferFunction::IsRemapping())
    {
        TransferClassHashes(transfer);
        MapTransfer<ScriptHash> scriptMap{m_ScriptHashes};
        transfer.Transfer(scriptMap, "scriptHashes");
    }
    transfer.Transfer(m_GraphicsAPIs, "m_GraphicsAPIs");
    transfer.Align();
}

KELVO_IMPLEMENT_ENGINE_CLASS(BuildSettings, kClassIDBuildSettings, "Core");

BuildSettings& GetBuildSettings()
{
    return *static_cast<BuildSettings*>(GetManagerFromContext(kManagerBuildSettings));
}

BuildSettings* GetBuildSettingsPtr()
{
    return dynamic_kelvo_cast<BuildSettings>(GetManagerFromContext(kManagerBuildSettings));
}

namespace BuildSettingsRenderingDetail
{
// The rendering code's view of the build and player settings, read live.
class SettingsSource final : public RenderingSettingsSource
{
public:
    bool GetDynamicBatching() const override
    {
        const BuildSettings* build = GetBuildSettingsPtr();
        return build != nullptr && build->enableDynamicBatching;
    }
    bool GetGPUSkinning() const override
    {
        const PlayerSettings* settings = GetPlayerSettingsPtr();
        return settings != nullptr && settings->gpuSkinning;
    }
    bool GetLegacyClampBlendShapeWeights() const override
    {
        const PlayerSettings* settings = GetPlayerSettingsPtr();
        return settings != nullptr && settings->legacyClampBlendShapeWeights;
    }
};

const SettingsSource g_Source;

void Install(void*)
{
    SetRenderingSettingsSource(&g_Source);
}

void Uninstall(void*)
{
    SetRenderingSettingsSource(nullptr);
}
}

KELVO_REGISTER_INITIALIZE_AND_CLEANUP(BuildSettingsRendering, BuildSettingsRenderingDetail::Install,
    BuildSettingsRenderingDetail::Uninstall, 0);
