#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptSerializationCommands.h"
#include "Runtime/Mono/Tests/ScriptAssetTestSupport.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Testing/LogCapture.h"
#include "scriptapi/core/KelvoEvent.h"

namespace SR = ScriptingRuntime;

namespace CommandListTests
{
class CycleB;
class CycleA : public System::Object
{
    KELVO_CLASS(CycleA, System::Object)
public:
    managed::Ref<CycleB> b;
};
class CycleB : public System::Object
{
    KELVO_CLASS(CycleB, System::Object)
public:
    managed::Ref<CycleA> a;
};
class CycleHolder : public ScriptAssetTests::CoreMonoBehaviour
{
    KELVO_CLASS(CycleHolder, ScriptAssetTests::CoreMonoBehaviour)
public:
    managed::Ref<CycleA> start;
};

class Node : public System::Object
{
    KELVO_CLASS(Node, System::Object)
public:
    managed::Ref<Node> next;
    int32_t value = 0;
};
class NodeHolder : public ScriptAssetTests::CoreMonoBehaviour
{
    KELVO_CLASS(NodeHolder, ScriptAssetTests::CoreMonoBehaviour)
public:
    managed::Ref<Node> node;
};

class Visibility : public ScriptAssetTests::CoreMonoBehaviour
{
    KELVO_CLASS(Visibility, ScriptAssetTests::CoreMonoBehaviour)
public:
    int32_t shown = 0;
    int32_t hidden = 0;
    int32_t marked = 0;
    int32_t shared = 0;
    int32_t transientValue = 0;
    int32_t fixedValue = 0;
};
class PrivateVariables : public ScriptAssetTests::CoreMonoBehaviour
{
    KELVO_CLASS(PrivateVariables, ScriptAssetTests::CoreMonoBehaviour)
public:
    int32_t hidden = 0;
};

enum class Wide : int64_t
{
    Small = 0,
    Huge = 1,
};
class WideHolder : public ScriptAssetTests::CoreMonoBehaviour
{
    KELVO_CLASS(WideHolder, ScriptAssetTests::CoreMonoBehaviour)
public:
    Wide wide = Wide::Small;
    int32_t after = 0;
};

class InnerReceiver : public System::Object, public ScriptAssetTests::CoreSerializationCallbackReceiver
{
    KELVO_CLASS(InnerReceiver, System::Object)
public:
    int32_t x = 0;
    void OnBeforeSerialize() override {}
    void OnAfterDeserialize() override {}
};
class BaseData : public ScriptAssetTests::CoreMonoBehaviour
{
    KELVO_CLASS(BaseData, ScriptAssetTests::CoreMonoBehaviour)
public:
    int32_t baseValue = 0;
};
// A script with an engine event.
class EventHolder : public ScriptAssetTests::CoreMonoBehaviour
{
    KELVO_CLASS(EventHolder, ScriptAssetTests::CoreMonoBehaviour)
public:
    managed::Ref<KelvoEngine::Events::KelvoEvent<>> clicked;
};
class Receiver : public BaseData, public ScriptAssetTests::CoreSerializationCallbackReceiver
{
    KELVO_CLASS(Receiver, BaseData)
public:
    int32_t value = 0;
    managed::Ref<InnerReceiver> inner;
    managed::Ref<ScriptAssetTests::CoreObject> target;
    void OnBeforeSerialize() override {}
    void OnAfterDeserialize() override {}
};
}
KELVO_ENUM(CommandListTests::Wide);

using namespace CommandListTests;

KELVO_REFLECT_AS_IN(CommandListTests::CycleA, "Game.Data", "CycleA", ScriptAssetTests::kScriptImage)
{
    KELVO_FIELD(b);
    c.Serializable();
}
KELVO_REFLECT_AS_IN(CommandListTests::CycleB, "Game.Data", "CycleB", ScriptAssetTests::kScriptImage)
{
    KELVO_FIELD(a);
    c.Serializable();
}
KELVO_REFLECT_AS_IN(CommandListTests::CycleHolder, "", "CycleHolder", ScriptAssetTests::kScriptImage)
{
    KELVO_FIELD(start);
}
KELVO_REFLECT_AS_IN(CommandListTests::Node, "Game.Data", "Node", ScriptAssetTests::kScriptImage)
{
    KELVO_FIELD(next);
    KELVO_FIELD(value);
    c.Serializable();
}
KELVO_REFLECT_AS_IN(CommandListTests::NodeHolder, "", "NodeHolder", ScriptAssetTests::kScriptImage)
{
    KELVO_FIELD(node);
}
KELVO_REFLECT_AS_IN(CommandListTests::Visibility, "", "Visibility", ScriptAssetTests::kScriptImage)
{
    KELVO_FIELD(shown);
    KELVO_FIELD(hidden).Private();
    KELVO_FIELD(marked).Private().Attribute<ScriptAssetTests::CoreSerializeField>();
    KELVO_FIELD(shared).Flags(managed::kFieldPublic | managed::kFieldStatic);
    KELVO_FIELD(transientValue).NotSerialized();
    KELVO_FIELD(fixedValue).Flags(managed::kFieldPublic | managed::kFieldInitOnly);
}
KELVO_REFLECT_AS_IN(CommandListTests::PrivateVariables, "", "PrivateVariables", ScriptAssetTests::kScriptImage)
{
    KELVO_FIELD(hidden).Private();
    c.Attribute<ScriptAssetTests::CoreSerializePrivateVariables>();
}
KELVO_REFLECT_ENUM_IN(CommandListTests::Wide, ScriptAssetTests::kScriptImage, {"Small", CommandListTests::Wide::Small},
    {"Huge", CommandListTests::Wide::Huge});
