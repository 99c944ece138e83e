#include <gtest/gtest.h>

#include <functional>
#include <string>
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/PreloadData.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Misc/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Misc/Tests/SettingsTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "serialize/BinaryTransfer.h"

namespace SettingsDamagedDataTestsDetail
{
using SettingsTests::ObjectHolder;

dynamic_array<uint8_t> WrittenBuildSettings(ObjectHolder& objects)
{
    BuildSettings* source = objects.Make<BuildSettings>();
    source->m_Version = "2019.4.1f1";
    source->scenes.push_back(core::string("Assets/Scenes/Title.kelvo"));
    source->m_ScriptHashes.push_back(BuildSettings::ScriptHash{Hash128(1, 2), Hash128(3, 4)});
    source->m_GraphicsAPIs.push_back(17);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    EXPECT_TRUE(WriteObjectToBuffer(*source, bytes, kNoTransferFlags));
    return bytes;
}

dynamic_array<uint8_t> WrittenResources(ObjectHolder& objects)
{
    ResourceManager* source = objects.Make<ResourceManager>();
    source->AddResource(core::string("textures/ball"), PPtr<Object>(10));
    dynamic_array<ResourceManager_Dependency> dependencies(kMemTempAlloc);
    dependencies.resize(1);
    dependencies[0].m_Object.SetInstanceID(10);
    dependencies[0].m_Dependencies.push_back(PPtr<Object>(12));
    source->SetDependentAssets(dependencies);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    EXPECT_TRUE(WriteObjectToBuffer(*source, bytes, kNoTransferFlags));
    return bytes;
}

// Every prefix of complete data: the read fails with its message, nothing crashes and the
// process goes on (data cut inside build settings is not mistaken for old data).
TEST(SettingsDamagedDataTests, DataCutShortFailsItsRead)
{
    ObjectHolder objects;
    const struct
    {
        const char* name;
        dynamic_array<uint8_t> bytes;
        std::function<Object*()> make;
    } cases[] = {
        {"PlayerSettings", SettingsTests::ReadFixture("player_settings_values.bin"), [&] { return objects.Make<PlayerSettings>(); }},
        {"RuntimeInitializeOnLoadManager", SettingsTests::ReadFixture("runtime_initialize.bin"),
            [&] { return objects.Make<RuntimeInitializeOnLoadManager>(); }},
        {"PreloadData", SettingsTests::ReadFixture("preload_data_values.bin"), [&] { return objects.Make<PreloadData>(); }},
        {"BuildSettings", WrittenBuildSettings(objects), [&] { return objects.Make<BuildSettings>(); }},
        {"ResourceManager", WrittenResources(objects), [&] { return objects.Make<ResourceManager>(); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.empty());
        Object* whole = c.make();
        EXPECT_TRUE(ReadObjectFromBuffer(*whole, c.bytes, kNoTransferFlags));
        Object* target = c.make();
        for (size_t length = 0; length < c.bytes.size(); ++length)
        {
            dynamic_array<uint8_t> prefix(c.bytes.begin(), c.bytes.begin() + length, kMemTempAlloc);
            LogCapture log;
            EXPECT_FALSE(ReadObjectFromBuffer(*target, prefix, kNoTransferFlags)) << length;
            EXPECT_EQ(1, log.CountContaining("Error while reading serialized data.")) << length;
        }
    }
}
}
