// The internal calls behind script logging, the console writer, saved preferences and the
// native end of unhandled exceptions, reached through the script API's own classes.

#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "Platform/ClassLibrary/Diagnostics.h"
#include "Platform/ClassLibrary/IO.h"
#include "Platform/ScriptRuntime/InternalCall.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Export/Tests/ScriptWorldTestSupport.h"
#include "Runtime/Mono/Tests/ScriptAssetTestSupport.h"
#include "Runtime/Scripting/UnhandledExceptionReport.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/SavedPreferences.h"
#include "scriptapi/core/Component.h"
#include "scriptapi/core/Debug.h"
#include "scriptapi/core/KelvoLogWriter.h"
#include "scriptapi/core/StackTraceUtility.h"

namespace
{
using managed::Ref;

// Every entry's fields that the bindings decide, from any thread.
class EntryCapture
{
public:
    struct Entry
    {
        std::string message;
        std::string file;
        int32_t line;
        uint32_t mode;
        int32_t instanceID;
        LogType type;
    };
    EntryCapture() { RegisterLogCallbackWithUserData(&EntryCapture::Listener, this); }
    ~EntryCapture() { UnregisterLogCallbackWithUserData(&EntryCapture::Listener, this); }
    std::vector<Entry> Entries()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Entries;
    }

private:
    static void Listener(const void* userData, const LogEntry& entry, LogType type, bool)
    {
        EntryCapture* self = static_cast<EntryCapture*>(const_cast<void*>(userData));
        std::lock_guard<std::mutex> lock(self->m_Mutex);
        self->m_Entries.push_back({entry.message, entry.file, entry.line, entry.mode, entry.instanceID, type});
    }
    std::mutex m_Mutex;
    std::vector<Entry> m_Entries;
};

class DebugBindingsTests : public ScriptAssetTests::ScriptAssetFixture
{
protected:
    void SetUp() override
    {
        ScriptAssetFixture::SetUp();
        ASSERT_NE(nullptr, manager);
        scriptWorld.Install();
    }
    void TearDown() override
    {
        scriptWorld.Uninstall();
        ScriptAssetFixture::TearDown();
    }

    KelvoTesting::ScriptWorld scriptWorld;
};

TEST_F(DebugBindingsTests, ScriptLogTypesBecomeModeWords)
{
    struct Case
    {
        int32_t scriptType;
        uint32_t mode;
        LogType type;
    };
    const Case cases[] = {
        {0, 0x4100, kLogTypeError},
        {1, 0x204000, kLogTypeAssert},
        {2, 0x4200, kLogTypeWarning},
        {3, 0x4400, kLogTypeLog},
        {4, 0x24000, kLogTypeException},
        {7, 0x204000, kLogTypeAssert},
        {-1, 0x204000, kLogTypeAssert},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.scriptType);
        EntryCapture capture;
        KelvoEngine::DebugLogHandler::Internal_Log(static_cast<KelvoEngine::LogType>(c.scriptType), managed::Str("text"), Ref<KelvoEngine::Object>());
        std::vector<EntryCapture::Entry> entries = capture.Entries();
        ASSERT_EQ(1u, entries.size());
        EXPECT_EQ("text", entries[0].message);
        EXPECT_EQ(c.mode, entries[0].mode);
        EXPECT_EQ(c.type, entries[0].type);
        EXPECT_EQ("./Runtime/Export/Debug.bindings", entries[0].file);
        EXPECT_EQ(45, entries[0].line);
        EXPECT_EQ(0, entries[0].instanceID);
    }
    EntryCapture capture;
    KelvoEngine::DebugLogHandler::Internal_Log(KelvoEngine::LogType::Log, Ref<System::String>(), Ref<KelvoEngine::Object>());
    ASSERT_EQ(1u, capture.Entries().size());
    EXPECT_EQ("", capture.Entries()[0].message);
}