KELVO_REFLECT_AS_IN(CommandListTests::WideHolder, "", "WideHolder", ScriptAssetTests::kScriptImage)
{
    KELVO_FIELD(wide);
    KELVO_FIELD(after);
}
KELVO_REFLECT_AS_IN(CommandListTests::InnerReceiver, "Game.Data", "InnerReceiver", ScriptAssetTests::kScriptImage)
{
    KELVO_FIELD(x);
    KELVO_METHOD(OnBeforeSerialize);
    KELVO_METHOD(OnAfterDeserialize);
    c.Interface<ScriptAssetTests::CoreSerializationCallbackReceiver>();
    c.Serializable();
}
KELVO_REFLECT_AS_IN(CommandListTests::EventHolder, "", "EventHolder", ScriptAssetTests::kScriptImage)
{
    KELVO_FIELD(clicked);
}
KELVO_REFLECT_AS_IN(CommandListTests::BaseData, "", "BaseData", ScriptAssetTests::kScriptImage)
{
    KELVO_FIELD(baseValue);
}
KELVO_REFLECT_AS_IN(CommandListTests::Receiver, "", "Receiver", ScriptAssetTests::kScriptImage)
{
    KELVO_FIELD(value);
    KELVO_FIELD(inner);
    KELVO_FIELD(target);
    KELVO_METHOD(OnBeforeSerialize);
    KELVO_METHOD(OnAfterDeserialize);
    c.Interface<ScriptAssetTests::CoreSerializationCallbackReceiver>();
}

namespace CommandListTests
{
void IntField(const ManagedTransferCommandData&, ManagedFieldContext&) {}
void IntArray(const ManagedTransferCommandData&, ManagedFieldContext&) {}
void ReferenceField(const ManagedTransferCommandData&, ManagedFieldContext&) {}
void ReferenceArray(const ManagedTransferCommandData&, ManagedFieldContext&) {}
void NestedField(const ManagedTransferCommandData&, ManagedFieldContext&) {}
void NestedArray(const ManagedTransferCommandData&, ManagedFieldContext&) {}
void Callback(const ManagedTransferCommandData&, ManagedFieldContext&) {}
void ArrayCommand(const ManagedTransferCommandData&, ManagedFieldContext&) {}

constexpr uint8_t kKinds[] = {kTransferKindBinaryRead, kTransferKindBinaryWrite, kTransferKindSafeRead, kTransferKindTypeTree, kTransferKindRemap};

// One command as text: the callbacks, "field name", or "name{count}" for a nested block.
std::vector<std::string> Describe(const ManagedTransferCommandList& list)
{
    std::vector<std::string> out;
    for (const ManagedTransferCommand& command : list.commands)
    {
        if (command.data.isBeforeSerialize)
            out.push_back(std::string("before ") + SR::MethodGetName(command.data.callbackMethod) + " " +
                SR::ClassGetName(SR::MethodGetClass(command.data.callbackMethod)));
        else if (command.data.isAfterDeserialize)
            out.push_back(std::string("after ") + SR::ClassGetName(SR::MethodGetClass(command.data.callbackMethod)));
        else if (command.function == &NestedField || command.data.elementArrayFunction == &NestedArray)
            out.push_back(std::string(command.data.fieldName) + "{" + std::to_string(command.data.subCommandCount) + "}");
        else
            out.push_back(command.data.fieldName);
    }
    return out;
}
}

