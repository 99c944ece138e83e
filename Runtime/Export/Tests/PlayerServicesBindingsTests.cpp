// The player services' script classes over the engine's own bodies: saved preferences in the
// store, caches in the caching manager, property names interned by the engine and the inert
// player connection.

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include "Platform/iOS/Foundation/ApplicationFolders.h"
#include "Runtime/File/Tests/FileTestSupport.h"
#include "Runtime/Misc/CachingManager.h"
#include "Runtime/Mono/Tests/ScriptAssetTestSupport.h"
#include "Runtime/Testing/ScopedSavedPreferences.h"
#include "scriptapi/core/Application.h"
#include "scriptapi/core/Caching.h"
#include "scriptapi/core/PlayerConnection.h"
#include "scriptapi/core/PlayerPrefs.h"
#include "scriptapi/core/PropertyName.h"

namespace PlayerServicesBindingsTestsDetail
{
using managed::Ref;
using KelvoEngine::Application;
using KelvoEngine::Caching;
using KelvoEngine::PlayerPrefs;
using KelvoEngine::PropertyName;

class PlayerServicesBindingsTests : public ScriptAssetTests::ScriptAssetFixture
{
protected:
    void SetUp() override
    {
        ScriptAssetFixture::SetUp();
        ASSERT_NE(nullptr, manager);
    }
};

TEST_F(PlayerServicesBindingsTests, PreferencesKeepTheirKindsThroughTheScriptClass)
{
    KelvoTesting::ScopedSavedPreferences preferences;
    PlayerPrefs::SetFloat(managed::Str("volume"), 0.5f);
    PlayerPrefs::SetInt(managed::Str("level"), 3);
    PlayerPrefs::SetString(managed::Str("name"), managed::Str("Ann"));
    // A key stored as another kind gives the default.
    EXPECT_EQ(0, PlayerPrefs::GetInt(managed::Str("volume")));
    EXPECT_EQ(7, PlayerPrefs::GetInt(managed::Str("volume"), 7));
    EXPECT_EQ(0.5f, PlayerPrefs::GetFloat(managed::Str("volume")));
    EXPECT_EQ(3, PlayerPrefs::GetInt(managed::Str("level")));
    EXPECT_EQ("Ann", PlayerPrefs::GetString(managed::Str("name"))->ToUtf8());
    Ref<System::String> missing = PlayerPrefs::GetString(managed::Str("missing"));
    ASSERT_FALSE(missing.IsNull());
    EXPECT_EQ("", missing->ToUtf8());
    EXPECT_TRUE(PlayerPrefs::HasKey(managed::Str("level")));
    PlayerPrefs::DeleteKey(managed::Str("level"));
    EXPECT_FALSE(PlayerPrefs::HasKey(managed::Str("level")));
}

TEST_F(PlayerServicesBindingsTests, CachesRegisterOnceAndReadOnlyDirectoriesRefuseWrites)
{
    FileTestSupport::FileSystemScope fileSystem;
    FileTestSupport::TempDirectory home;
    IOSHost::SetHomeDirectory(home.Path());
    CachingManager::Get().Initialize();

    FileTestSupport::TempDirectory writable;
    FileTestSupport::TempDirectory locked;
    ASSERT_EQ(0, chmod(locked.Path().c_str(), 0555));
    KelvoEngine::Cache plain = Caching::AddCache(managed::Str(writable.Path().c_str()));
    KelvoEngine::Cache readOnly = Caching::AddCache(managed::Str(locked.Path().c_str()));
    EXPECT_TRUE(plain.get_valid());
    EXPECT_TRUE(readOnly.get_valid());
    EXPECT_EQ(plain.m_Handle, Caching::GetCacheByPath(managed::Str(writable.Path().c_str())).m_Handle);
    Caching::set_currentCacheForWriting(plain);
    EXPECT_THROW(Caching::set_currentCacheForWriting(readOnly), managed::Catch<System::InvalidOperationException>);
    EXPECT_THROW(Caching::AddCache(managed::Str(writable.Path().c_str())), managed::Catch<System::InvalidOperationException>);

    // Under the streaming assets nothing is looked at on the disk.
    Ref<System::String> streamingAssets = Application::get_streamingAssetsPath();
    ASSERT_FALSE(System::String::IsNullOrEmpty(streamingAssets));
    KelvoEngine::Cache streamed = Caching::AddCache(System::String::Concat(streamingAssets, managed::Str("/bundles")));
    EXPECT_TRUE(streamed.get_valid());
    EXPECT_THROW(Caching::set_currentCacheForWriting(streamed), managed::Catch<System::InvalidOperationException>);

    KelvoEngine::Cache none;
    none.m_Handle = -1;
    EXPECT_FALSE(none.get_valid());
    chmod(locked.Path().c_str(), 0755);
    CachingManager::Cleanup();
    IOSHost::SetHomeDirectory("");
}

TEST_F(PlayerServicesBindingsTests, PropertyNamesFromOneStringAreEqualAndHashToTheirId)
{
    const PropertyName a(managed::Str("_MainTex"));
    const PropertyName b = PropertyName::op_Implicit(managed::Str("_MainTex"));
    const PropertyName other(managed::Str("_Color"));
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(a.Equals(managed::Box(b)));
    EXPECT_FALSE(a == other);
    EXPECT_EQ(a.id, a.GetHashCode());
    EXPECT_NE(0, a.id);
    EXPECT_FALSE(a.Equals(managed::Box(a.id)));
    EXPECT_FALSE(a.Equals(Ref<System::Object>()));
}

TEST_F(PlayerServicesBindingsTests, TheEngineTransportIsInert)
{
    using KelvoEngine::Networking::PlayerConnection::PlayerConnection;
    Ref<PlayerConnection> connection = PlayerConnection::get_Current();
    ASSERT_TRUE(connection != nullptr);
    EXPECT_EQ(KelvoEngine::HideFlags::HideAndDontSave, connection->get_hideFlags());
    const System::Guid id(managed::Str("0f8fad5b-d9cb-469f-a165-70867728950e"));
    EXPECT_FALSE(connection->get_connected());
    EXPECT_FALSE(connection->TrySendToAll(id, managed::NewArray<uint8_t>(1)));
    EXPECT_FALSE(connection->WaitForMessage(id, 0));
    EXPECT_EQ(0, connection->m_Subscribers->messageTypes->get_Count());
    KelvoEngine::Object::DestroyImmediate(connection);
}
}