TEST_F(DebugBindingsTests, TheContextIsReadOnlyOnTheMainThread)
{
    Ref<KelvoEngine::GameObject> gameObject = KelvoEngine::GameObject::Create(managed::Str("Speaker"));
    const int32_t instanceID = gameObject->GetInstanceID();
    ASSERT_NE(0, instanceID);
    EntryCapture capture;
    KelvoEngine::Debug::LogWarning(Ref<System::Object>(managed::Str("main")), gameObject);
    std::thread worker([&] { KelvoEngine::DebugLogHandler::Internal_Log(KelvoEngine::LogType::Warning, managed::Str("worker"), gameObject); });
    worker.join();
    KelvoEngine::DebugLogHandler::Internal_LogException(managed::New<System::InvalidOperationException>("thrown"), gameObject);
    std::vector<EntryCapture::Entry> entries = capture.Entries();
    ASSERT_EQ(3u, entries.size());
    EXPECT_EQ("main", entries[0].message);
    EXPECT_EQ(instanceID, entries[0].instanceID);
    EXPECT_EQ("worker", entries[1].message);
    EXPECT_EQ(0, entries[1].instanceID);
    EXPECT_EQ("InvalidOperationException: thrown", entries[2].message);
    EXPECT_EQ(instanceID, entries[2].instanceID);
    EXPECT_EQ(kLogTypeException, entries[2].type);
}