class ScriptSerializationCommandsTests : public ScriptAssetTests::ScriptAssetFixture
{
protected:
    void SetUp() override
    {
        ScriptAssetFixture::SetUp();
        ManagedFieldConverter intConverter = {GetCommonScriptingClasses().system_Int32, &IntField, &IntArray, nullptr, 0, 0};
        table.entries.push_back(intConverter);
        table.callbackFunction = &Callback;
        table.arrayCommandFunction = &ArrayCommand;
        table.nestedObject = {nullptr, &NestedField, &NestedArray, nullptr, 0, 0};
        table.objectReference = {ScriptAssetTests::CoreObject::StaticClass(), &ReferenceField, &ReferenceArray, nullptr, 0, 1};
        for (uint8_t kind : kKinds)
            SetManagedFieldConverterTable(kind, &table);
    }
    void TearDown() override
    {
        for (MonoScriptCache* cache : caches)
            cache->Release();
        for (uint8_t kind : kKinds)
            SetManagedFieldConverterTable(kind, nullptr);
        ScriptAssetFixture::TearDown();
    }
    MonoScriptCache* CacheFor(ScriptingClassPtr klass)
    {
        caches.push_back(MonoScriptCache::Build(klass, 0, 0));
        return caches.back();
    }
    std::vector<std::string> Commands(ScriptingClassPtr klass, uint8_t kind = kTransferKindBinaryWrite, uint8_t variant = 0)
    {
        bool reported = false;
        ManagedTransferCommandList* list = GetSerializationCommands(CacheFor(klass), kind, variant, reported);
        return list != nullptr ? Describe(*list) : std::vector<std::string>{"(none)"};
    }

    ManagedFieldConverterTable table;
    std::vector<MonoScriptCache*> caches;
};

TEST_F(ScriptSerializationCommandsTests, CycleStopsAtTheDepthLimitWithOneWarning)
{
    LogCapture capture;
    MonoScriptCache* cache = CacheFor(CycleHolder::StaticClass());
    bool reported = false;
    ManagedTransferCommandList* list = GetSerializationCommands(cache, kTransferKindBinaryWrite, 0, reported);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(reported);
    EXPECT_EQ(list->depthWarningReported, 1);
    // Eight nested blocks (depths 0 to 7), the field at depth 8 left out.
    EXPECT_EQ(Describe(*list), (std::vector<std::string>{"start{7}", "b{6}", "a{5}", "b{4}", "a{3}", "b{2}", "a{1}", "b{0}"}));
    const std::vector<std::string> messages = capture.Messages();
    ASSERT_EQ(capture.CountContaining("Serialization depth limit"), 1) << "one warning for the whole set";
    for (const std::string& message : messages)
    {
        if (message.find("Serialization depth limit") == std::string::npos)
            continue;
        EXPECT_EQ(message,
            "Serialization depth limit 7 exceeded at 'Game.Data::CycleB.a'. There may be an object composition cycle in one or more of "
            "your serialized classes.\n\nSerialization hierarchy:\n"
            "8: Game.Data::CycleB.a\n7: Game.Data::CycleA.b\n6: Game.Data::CycleB.a\n5: Game.Data::CycleA.b\n4: Game.Data::CycleB.a\n"
            "3: Game.Data::CycleA.b\n2: Game.Data::CycleB.a\n1: Game.Data::CycleA.b\n0: CycleHolder.start\n");
    }
    // Every list of the set was built at once; asking again builds nothing.
    bool again = false;
    EXPECT_NE(GetSerializationCommands(cache, kTransferKindTypeTree, 0, again), nullptr);
    EXPECT_FALSE(again);
    EXPECT_EQ(GetSerializationCommands(cache, kTransferKindTypeTree, 1, again), nullptr);
    EXPECT_EQ(capture.CountContaining("Serialization depth limit"), 1);
}

TEST_F(ScriptSerializationCommandsTests, SelfTypedFieldIsSkippedSilently)
{
    LogCapture capture;
    EXPECT_EQ(Commands(NodeHolder::StaticClass()), (std::vector<std::string>{"node{1}", "value"}));
    EXPECT_TRUE(capture.Messages().empty());
}

TEST_F(ScriptSerializationCommandsTests, WhichFieldsAreTaken)
{
    EXPECT_EQ(Commands(Visibility::StaticClass()), (std::vector<std::string>{"shown", "marked"}));
    EXPECT_EQ(Commands(PrivateVariables::StaticClass()), (std::vector<std::string>{"hidden"}));
    // The references-only list holds no plain values.
    EXPECT_EQ(Commands(Visibility::StaticClass(), kTransferKindRemap, 1), (std::vector<std::string>{}));
}

TEST_F(ScriptSerializationCommandsTests, WideEnumLogsOncePerBuild)
{
    LogCapture capture;
    EXPECT_EQ(Commands(WideHolder::StaticClass()), (std::vector<std::string>{"after"}));
    EXPECT_EQ(capture.CountContaining("Unsupported enum type"), 1);
    EXPECT_TRUE(capture.Contains("Unsupported enum type 'CommandListTests.Wide' used for field 'wide' in class 'WideHolder'"));
}

