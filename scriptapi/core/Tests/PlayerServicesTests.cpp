// The player services over fake internal calls: saved preferences, the bundle cache (with
// real directories for its disk checks), playable handles and assets, quality, poses, the
// snapshot hooks (against tools/fixtures/snapshot_metadata.py), the iOS notification
// holders and the player-connection router with its engine transport.

#include <gtest/gtest.h>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>
#include "Platform/ClassLibrary/DateTime.h"
#include "Platform/ScriptRuntime/Clock.h"
#include "Platform/ScriptRuntime/InternalCall.h"
#include "Platform/ScriptRuntime/Reflection.h"
#include "Platform/ScriptRuntime/Type.h"
#include "Runtime/File/Tests/FileTestSupport.h"
#include "Runtime/Testing/HexBytes.h"
#include "Runtime/Testing/SourceTree.h"
#include "scriptapi/core/Caching.h"
#include "scriptapi/core/Debug.h"
#include "scriptapi/core/MemoryProfiler.h"
#include "scriptapi/core/PlayerConnection.h"
#include "scriptapi/core/PlayerPrefs.h"
#include "scriptapi/core/Playables.h"
#include "scriptapi/core/Pose.h"
#include "scriptapi/core/QualitySettings.h"
#include "scriptapi/core/Tests/FakeEngineCalls.h"
#include "scriptapi/core/iOS.h"