TEST_F(DebugBindingsTests, TheConsoleWriterPrintsToTheEngineConsoleAndNotToTheLog)
{
    // The scripting start-up installed the writer.
    Ref<System::IO::TextWriter> installed = System::Console::get_Out();
    ASSERT_TRUE(managed::Is<KelvoEngine::KelvoLogWriter>(installed));
    LogCapture log;
    std::string printed;
    {
        KelvoTesting::ConsoleCapture console;
        System::Console::Write(managed::Str("abc"));
        System::Console::Write(Ref<System::String>());
        installed->Write(u'%');
        installed->Write(managed::NewArray<char16_t>({u'a', u'b', u'c', u'd', u'e', u'f', u'g'}), 2, 3);
        System::Console::WriteLine(managed::Str("%s"));
        printed = console.Text();
    }
    EXPECT_EQ("abc%cde%s\n", printed);
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(DebugBindingsTests, SavedPreferencesKeepKindsApartAndMapAtSigns)
{
    InMemorySavedPreferences store;
    SavedPreferences* previous = SetSavedPreferences(&store);
    auto call = [](const char* name, auto* signature) {
        managed::InternalCallEntry entry;
        EXPECT_TRUE(managed::LookupInternalCall(name, entry)) << name;
        return reinterpret_cast<decltype(signature)>(const_cast<void*>(entry.function));
    };
    using Object = System::Object;
    auto setInt = call("KelvoEngine.PlayerPrefs::TrySetInt(System.String,System.Int32)", static_cast<bool (*)(Object*, int32_t)>(nullptr));
    auto setFloat = call("KelvoEngine.PlayerPrefs::TrySetFloat(System.String,System.Single)", static_cast<bool (*)(Object*, float)>(nullptr));
    auto setString = call("KelvoEngine.PlayerPrefs::TrySetSetString(System.String,System.String)", static_cast<bool (*)(Object*, Object*)>(nullptr));
    auto getInt = call("KelvoEngine.PlayerPrefs::GetInt(System.String,System.Int32)", static_cast<int32_t (*)(Object*, int32_t)>(nullptr));
    auto getFloat = call("KelvoEngine.PlayerPrefs::GetFloat(System.String,System.Single)", static_cast<float (*)(Object*, float)>(nullptr));
    auto getString = call("KelvoEngine.PlayerPrefs::GetString(System.String,System.String)", static_cast<ScriptingStringPtr (*)(Object*, Object*)>(nullptr));
    auto hasKey = call("KelvoEngine.PlayerPrefs::HasKey(System.String)", static_cast<bool (*)(Object*)>(nullptr));
    auto deleteKey = call("KelvoEngine.PlayerPrefs::DeleteKey(System.String)", static_cast<void (*)(Object*)>(nullptr));
    auto key = [](const char* text) { return managed::Str(text); };
    auto text = [](const ScriptingStringPtr& value) { return managed::Cast<System::String>(value)->ToUtf8(); };

    EXPECT_TRUE(setInt(key("player@score").Get(), 42));
    EXPECT_EQ(42, getInt(key("player_score").Get(), -1));
    EXPECT_TRUE(setFloat(key("volume").Get(), 0.5f));
    EXPECT_TRUE(setString(key("name").Get(), key("Ada").Get()));
    EXPECT_EQ(-1, getInt(key("volume").Get(), -1));
    EXPECT_EQ(-2.0f, getFloat(key("player@score").Get(), -2.0f));
    EXPECT_EQ(-3, getInt(key("name").Get(), -3));
    EXPECT_EQ(0.5f, getFloat(key("volume").Get(), 0.0f));
    EXPECT_EQ("Ada", text(getString(key("name").Get(), nullptr)));
    EXPECT_EQ("fallback", text(getString(key("missing").Get(), key("fallback").Get())));
    EXPECT_EQ("", text(getString(key("missing").Get(), nullptr)));
    EXPECT_EQ("", text(getString(key("volume").Get(), nullptr)));
    // A null key is the empty text.
    EXPECT_TRUE(setInt(nullptr, 9));
    EXPECT_EQ(9, getInt(key("").Get(), 0));
    // Another writer's wider integer reads through the 32-bit accessor.
    store.SetInt64ForTests("wide", 0x100000005ll);
    EXPECT_EQ(5, getInt(key("wide").Get(), 0));

    EXPECT_TRUE(hasKey(key("player_score").Get()));
    deleteKey(key("player@score").Get());
    EXPECT_FALSE(hasKey(key("player_score").Get()));
    deleteKey(key("never").Get());
    EXPECT_FALSE(hasKey(key("never").Get()));
    SetSavedPreferences(previous);
}

TEST_F(DebugBindingsTests, UnhandledExceptionsAreLoggedOutermostFirstAndReachTheNativeEnd)
{
    Scripting::ClearUnhandledExceptionRecord();
    EntryCapture capture;
    Ref<System::Exception> inner = managed::New<System::ArgumentException>("inner");
    Ref<System::Exception> outer = managed::New<System::InvalidOperationException>(managed::Str("outer"), inner);
    KelvoEngine::UnhandledExceptionHandler::HandleUnhandledException(Ref<System::Object>(),
        managed::New<System::UnhandledExceptionEventArgs>(Ref<System::Object>(outer), false));
    std::vector<EntryCapture::Entry> entries = capture.Entries();
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ(kLogTypeException, entries[0].type);
    EXPECT_EQ(kLogTypeException, entries[1].type);
    Scripting::UnhandledExceptionRecord record = Scripting::GetUnhandledExceptionRecord();
    EXPECT_EQ(1, record.count);
    EXPECT_EQ("InvalidOperationException", record.typeName);
    EXPECT_EQ("outer", record.message);

    // An object that is no exception hands over three nulls.
    KelvoEngine::UnhandledExceptionHandler::HandleUnhandledException(Ref<System::Object>(),
        managed::New<System::UnhandledExceptionEventArgs>(managed::New<System::Object>(), true));
    record = Scripting::GetUnhandledExceptionRecord();
    EXPECT_EQ(2, record.count);
    EXPECT_EQ("", record.typeName);
    EXPECT_EQ(2u, capture.Entries().size());

    // The start-up subscribed the handler: the runtime's reports arrive there.
    managed::ReportUnhandledException(managed::New<System::NotSupportedException>("late"));
    record = Scripting::GetUnhandledExceptionRecord();
    EXPECT_EQ(3, record.count);
    EXPECT_EQ("NotSupportedException", record.typeName);
    EXPECT_EQ("late", record.message);
}

TEST_F(DebugBindingsTests, TheDebugBuildFlagComesFromTheBuildSettings)
{
    BuildSettings* settings = GetBuildSettingsPtr();
    EXPECT_EQ(settings != nullptr && settings->isDebugBuild, KelvoEngine::Debug::get_isDebugBuild());
}
}