TEST_F(ScriptSerializationCommandsTests, CallbacksComeFirstAndLastInEveryList)
{
    const std::vector<std::string> full = {"before OnBeforeSerialize Receiver", "baseValue", "value", "inner{3}",
        "before OnBeforeSerialize InnerReceiver", "x", "after InnerReceiver", "target", "after Receiver"};
    for (uint8_t kind : {kTransferKindBinaryRead, kTransferKindBinaryWrite, kTransferKindTypeTree, kTransferKindSafeRead})
        EXPECT_EQ(Commands(Receiver::StaticClass(), kind, 0), full) << int(kind);
    // References only: the plain values go; the nested block keeps its callbacks.
    EXPECT_EQ(Commands(Receiver::StaticClass(), kTransferKindRemap, 1),
        (std::vector<std::string>{"before OnBeforeSerialize Receiver", "inner{2}", "before OnBeforeSerialize InnerReceiver", "after InnerReceiver",
            "target", "after Receiver"}));
}

TEST_F(ScriptSerializationCommandsTests, FieldDisplayNames)
{
    ScriptFieldInfo info = {};
    info.field = SR::ClassGetField(CycleA::StaticClass(), 0);
    info.name = "b";
    EXPECT_EQ(std::string(FieldDisplayName(info).c_str()), "Game.Data::CycleA.b");
    info.field = SR::ClassGetField(NodeHolder::StaticClass(), 0);
    info.name = "node";
    EXPECT_EQ(std::string(FieldDisplayName(info).c_str()), "NodeHolder.node");
}

TEST_F(ScriptSerializationCommandsTests, ExtensionsAddEntries)
{
    static int calls = 0;
    calls = 0;
    SerializationCommandExtension extension = [](ScriptingClassPtr klass, ScriptSerializationCommandSet& set, bool& reported) {
        ++calls;
        if (ScriptSerializationCommandEntry* entry = set.Add(kTransferKindJsonWrite, 0))
            BuildCommandList(klass, kTransferKindJsonWrite, 0, entry->list, reported);
    };
    RegisterSerializationCommandExtension(extension);
    RegisterSerializationCommandExtension(extension);
    EXPECT_EQ(Commands(Visibility::StaticClass(), kTransferKindJsonWrite, 0), (std::vector<std::string>{}));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(UnregisterSerializationCommandExtension(extension));
    EXPECT_FALSE(UnregisterSerializationCommandExtension(extension));
    EXPECT_EQ(Commands(Visibility::StaticClass(), kTransferKindJsonWrite, 0), (std::vector<std::string>{"(none)"}));
}

TEST_F(ScriptSerializationCommandsTests, NoCacheNoList)
{
    bool reported = false;
    EXPECT_EQ(GetSerializationCommands(nullptr, kTransferKindBinaryWrite, 0, reported), nullptr);
}

TEST(SerializationLoadingContextTests, SlotsArePerThreadAndSetAsAPair)
{
    int a = 0;
    int b = 0;
    SetSerializationLoadingContext({&a, &b});
    SerializationLoadingContext seenElsewhere{&a, &b};
    std::thread other([&]() { seenElsewhere = GetSerializationLoadingContext(); });
    other.join();
    EXPECT_EQ(seenElsewhere.first, nullptr);
    EXPECT_EQ(seenElsewhere.second, nullptr);
    const SerializationLoadingContext here = GetSerializationLoadingContext();
    EXPECT_EQ(here.first, &a);
    EXPECT_EQ(here.second, &b);
    SetSerializationLoadingContext({});
    EXPECT_EQ(GetSerializationLoadingContext().first, nullptr);
}

TEST_F(ScriptSerializationCommandsTests, AnEventFieldStoresItsListenersButNotItsCalls)
{
    const std::vector<std::string> commands = Commands(EventHolder::StaticClass());
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(std::string("clicked{"), commands[0].substr(0, 8));
    EXPECT_EQ("before OnBeforeSerialize KelvoEventBase", commands[1]);
    EXPECT_EQ(std::string("m_PersistentCalls{"), commands[2].substr(0, 18)) << "the call list is not serialized";
    EXPECT_EQ("after KelvoEventBase", commands.back());
    for (const std::string& command : commands)
        EXPECT_TRUE(command.find("m_CallsDirty") == std::string::npos && command.find("m_InvokeArray") == std::string::npos) << command;
    std::string all;
    for (const std::string& command : commands)
        all += command + " ";
    SCOPED_TRACE(all);
}