namespace PlayerServicesTestsDetail
{
constexpr const char* kImage = "ScriptApiPlayerServices.Tests.dll";
using managed::Ref;
using namespace KelvoEngine;
using namespace KelvoEngine::Playables;
using namespace KelvoEngine::Networking::PlayerConnection;
using ProfilerMetaData = KelvoEngine::Profiling::Memory::Experimental::MetaData;
using KelvoEngine::Profiling::Memory::Experimental::MemoryProfiler;

struct Fakes
{
    std::vector<std::string> calls;
    bool setAnswer = true;
    std::string streamingAssets = "/app/Data/Raw";
    std::map<std::string, int32_t> caches; // path -> handle
    int32_t nextHandle = 0;
    std::map<const void*, int32_t> hideFlags;
    int32_t width = 0, height = 0, format = 0;
    std::vector<uint8_t> raw;
    int32_t polls = 0;
    std::function<void()> onPoll;
};
Fakes& F()
{
    static Fakes s_Fakes;
    return s_Fakes;
}

std::string Text(System::String* text)
{
    return text == nullptr ? "null" : "\"" + text->ToUtf8() + "\"";
}

// ---- saved preferences
bool TrySetInt(System::String* key, int32_t value)
{
    F().calls.push_back("set int " + Text(key) + " " + std::to_string(value));
    return F().setAnswer;
}
bool TrySetFloat(System::String* key, float value)
{
    F().calls.push_back("set float " + Text(key) + " " + std::to_string(value));
    return F().setAnswer;
}
bool TrySetSetString(System::String* key, System::String* value)
{
    F().calls.push_back("set string " + Text(key) + " " + Text(value));
    return F().setAnswer;
}
Ref<System::String> GetString(System::String* key, System::String* defaultValue)
{
    F().calls.push_back("get string " + Text(key) + " " + Text(defaultValue));
    return Ref<System::String>(defaultValue);
}
int32_t GetInt(System::String* key, int32_t defaultValue)
{
    F().calls.push_back("get int " + Text(key) + " " + std::to_string(defaultValue));
    return defaultValue;
}

// ---- caches
Ref<System::String> StreamingAssetsPath()
{
    return managed::Str(F().streamingAssets.c_str());
}
int32_t CacheIsValid(int32_t handle)
{
    return handle >= 0 && handle < F().nextHandle ? 1 : 0;
}
int32_t IsVersionCached(System::String* url, System::String* bundle, Hash128* hash)
{
    F().calls.push_back("cached " + Text(url) + " " + Text(bundle) + " " + std::to_string(hash->word0));
    return 1;
}
int32_t MarkAsUsed(System::String* url, System::String* bundle, Hash128* hash)
{
    F().calls.push_back("used " + Text(url) + " " + Text(bundle) + " " + std::to_string(hash->word3));
    return 1;
}
void AddCacheBody(System::String* path, int32_t isReadonly, Cache* cache)
{
    F().calls.push_back("add " + Text(path) + " " + std::to_string(isReadonly));
    F().caches[path->ToUtf8()] = F().nextHandle;
    cache->m_Handle = F().nextHandle++;
}
void GetCacheByPathBody(System::String* path, Cache* cache)
{
    auto found = F().caches.find(path->ToUtf8());
    cache->m_Handle = found != F().caches.end() ? found->second : -1;
}
void SetCurrentCacheForWriting(Cache* cache)
{
    F().calls.push_back("write " + std::to_string(cache->m_Handle));
}

// ---- playable handles: valid when set and at version 3
int32_t HandleIsValid(PlayableHandle* handle)
{
    return handle->m_Handle != nullptr && handle->m_Version == 3 ? 1 : 0;
}
Ref<System::Object> PlayableTypeOf(PlayableHandle* handle)
{
    return HandleIsValid(handle) != 0 ? Ref<System::Object>(managed::TypeOf<Ref<System::String>>()) : Ref<System::Object>();
}

// ---- scriptable objects: alive once created, made by type through their constructors
void CreateScriptableObject(ScriptableObject* self)
{
    self->m_CachedPtr = self;
}
Ref<ScriptableObject> CreateFromType(System::Type* type)
{
    managed::Class* klass = type->GetRuntimeClass();
    Ref<System::Object> object = klass->CreateUninitialized();
    klass->RunConstructors(object.Get());
    return managed::Cast<ScriptableObject>(object);
}
void SetHideFlags(KelvoEngine::Object* object, int32_t flags)
{
    F().hideFlags[object] = flags;
}

// ---- textures
int32_t TextureWidth(Texture*) { return F().width; }
int32_t TextureHeight(Texture*) { return F().height; }
int32_t TextureFormatOf(Texture2D*) { return F().format; }
Ref<managed::Array<uint8_t>> RawData(Texture2D*)
{
    Ref<managed::Array<uint8_t>> bytes = managed::NewArray<uint8_t>(static_cast<int32_t>(F().raw.size()));
    if (!F().raw.empty())
        std::memcpy(bytes->Data(), F().raw.data(), F().raw.size());
    return bytes;
}

// ---- iOS
void DestroyLocal(void* holder) { F().calls.push_back("destroy local " + std::to_string(reinterpret_cast<uintptr_t>(holder))); }
void DestroyRemote(void* holder) { F().calls.push_back("destroy remote " + std::to_string(reinterpret_cast<uintptr_t>(holder))); }
Ref<System::String> SystemVersion() { return managed::Str("17.2"); }

// ---- quality
float ShadowDistance() { return 42.5f; }
void SetShadowDistance(float value) { F().calls.push_back("shadow distance " + std::to_string(value)); }
void SetQualityLevel(int32_t index, int32_t expensive) { F().calls.push_back("quality " + std::to_string(index) + " " + std::to_string(expensive)); }

// ---- the engine transport
void ConnectionInitialize() { F().calls.push_back("initialize"); }
void ConnectionDisconnectAll() { F().calls.push_back("disconnect all"); }
void ConnectionRegister(System::String* id) { F().calls.push_back("register " + Text(id)); }
void ConnectionUnregister(System::String* id) { F().calls.push_back("unregister " + Text(id)); }
void ConnectionSend(System::String* id, System::Object* data, int32_t player)
{
    F().calls.push_back("send " + Text(id) + " " + std::to_string(data != nullptr ? static_cast<System::Array*>(data)->get_Length() : -1) +
        " " + std::to_string(player));
}
int32_t ConnectionTrySend(System::String* id, System::Object* data, int32_t player)
{
    ConnectionSend(id, data, player);
    return 0;
}
void ConnectionPoll()
{
    ++F().polls;
    if (F().onPoll)
        F().onPoll();
}
int32_t ConnectionIsConnected() { return 0; }

void RegisterFakes()
{
    managed::RegisterInternalCall("KelvoEngine.PlayerPrefs::TrySetInt(System.String,System.Int32)", &TrySetInt);
    managed::RegisterInternalCall("KelvoEngine.PlayerPrefs::TrySetFloat(System.String,System.Single)", &TrySetFloat);
    managed::RegisterInternalCall("KelvoEngine.PlayerPrefs::TrySetSetString(System.String,System.String)", &TrySetSetString);
    managed::RegisterInternalCall("KelvoEngine.PlayerPrefs::GetString(System.String,System.String)", &GetString);
    managed::RegisterInternalCall("KelvoEngine.PlayerPrefs::GetInt(System.String,System.Int32)", &GetInt);
    managed::RegisterInternalCall("KelvoEngine.Application::get_streamingAssetsPath", &StreamingAssetsPath);
    managed::RegisterInternalCall("KelvoEngine.Cache::Cache_IsValid", &CacheIsValid);
    managed::RegisterInternalCall("KelvoEngine.Caching::IsVersionCached_Injected", &IsVersionCached);
    managed::RegisterInternalCall("KelvoEngine.Caching::MarkAsUsed_Injected", &MarkAsUsed);
    managed::RegisterInternalCall("KelvoEngine.Caching::AddCache_Injected", &AddCacheBody);
    managed::RegisterInternalCall("KelvoEngine.Caching::GetCacheByPath_Injected", &GetCacheByPathBody);
    managed::RegisterInternalCall("KelvoEngine.Caching::set_currentCacheForWriting_Injected", &SetCurrentCacheForWriting);
    managed::RegisterInternalCall("KelvoEngine.Playables.PlayableHandle::IsValid_Injected", &HandleIsValid);
    managed::RegisterInternalCall("KelvoEngine.Playables.PlayableHandle::GetPlayableType_Injected", &PlayableTypeOf);
    managed::RegisterInternalCall("KelvoEngine.ScriptableObject::CreateScriptableObject", &CreateScriptableObject);
    managed::RegisterInternalCall("KelvoEngine.ScriptableObject::CreateScriptableObjectInstanceFromType", &CreateFromType);
    managed::RegisterInternalCall("KelvoEngine.Object::set_hideFlags", &SetHideFlags);
    managed::RegisterInternalCall("KelvoEngine.Texture::GetDataWidth", &TextureWidth);
    managed::RegisterInternalCall("KelvoEngine.Texture::GetDataHeight", &TextureHeight);
    managed::RegisterInternalCall("KelvoEngine.Texture2D::get_format", &TextureFormatOf);
    managed::RegisterInternalCall("KelvoEngine.Texture2D::GetRawTextureData", &RawData);
    managed::RegisterInternalCall("KelvoEngine.iOS.NotificationHelper::DestroyLocal", &DestroyLocal);
    managed::RegisterInternalCall("KelvoEngine.iOS.NotificationHelper::DestroyRemote", &DestroyRemote);
    managed::RegisterInternalCall("KelvoEngine.iOS.Device::get_systemVersion", &SystemVersion);
    managed::RegisterInternalCall("KelvoEngine.QualitySettings::get_shadowDistance", &ShadowDistance);
    managed::RegisterInternalCall("KelvoEngine.QualitySettings::set_shadowDistance", &SetShadowDistance);
    managed::RegisterInternalCall("KelvoEngine.QualitySettings::SetQualityLevel", &SetQualityLevel);
    managed::RegisterInternalCall("KelvoEngine.PlayerConnectionInternal::Initialize", &ConnectionInitialize);
    managed::RegisterInternalCall("KelvoEngine.PlayerConnectionInternal::DisconnectAll", &ConnectionDisconnectAll);
    managed::RegisterInternalCall("KelvoEngine.PlayerConnectionInternal::RegisterInternal", &ConnectionRegister);
    managed::RegisterInternalCall("KelvoEngine.PlayerConnectionInternal::UnregisterInternal", &ConnectionUnregister);
    managed::RegisterInternalCall("KelvoEngine.PlayerConnectionInternal::SendMessage", &ConnectionSend);
    managed::RegisterInternalCall("KelvoEngine.PlayerConnectionInternal::TrySendMessage", &ConnectionTrySend);
    managed::RegisterInternalCall("KelvoEngine.PlayerConnectionInternal::PollInternal", &ConnectionPoll);
    managed::RegisterInternalCall("KelvoEngine.PlayerConnectionInternal::IsConnected", &ConnectionIsConnected);
}

std::vector<std::string> TakeCalls()
{
    std::vector<std::string> calls;
    calls.swap(F().calls);
    return calls;
}

template<class E>
std::string RaisedMessage(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (managed::Catch<E> e)
    {
        return e->get_Message()->ToUtf8();
    }
    return "<nothing raised>";
}

// Every message of the default logger, as text.
class RecordingSink : public System::Object, public ILogSink
{
    KELVO_CLASS(RecordingSink, System::Object)
public:
    void LogFormat(KelvoEngine::LogType type, const Ref<EngineObject>&, const Ref<System::String>& format, const Ref<ObjectArray>& args) override
    {
        lines.push_back(std::to_string(static_cast<int32_t>(type)) + " " + System::String::Format(format, args)->ToUtf8());
    }
    void LogException(const Ref<System::Exception>& exception, const Ref<EngineObject>&) override
    {
        lines.push_back("exception " + exception->get_Message()->ToUtf8());
    }
    std::vector<std::string> lines;
};

// ---- script classes of the tests
class CountingAsset : public PlayableAsset
{
    KELVO_CLASS(CountingAsset, PlayableAsset)
public:
    Playable BuildPlayable(PlayableGraph graph, Ref<GameObject> owner) override
    {
        ++builds;
        seenGraph = graph;
        seenOwner = owner;
        return Playable(PlayableHandle{&builds, 7});
    }
    int32_t builds = 0;
    PlayableGraph seenGraph;
    Ref<GameObject> seenOwner;
};

class TimedAsset : public CountingAsset
{
    KELVO_CLASS(TimedAsset, CountingAsset)
public:
    double get_duration() override { return 2.5; }
};

struct Tagged
{
    KELVO_STRUCT(Tagged)
    int32_t number = 0;
    Ref<System::String> label;
};

class StatefulBehaviour : public PlayableBehaviour
{
    KELVO_CLASS(StatefulBehaviour, PlayableBehaviour)
public:
    void ProcessFrame(Playable playable, Ref<System::Object> playerData) override
    {
        processed = playable.GetHandle().m_Version;
        lastPlayerData = playerData;
    }
    int32_t count = 0;
    double weight = 0.0;
    uint32_t processed = 0;
    Ref<System::Object> lastPlayerData;
    Tagged tag;
};

// A transport of the test's own.
class RecordingTransport : public System::Object, public IPlayerConnectionTransport
{
    KELVO_CLASS(RecordingTransport, System::Object)
public:
    void Initialize() override { F().calls.push_back("own initialize"); }
    void DisconnectAll() override { F().calls.push_back("own disconnect all"); }
    void SendMessage(System::Guid, Ref<ByteArray> data, int32_t player) override
    {
        F().calls.push_back("own send " + std::to_string(data->get_Length()) + " " + std::to_string(player));
    }
    bool TrySendMessage(System::Guid, Ref<ByteArray>, int32_t player) override
    {
        F().calls.push_back("own try send " + std::to_string(player));
        return true;
    }
    void PollInternal() override {}
    void RegisterInternal(System::Guid) override { F().calls.push_back("own register"); }
    void UnregisterInternal(System::Guid) override { F().calls.push_back("own unregister"); }
    bool IsConnected() override { return true; }
};

class PlayerServicesTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterFakes();
        F() = Fakes();
        m_PreviousSink = Debug::get_logger()->get_sink();
        Debug::get_logger()->set_sink(Ref<ILogSink>(sink));
    }
    void TearDown() override
    {
        Debug::get_logger()->set_sink(m_PreviousSink);
        PlayerConnection::SetTransportOverride(nullptr);
        // The next test starts with a new router.
        Ref<PlayerConnection> current = PlayerConnection::get_Current();
        current->m_CachedPtr = nullptr;
        Ref<MemoryProfiler::SnapshotFinishedHandler> none;
        MemoryProfiler::SetSnapshotFinishedHandler(none);
    }

    Ref<RecordingSink> sink = managed::New<RecordingSink>();

private:
    Ref<ILogSink> m_PreviousSink;
};

const System::Guid kFirstId(managed::Str("0f8fad5b-d9cb-469f-a165-70867728950e"));
const System::Guid kSecondId(managed::Str("7c9e6679-7425-40de-944b-e07fc1f90ae7"));
const char* const kFirstText = "\"0f8fad5bd9cb469fa16570867728950e\"";

Ref<MessageCallback> Recorder(const std::string& label)
{
    return managed::BindFunctor<MessageCallback>([label](Ref<ConnectionMessage> message) {
        F().calls.push_back(label + " peer " + std::to_string(message->peerId) + " payload " +
            (message->payload.IsNull() ? std::string("null") : std::to_string(message->payload->get_Length())));
    });
}

Ref<PeerCallback> PeerRecorder(const std::string& label)
{
    return managed::BindFunctor<PeerCallback>([label](int32_t peer) { F().calls.push_back(label + " " + std::to_string(peer)); });
}

// ---- saved preferences

TEST_F(PlayerServicesTests, PreferenceSettersRaiseWhenTheStoreRefusesAndGettersPassTheirDefaults)
{
    PlayerPrefs::SetInt(managed::Str("level"), 3);
    PlayerPrefs::SetFloat(managed::Str("volume"), 0.5f);
    PlayerPrefs::SetString(managed::Str("name"), managed::Str("Ann"));
    EXPECT_EQ((std::vector<std::string>{"set int \"level\" 3", "set float \"volume\" 0.500000", "set string \"name\" \"Ann\""}), TakeCalls());

    F().setAnswer = false;
    const std::vector<std::function<void()>> setters = {
        [] { PlayerPrefs::SetInt(managed::Str("k"), 1); },
        [] { PlayerPrefs::SetFloat(managed::Str("k"), 1.0f); },
        [] { PlayerPrefs::SetString(managed::Str("k"), managed::Str("v")); },
    };
    for (const auto& set : setters)
        EXPECT_NE("<nothing raised>", RaisedMessage<PlayerPrefsException>(set));
    EXPECT_EQ(3u, TakeCalls().size());

    Ref<System::String> missing = PlayerPrefs::GetString(managed::Str("missing"));
    ASSERT_FALSE(missing.IsNull());
    EXPECT_EQ("", missing->ToUtf8());
    EXPECT_EQ(0, PlayerPrefs::GetInt(managed::Str("missing")));
    EXPECT_EQ((std::vector<std::string>{"get string \"missing\" \"\"", "get int \"missing\" 0"}), TakeCalls());
}

// ---- caches

TEST_F(PlayerServicesTests, VersionQueriesRefuseAnEmptyUrlBeforeTheEngineIsAsked)
{
    for (const char* url : {static_cast<const char*>(nullptr), ""})
    {
        SCOPED_TRACE(url == nullptr ? "null" : "empty");
        Ref<System::String> text = url == nullptr ? Ref<System::String>() : managed::Str(url);
        EXPECT_NE("<nothing raised>", RaisedMessage<System::ArgumentException>([&] { Caching::IsVersionCached(text, Hash128(1u, 0u, 0u, 0u)); }));
        EXPECT_NE("<nothing raised>", RaisedMessage<System::ArgumentException>([&] { Caching::MarkAsUsed(text, Hash128(1u, 0u, 0u, 0u)); }));
    }
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_TRUE(Caching::IsVersionCached(managed::Str("http://a/b"), Hash128(9u, 0u, 0u, 0u)));
    EXPECT_TRUE(Caching::MarkAsUsed(managed::Str("http://a/b"), Hash128(0u, 0u, 0u, 8u)));
    EXPECT_EQ((std::vector<std::string>{"cached \"http://a/b\" \"\" 9", "used \"http://a/b\" \"\" 8"}), TakeCalls());
}

TEST_F(PlayerServicesTests, AddCacheChecksThePathAndRegistersEachDirectoryOnce)
{
    EXPECT_NE("<nothing raised>", RaisedMessage<System::ArgumentNullException>([] { Caching::AddCache(Ref<System::String>()); }));
    EXPECT_NE("<nothing raised>", RaisedMessage<System::ArgumentNullException>([] { Caching::AddCache(managed::Str("")); }));
    const std::string missing = "/tmp/kelvo-no-such-cache-directory";
    EXPECT_NE(std::string::npos, RaisedMessage<System::ArgumentException>([&] { Caching::AddCache(managed::Str(missing.c_str())); }).find(missing));
    EXPECT_TRUE(TakeCalls().empty());

    FileTestSupport::TempDirectory writable;
    FileTestSupport::TempDirectory readOnly;
    ASSERT_EQ(0, chmod(readOnly.Path().c_str(), 0555));
    // Under the streaming-assets folder: read-only without looking at the disk, also with
    // backslashes, and the engine gets the path as given.
    F().streamingAssets = "C:/app/Data/Raw";
    Cache streamed = Caching::AddCache(managed::Str("C:\\app\\Data\\Raw\\bundles"));
    Cache plain = Caching::AddCache(managed::Str(writable.Path().c_str()));
    Cache locked = Caching::AddCache(managed::Str(readOnly.Path().c_str()));
    EXPECT_EQ((std::vector<std::string>{"add \"C:\\app\\Data\\Raw\\bundles\" 1", "add \"" + writable.Path() + "\" 0", "add \"" + readOnly.Path() + "\" 1"}),
        TakeCalls());
    EXPECT_TRUE(streamed.get_valid() && plain.get_valid() && locked.get_valid());
    EXPECT_NE(std::string::npos,
        RaisedMessage<System::InvalidOperationException>([&] { Caching::AddCache(managed::Str(writable.Path().c_str())); }).find(writable.Path()));
    EXPECT_TRUE(TakeCalls().empty());

    Cache none;
    none.m_Handle = -1;
    EXPECT_FALSE(none.get_valid());
    EXPECT_EQ(-1, Caching::GetCacheByPath(managed::Str("/elsewhere")).m_Handle);
    Caching::set_currentCacheForWriting(plain);
    EXPECT_EQ((std::vector<std::string>{"write " + std::to_string(plain.m_Handle)}), TakeCalls());
}

// ---- property names and poses

TEST_F(PlayerServicesTests, PosesCompareByTheApproximateEqualities)
{
    const Pose a(Vector3(1.0f, 2.0f, 3.0f), Quaternion(0.0f, 0.0f, 0.0f, 1.0f));
    const Pose near(Vector3(1.0f + 1e-6f, 2.0f, 3.0f), Quaternion(0.0f, 0.0f, 0.0f, 1.0f));
    const Pose far(Vector3(1.1f, 2.0f, 3.0f), Quaternion(0.0f, 0.0f, 0.0f, 1.0f));
    const Pose turned(Vector3(1.0f, 2.0f, 3.0f), Quaternion(0.0f, 0.7071068f, 0.0f, 0.7071068f));
    EXPECT_TRUE(a.Equals(near));
    EXPECT_TRUE(a == near);
    EXPECT_FALSE(a.Equals(far));
    EXPECT_FALSE(a.Equals(turned));
    EXPECT_TRUE(a.Equals(managed::Box(near)));
    EXPECT_FALSE(a.Equals(Ref<System::Object>()));
    EXPECT_FALSE(a.Equals(managed::Box(a.position)));
    EXPECT_EQ(a.position.GetHashCode() ^ (a.rotation.GetHashCode() << 1), a.GetHashCode());

    const Pose identity = Pose::get_identity();
    EXPECT_TRUE(identity.position.Equals(Vector3(0.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(identity.rotation.Equals(Quaternion(0.0f, 0.0f, 0.0f, 1.0f)));
    EXPECT_EQ("((1.0, 2.0, 3.0), (0.0, 0.0, 0.0, 1.0))", a.ToString()->ToUtf8());
}

// ---- playables

TEST_F(PlayerServicesTests, HandlesMatchOnPointerAndVersionAndBoxesOnlyOfTheirOwnType)
{
    int node = 0;
    const PlayableHandle handle{&node, 3};
    const PlayableHandle otherVersion{&node, 4};
    EXPECT_FALSE(handle == otherVersion);
    EXPECT_FALSE(handle.Equals(otherVersion));
    EXPECT_TRUE(handle.Equals(PlayableHandle{&node, 3}));
    EXPECT_TRUE(handle.Equals(managed::Box(PlayableHandle{&node, 3})));
    EXPECT_FALSE(handle.Equals(managed::Box(otherVersion)));
    // The same bits in a value of another type are not a handle.
    EXPECT_FALSE(handle.Equals(managed::Box(PlayableOutputHandle{&node, 3})));
    EXPECT_FALSE(handle.Equals(managed::Box(PlayableGraph{&node, 3})));
    EXPECT_FALSE(handle.Equals(Ref<System::Object>()));

    const PlayableOutputHandle output{&node, 3};
    EXPECT_FALSE(output == (PlayableOutputHandle{&node, 4}));
    EXPECT_TRUE(output.Equals(managed::Box(PlayableOutputHandle{&node, 3})));
    EXPECT_FALSE(output.Equals(managed::Box(handle)));
    EXPECT_EQ(handle.GetHashCode(), output.GetHashCode());

    EXPECT_TRUE(PlayableHandle::Matches(Playable::get_Null().GetHandle(), PlayableHandle{nullptr, 0}));
    EXPECT_TRUE(PlayableOutput::get_Null().GetHandle() == (PlayableOutputHandle{nullptr, 0}));
    EXPECT_TRUE(Playable(handle).Equals(Playable(PlayableHandle{&node, 3})));
    EXPECT_TRUE(handle.IsValid());
    EXPECT_FALSE(otherVersion.IsValid());
    EXPECT_EQ(managed::TypeOf<Ref<System::String>>().Get(), handle.GetPlayableType().Get());
}

TEST_F(PlayerServicesTests, TheEngineEntriesOfPlayableAssetsStoreThePlayableAndTheDuration)
{
    Ref<CountingAsset> live = managed::New<CountingAsset>();
    Ref<CountingAsset> destroyed = managed::New<CountingAsset>();
    destroyed->m_CachedPtr = nullptr;
    Ref<GameObject> owner = FakeEngineCalls::MakeAlive<GameObject>();
    int graphNode = 0;
    const PlayableGraph graph{&graphNode, 2};

    Playable stored(PlayableHandle{&graphNode, 99});
    PlayableAsset::Internal_CreatePlayable(destroyed, graph, owner, &stored);
    EXPECT_TRUE(stored.Equals(Playable::get_Null()));
    EXPECT_EQ(0, destroyed->builds);
    PlayableAsset::Internal_CreatePlayable(Ref<PlayableAsset>(), graph, owner, &stored);
    EXPECT_TRUE(stored.Equals(Playable::get_Null()));

    // The engine reaches the entry by name.
    const managed::Method* create = PlayableAsset::StaticClass()->FindMethod("Internal_CreatePlayable");
    ASSERT_NE(nullptr, create);
    PlayableGraph graphArgument = graph;
    void* address = &stored;
    void* arguments[] = {live.Get(), &graphArgument, owner.Get(), &address};
    create->Invoke(nullptr, arguments);
    EXPECT_EQ(1, live->builds);
    EXPECT_EQ(&graphNode, live->seenGraph.m_Handle);
    EXPECT_EQ(owner.Get(), live->seenOwner.Get());
    EXPECT_TRUE(stored.Equals(Playable(PlayableHandle{&live->builds, 7})));

    double duration = 0.0;
    PlayableAsset::Internal_GetPlayableAssetDuration(live, &duration);
    EXPECT_EQ(std::numeric_limits<double>::infinity(), duration);
    PlayableAsset::Internal_GetPlayableAssetDuration(managed::New<TimedAsset>(), &duration);
    EXPECT_EQ(2.5, duration);
    EXPECT_THROW(PlayableAsset::Internal_GetPlayableAssetDuration(Ref<PlayableAsset>(), &duration), managed::Catch<System::NullReferenceException>);
    EXPECT_EQ(0, live->get_outputs()->get_Length());
    EXPECT_EQ(live->get_outputs().Get(), OutputBinding::get_s_None().Get());
}

TEST_F(PlayerServicesTests, BehaviourCallbacksAreFoundByNameAndCloneIsShallow)
{
    Ref<PlayableBehaviour> plain = managed::New<PlayableBehaviour>();
    Ref<StatefulBehaviour> stateful = managed::New<StatefulBehaviour>();
    int node = 0;
    Playable playable(PlayableHandle{&node, 5});
    Ref<System::Object> playerData = managed::Str("data");
    for (const char* name : {"OnGraphStart", "OnGraphStop", "OnPlayableCreate", "OnPlayableDestroy", "OnBehaviourPlay", "OnBehaviourPause",
             "PrepareFrame", "ProcessFrame"})
    {
        SCOPED_TRACE(name);
        const managed::Method* declared = IPlayableBehaviour::StaticClass()->FindMethod(name);
        ASSERT_NE(nullptr, declared);
        ASSERT_NE(nullptr, PlayableBehaviour::StaticClass()->FindMethod(name));
        void* arguments[] = {&playable, playerData.Get()};
        declared->Invoke(plain.Get(), arguments);
        declared->Invoke(stateful.Get(), arguments);
    }
    // Only the override did something.
    EXPECT_EQ(5u, stateful->processed);
    EXPECT_EQ(playerData.Get(), stateful->lastPlayerData.Get());

    stateful->count = 4;
    stateful->weight = 0.25;
    stateful->tag.number = 9;
    stateful->tag.label = managed::Str("tag");
    const int32_t labelReferences = stateful->tag.label->GetReferenceCount();
    Ref<System::Object> copy = stateful->Clone();
    ASSERT_EQ(StatefulBehaviour::StaticClass(), copy->GetClass());
    Ref<StatefulBehaviour> clone = managed::Cast<StatefulBehaviour>(copy);
    EXPECT_NE(stateful.Get(), clone.Get());
    EXPECT_EQ(4, clone->count);
    EXPECT_EQ(0.25, clone->weight);
    EXPECT_EQ(5u, clone->processed);
    EXPECT_EQ(stateful->lastPlayerData.Get(), clone->lastPlayerData.Get());
    EXPECT_EQ(9, clone->tag.number);
    EXPECT_EQ(stateful->tag.label.Get(), clone->tag.label.Get());
    EXPECT_EQ(labelReferences + 1, stateful->tag.label->GetReferenceCount());
    clone = nullptr;
    copy = nullptr;
    EXPECT_EQ(labelReferences, stateful->tag.label->GetReferenceCount());
    EXPECT_TRUE(PlayableBehaviour::StaticClass()->ImplementsInterface(System::ICloneable::StaticClass()));
}

// ---- quality and iOS

TEST_F(PlayerServicesTests, QualityMembersForwardToTheEngine)
{
    EXPECT_EQ(42.5f, QualitySettings::get_shadowDistance());
    QualitySettings::set_shadowDistance(7.0f);
    QualitySettings::SetQualityLevel(3, true);
    QualitySettings::SetQualityLevel(1, false);
    EXPECT_EQ((std::vector<std::string>{"shadow distance 7.000000", "quality 3 1", "quality 1 0"}), TakeCalls());
}

TEST_F(PlayerServicesTests, NotificationFinalisersReleaseTheirNativeRecordOnce)
{
    EXPECT_EQ(System::DateTime(2001, 1, 1, 0, 0, 0, System::DateTimeKind::Utc).get_Ticks(), iOS::LocalNotification::get_referenceDateTicks());
    EXPECT_EQ(631139040000000000LL, iOS::LocalNotification::get_referenceDateTicks());
    {
        Ref<iOS::LocalNotification> local = managed::New<iOS::LocalNotification>();
        local->m_Ptr = reinterpret_cast<void*>(uintptr_t{0x10});
        Ref<iOS::RemoteNotification> remote = managed::New<iOS::RemoteNotification>();
        remote->m_Ptr = reinterpret_cast<void*>(uintptr_t{0x20});
        Ref<iOS::LocalNotification> second = local;
    }
    EXPECT_EQ((std::vector<std::string>{"destroy remote 32", "destroy local 16"}), TakeCalls());
    EXPECT_EQ("17.2", iOS::Device::get_systemVersion()->ToUtf8());
}

// ---- snapshot metadata

struct MetadataRow
{
    std::string name;
    std::vector<std::string> inputs;
    std::vector<uint8_t> expected;
};

std::vector<MetadataRow> ReadMetadataRows()
{
    std::vector<MetadataRow> rows;
    std::ifstream file(KelvoTesting::SourceTreePath("scriptapi/core/Tests/fixtures/SnapshotMetadata.txt"));
    std::string line;
    while (std::getline(file, line))
    {
        std::istringstream words(line);
        MetadataRow row;
        words >> row.name;
        std::string word;
        while (words >> word && word != ":")
            row.inputs.push_back(word);
        words >> word;
        row.expected = KelvoTesting::FromHex(word);
        rows.push_back(row);
    }
    return rows;
}

Ref<System::String> TextOfHex(const std::string& hex)
{
    if (hex == "-")
        return Ref<System::String>();
    const std::vector<uint8_t> bytes = KelvoTesting::FromHex(hex);
    return managed::Str(std::string(bytes.begin(), bytes.end()));
}

std::vector<uint8_t> Bytes(const Ref<managed::Array<uint8_t>>& array)
{
    return std::vector<uint8_t>(array->begin(), array->end());
}

TEST_F(PlayerServicesTests, SnapshotMetadataIsWrittenAsTheLayoutSays)
{
    EXPECT_EQ(0, MemoryProfiler::PrepareMetadata()->get_Length());

    const std::vector<MetadataRow> rows = ReadMetadataRows();
    ASSERT_EQ(6u, rows.size());
    Ref<ProfilerMetaData> filled;
    for (const MetadataRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        F().raw.clear();
        Ref<Texture2D> screenshot;
        if (row.inputs[2] != "none")
        {
            screenshot = FakeEngineCalls::MakeAlive<Texture2D>();
            F().raw = row.inputs[2] == "-" ? std::vector<uint8_t>() : KelvoTesting::FromHex(row.inputs[2]);
            F().width = std::stoi(row.inputs[3]);
            F().height = std::stoi(row.inputs[4]);
            F().format = std::stoi(row.inputs[5]);
        }
        Ref<MemoryProfiler::CreateMetaDataHandler> handler = managed::BindFunctor<MemoryProfiler::CreateMetaDataHandler>([&](Ref<ProfilerMetaData> data) {
            data->content = TextOfHex(row.inputs[0]);
            data->platform = TextOfHex(row.inputs[1]);
            data->screenshot = screenshot;
        });
        MemoryProfiler::add_createMetaData(handler);
        EXPECT_EQ(row.expected, Bytes(MemoryProfiler::PrepareMetadata()));
        MemoryProfiler::remove_createMetaData(handler);
    }

    // A destroyed screenshot counts as none.
    Ref<Texture2D> gone = FakeEngineCalls::MakeAlive<Texture2D>();
    gone->m_CachedPtr = nullptr;
    Ref<MemoryProfiler::CreateMetaDataHandler> handler = managed::BindFunctor<MemoryProfiler::CreateMetaDataHandler>([gone](Ref<ProfilerMetaData> data) {
        data->content = managed::Str("ab");
        data->screenshot = gone;
    });
    MemoryProfiler::add_createMetaData(handler);
    EXPECT_EQ(rows[1].expected, Bytes(MemoryProfiler::PrepareMetadata()));
    MemoryProfiler::remove_createMetaData(handler);
    EXPECT_EQ(0, MemoryProfiler::PrepareMetadata()->get_Length());
}

TEST_F(PlayerServicesTests, FinalizeSnapshotClearsTheHandlerBeforeCallingIt)
{
    using Finished = MemoryProfiler::SnapshotFinishedHandler;
    Ref<Finished> next = managed::BindFunctor<Finished>([](Ref<System::String> path, bool result) {
        F().calls.push_back("next " + path->ToUtf8() + " " + std::to_string(result));
    });
    Ref<Finished> first = managed::BindFunctor<Finished>([next](Ref<System::String> path, bool result) {
        F().calls.push_back("first " + path->ToUtf8() + " " + std::to_string(result));
        MemoryProfiler::SetSnapshotFinishedHandler(next);
    });
    MemoryProfiler::FinalizeSnapshot(managed::Str("nobody"), true);
    MemoryProfiler::SetSnapshotFinishedHandler(first);
    MemoryProfiler::FinalizeSnapshot(managed::Str("a.snap"), true);
    MemoryProfiler::FinalizeSnapshot(managed::Str("b.snap"), false);
    MemoryProfiler::FinalizeSnapshot(managed::Str("c.snap"), true);
    EXPECT_EQ((std::vector<std::string>{"first a.snap 1", "next b.snap 0"}), TakeCalls());
    ASSERT_NE(nullptr, MemoryProfiler::StaticClass()->FindMethod("PrepareMetadata"));
    ASSERT_NE(nullptr, MemoryProfiler::StaticClass()->FindMethod("FinalizeSnapshot"));
}

// ---- the player connection

TEST_F(PlayerServicesTests, SubscriptionsRegisterAMessageTypeWhileAnEntryOfItExists)
{
    Ref<PlayerConnection> connection = PlayerConnection::get_Current();
    EXPECT_EQ(61, F().hideFlags[connection.Get()]);
    EXPECT_EQ(connection.Get(), PlayerConnection::get_Current().Get());
    Ref<MessageCallback> a = Recorder("a");
    Ref<MessageCallback> b = Recorder("b");
    connection->Subscribe(kFirstId, a);
    connection->Subscribe(kFirstId, b);
    EXPECT_EQ((std::vector<std::string>{std::string("register ") + kFirstText}), TakeCalls());
    ASSERT_EQ(1, connection->m_Subscribers->messageTypes->get_Count());
    EXPECT_EQ(2, connection->m_Subscribers->messageTypes->get_Item(0)->useCount);

    const uint8_t bytes[] = {1, 2, 3};
    PlayerConnection::MessageCallbackInternal(const_cast<uint8_t*>(bytes), 3, 4, managed::Str("0f8fad5b-d9cb-469f-a165-70867728950e"));
    PlayerConnection::MessageCallbackInternal(nullptr, 0, 6, PlayerConnectionDetail::GuidText(kFirstId));
    EXPECT_EQ((std::vector<std::string>{"a peer 4 payload 3", "b peer 4 payload 3", "a peer 6 payload null", "b peer 6 payload null"}), TakeCalls());

    connection->Unsubscribe(kFirstId, a);
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_EQ(1, connection->m_Subscribers->messageTypes->get_Item(0)->useCount);
    PlayerConnection::MessageCallbackInternal(nullptr, 0, 1, PlayerConnectionDetail::GuidText(kFirstId));
    EXPECT_EQ((std::vector<std::string>{"b peer 1 payload null"}), TakeCalls());
    connection->Unsubscribe(kFirstId, b);
    EXPECT_EQ((std::vector<std::string>{std::string("unregister ") + kFirstText}), TakeCalls());
    EXPECT_EQ(0, connection->m_Subscribers->messageTypes->get_Count());

    // Never subscribed: only the unregistration.
    connection->Unsubscribe(kSecondId, a);
    EXPECT_EQ((std::vector<std::string>{"unregister \"7c9e6679742540de944be07fc1f90ae7\""}), TakeCalls());
    EXPECT_EQ(0, connection->m_Subscribers->messageTypes->get_Count());

    // Without subscribers a message is logged, not raised.
    PlayerConnection::MessageCallbackInternal(nullptr, 0, 1, PlayerConnectionDetail::GuidText(kFirstId));
    ASSERT_EQ(1u, sink->lines.size());
    EXPECT_EQ("0 No actions found for messageId: 0f8fad5bd9cb469fa16570867728950e", sink->lines[0]);
}

TEST_F(PlayerServicesTests, TheEmptyIdIsRefusedBeforeTheTransportIsUsed)
{
    Ref<PlayerConnection> connection = PlayerConnection::get_Current();
    Ref<ByteArray> data = managed::NewArray<uint8_t>(2);
    Ref<PlayerConnectionInternal> engine = managed::New<PlayerConnectionInternal>();
    const System::Guid empty;
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"Subscribe", [&] { connection->Subscribe(empty, Recorder("x")); }},
        {"SendToAll", [&] { connection->SendToAll(empty, data); }},
        {"TrySendToAll", [&] { connection->TrySendToAll(empty, data); }},
        {"SendMessage", [&] { engine->SendMessage(empty, data, 1); }},
        {"TrySendMessage", [&] { engine->TrySendMessage(empty, data, 1); }},
    };
    for (const auto& [name, action] : cases)
    {
        SCOPED_TRACE(name);
        EXPECT_NE("<nothing raised>", RaisedMessage<System::ArgumentException>(action));
    }
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_EQ(0, connection->m_Subscribers->messageTypes->get_Count());

    connection->SendToAll(kFirstId, data);
    EXPECT_FALSE(connection->TrySendToAll(kFirstId, data));
    EXPECT_FALSE(connection->get_connected());
    connection->DisconnectPeers();
    EXPECT_EQ((std::vector<std::string>{std::string("send ") + kFirstText + " 2 0", std::string("send ") + kFirstText + " 2 0", "disconnect all"}),
        TakeCalls());

    // A transport of script code's own takes over every operation.
    PlayerConnection::SetTransportOverride(Ref<IPlayerConnectionTransport>(managed::New<RecordingTransport>()));
    connection->SendToAll(kFirstId, data);
    EXPECT_TRUE(connection->TrySendToAll(kFirstId, data));
    EXPECT_TRUE(connection->get_connected());
    EXPECT_EQ((std::vector<std::string>{"own send 2 0", "own try send 0"}), TakeCalls());
}

TEST_F(PlayerServicesTests, PeersAreListedPerConnectAndEnableInitializesOnce)
{
    Ref<PlayerConnection> connection = PlayerConnection::get_Current();
    connection->OnEnable();
    connection->OnEnable();
    EXPECT_EQ((std::vector<std::string>{"initialize"}), TakeCalls());

    PlayerConnection::ConnectedCallbackInternal(5);
    PlayerConnection::ConnectedCallbackInternal(7);
    connection->SubscribeConnected(PeerRecorder("connected"));
    connection->SubscribeDisconnected(PeerRecorder("disconnected"));
    EXPECT_EQ((std::vector<std::string>{"connected 5", "connected 7"}), TakeCalls());
    PlayerConnection::ConnectedCallbackInternal(5);
    PlayerConnection::DisconnectedCallback(5);
    EXPECT_EQ((std::vector<std::string>{"connected 5", "disconnected 5"}), TakeCalls());
    ASSERT_EQ(2, connection->m_ConnectedPeers->get_Count());
    EXPECT_EQ(7, connection->m_ConnectedPeers->get_Item(0));
    EXPECT_EQ(5, connection->m_ConnectedPeers->get_Item(1));
    EXPECT_THROW(connection->SubscribeConnected(Ref<PeerCallback>()), managed::Catch<System::NullReferenceException>);

    // A destroyed router is made again, empty.
    connection->Subscribe(kFirstId, Recorder("a"));
    connection->m_CachedPtr = nullptr;
    Ref<PlayerConnection> again = PlayerConnection::get_Current();
    EXPECT_NE(connection.Get(), again.Get());
    EXPECT_EQ(61, F().hideFlags[again.Get()]);
    EXPECT_EQ(0, again->m_ConnectedPeers->get_Count());
    EXPECT_EQ(0, again->m_Subscribers->messageTypes->get_Count());
}

TEST_F(PlayerServicesTests, MessageSizesBeyondAByteArrayRaiseTheOverflowException)
{
    Ref<PlayerConnection> connection = PlayerConnection::get_Current();
    connection->Subscribe(kFirstId, Recorder("a"));
    TakeCalls();
    uint8_t byte = 1;
    for (uint64_t size : {uint64_t{0x80000000u}, uint64_t{0x100000003u}, uint64_t{0x8000000000000001u}})
    {
        SCOPED_TRACE(size);
        EXPECT_THROW(PlayerConnection::MessageCallbackInternal(&byte, size, 1, PlayerConnectionDetail::GuidText(kFirstId)),
            managed::Catch<System::OverflowException>);
    }
    EXPECT_TRUE(TakeCalls().empty());
    PlayerConnection::MessageCallbackInternal(&byte, 1, uint64_t{0x100000002u}, PlayerConnectionDetail::GuidText(kFirstId));
    EXPECT_EQ((std::vector<std::string>{"a peer 2 payload 1"}), TakeCalls());
}

TEST_F(PlayerServicesTests, WaitForMessagePollsUntilAMessageArrivesOrTheTimeoutPasses)
{
    managed::VirtualClock clock(5.0);
    managed::ScopedClock installed(clock);
    Ref<PlayerConnection> connection = PlayerConnection::get_Current();

    EXPECT_FALSE(connection->WaitForMessage(kFirstId, 0));
    EXPECT_EQ(0, F().polls);
    EXPECT_EQ((std::vector<std::string>{std::string("register ") + kFirstText, std::string("unregister ") + kFirstText}), TakeCalls());

    // Each poll moves the clock on 10 ms: polls at 0, 10, 20 and 30 ms.
    F().onPoll = [&clock] { clock.now += 0.010; };
    EXPECT_FALSE(connection->WaitForMessage(kFirstId, 35));
    EXPECT_EQ(4, F().polls);

    // A message delivered during a poll ends the wait at the next test.
    F().polls = 0;
    F().onPoll = [&clock] {
        clock.now += 0.010;
        if (F().polls == 2)
            PlayerConnection::MessageCallbackInternal(nullptr, 0, 3, PlayerConnectionDetail::GuidText(kFirstId));
    };
    EXPECT_TRUE(connection->WaitForMessage(kFirstId, 1000));
    EXPECT_EQ(2, F().polls);
    EXPECT_EQ(0, connection->m_Subscribers->messageTypes->get_Count());
}

TEST_F(PlayerServicesTests, TheRouterEntriesAreFoundByName)
{
    for (const char* name : {"MessageCallbackInternal", "ConnectedCallbackInternal", "DisconnectedCallback"})
    {
        SCOPED_TRACE(name);
        EXPECT_NE(nullptr, PlayerConnection::StaticClass()->FindMethod(name));
    }
    EXPECT_TRUE(PlayerConnectionInternal::StaticClass()->ImplementsInterface(IPlayerConnectionTransport::StaticClass()));
}
}

using namespace PlayerServicesTestsDetail;

KELVO_REFLECT_IN(PlayerServicesTestsDetail::RecordingSink, PlayerServicesTestsDetail::kImage)
{
    c.Interface<KelvoEngine::ILogSink>();
}
KELVO_REFLECT_IN(PlayerServicesTestsDetail::CountingAsset, PlayerServicesTestsDetail::kImage) {}
KELVO_REFLECT_IN(PlayerServicesTestsDetail::TimedAsset, PlayerServicesTestsDetail::kImage) {}
KELVO_REFLECT_IN(PlayerServicesTestsDetail::Tagged, PlayerServicesTestsDetail::kImage)
{
    KELVO_FIELD(number);
    KELVO_FIELD(label);
}
KELVO_REFLECT_IN(PlayerServicesTestsDetail::StatefulBehaviour, PlayerServicesTestsDetail::kImage)
{
    KELVO_FIELD(count);
    KELVO_FIELD(weight);
    KELVO_FIELD(processed);
    KELVO_FIELD(lastPlayerData);
    KELVO_FIELD(tag);
}
KELVO_REFLECT_IN(PlayerServicesTestsDetail::RecordingTransport, PlayerServicesTestsDetail::kImage)
{
    c.Interface<KelvoEngine::Networking::PlayerConnection::IPlayerConnectionTransport>();
}
