#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/RuntimeTypeRegistry.h"
#include "serialize/Tests/TransferTestSupport.h"

namespace MessageHandlerTestsDetail
{
std::vector<std::string> g_Calls;

class MessageTestsBase : public EditorExtension
{
    KELVO_DECLARE_OBJECT(MessageTestsBase, EditorExtension)
public:
    MessageTestsBase(MemLabelId label, CreationMode mode) : EditorExtension(label, mode) {}
    void OnParentChanged() { g_Calls.push_back("base parent " + std::to_string(GetInstanceID())); }
    void OnJointBreak(float force) { g_Calls.push_back("base joint " + std::to_string(force)); }
    void OnVelocity(const int& value) { g_Calls.push_back("base int " + std::to_string(value)); }
};

class MessageTestsDerived : public MessageTestsBase
{
    KELVO_DECLARE_OBJECT(MessageTestsDerived, MessageTestsBase)
public:
    MessageTestsDerived(MemLabelId label, CreationMode mode) : MessageTestsBase(label, mode) {}
};

class MessageTestsOverride : public MessageTestsBase
{
    KELVO_DECLARE_OBJECT(MessageTestsOverride, MessageTestsBase)
public:
    MessageTestsOverride(MemLabelId label, CreationMode mode) : MessageTestsBase(label, mode) {}
    void OnOwnParentChanged() { g_Calls.push_back("override parent"); }
};

// Stands in for the script behaviour class: one catch-all handler.
class MessageTestsScript : public EditorExtension
{
    KELVO_DECLARE_OBJECT(MessageTestsScript, EditorExtension)
public:
    MessageTestsScript(MemLabelId label, CreationMode mode) : EditorExtension(label, mode) {}
};

class MessageTestsScriptChild : public MessageTestsScript
{
    KELVO_DECLARE_OBJECT(MessageTestsScriptChild, MessageTestsScript)
public:
    MessageTestsScriptChild(MemLabelId label, CreationMode mode) : MessageTestsScript(label, mode) {}
};

class MessageTestsWrongParameter : public EditorExtension
{
    KELVO_DECLARE_OBJECT(MessageTestsWrongParameter, EditorExtension)
public:
    MessageTestsWrongParameter(MemLabelId label, CreationMode mode) : EditorExtension(label, mode) {}
    void OnJointBreak(bool broken) { g_Calls.push_back("wrong joint"); }
};

class MessageTestsSilent : public EditorExtension
{
    KELVO_DECLARE_OBJECT(MessageTestsSilent, EditorExtension)
public:
    MessageTestsSilent(MemLabelId label, CreationMode mode) : EditorExtension(label, mode) {}
};

KELVO_IMPLEMENT_NO_FIELDS_TRANSFER(MessageTestsBase)
KELVO_IMPLEMENT_CLASS(MessageTestsBase, 900201, "MessageTests", false);
KELVO_IMPLEMENT_NO_FIELDS_TRANSFER(MessageTestsDerived)
KELVO_IMPLEMENT_CLASS(MessageTestsDerived, 900202, "MessageTests", false);
KELVO_IMPLEMENT_NO_FIELDS_TRANSFER(MessageTestsOverride)
KELVO_IMPLEMENT_CLASS(MessageTestsOverride, 900203, "MessageTests", false);
KELVO_IMPLEMENT_NO_FIELDS_TRANSFER(MessageTestsScript)
KELVO_IMPLEMENT_CLASS(MessageTestsScript, 900204, "MessageTests", false);
KELVO_IMPLEMENT_NO_FIELDS_TRANSFER(MessageTestsScriptChild)
KELVO_IMPLEMENT_CLASS(MessageTestsScriptChild, 900205, "MessageTests", false);
KELVO_IMPLEMENT_NO_FIELDS_TRANSFER(MessageTestsWrongParameter)
KELVO_IMPLEMENT_CLASS(MessageTestsWrongParameter, 900206, "MessageTests", false);
KELVO_IMPLEMENT_NO_FIELDS_TRANSFER(MessageTestsSilent)
KELVO_IMPLEMENT_CLASS(MessageTestsSilent, 900207, "MessageTests", false);

void ScriptCatchAll(Object* receiver, int32_t messageID, MessageData&)
{
    g_Calls.push_back(std::string("script ") + GetMessageIdentifier(messageID)->messageName);
}

// The script "defines" only OnTransformParentChanged.
bool ScriptCanHandle(Object*, int32_t messageID, MessageData& data)
{
    g_Calls.push_back(data.HasData() ? "can-handle with data" : "can-handle");
    return messageID == kOnTransformParentChanged.messageID;
}

template<class T>
T* Make()
{
    return static_cast<T*>(Object::CreateFromType(&Object::GetTypeStatic(), &T::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault));
}

const RTTI* Pseudo(int32_t classID)
{
    return &GetEngineClassType(classID);
}

class MessageHandlerTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(InitializeRuntimeTypes());
        ASSERT_NE(nullptr, GetMessageHandlerPtr());
        GetMessageHandler().Initialize(&Object::GetTypeStatic());
        g_Calls.clear();
    }
};
}

using namespace MessageHandlerTestsDetail;

// Every engine message: its id after numbering, options, parameter and script class name.
TEST_F(MessageHandlerTests, EngineMessagesHaveTheirIdsOptionsAndParameters)
{
    struct Row
    {
        int32_t id;
        const char* name;
        uint32_t options;
        const char* parameter; // "null" for none
        const char* scriptParameterClassName;
    };
    const Row rows[] = {
        {0, "OnAnimatorIK", 13, "int", nullptr},
        {1, "OnAnimatorMove", 13, "null", nullptr},
        {2, "OnCollisionEnter", 9, "Collision", nullptr},
        {3, "OnCollisionEnter2D", 9, "Collision2D", nullptr},
        {4, "OnCollisionExit", 9, "Collision", nullptr},
        {5, "OnCollisionExit2D", 9, "Collision2D", nullptr},
        {6, "OnCollisionStay", 9, "Collision", nullptr},
        {7, "OnCollisionStay2D", 9, "Collision2D", nullptr},
        {8, "OnDidVelocityChange", 12, "Vector3f", nullptr},
        {9, "OnTriggerStay", 9, "Collider", nullptr},
        {10, "OnWillRenderObject", 13, "null", nullptr},
        {11, "ForceRecreateCollider", 0, "null", nullptr},
        {12, "OnAnimatorMoveBuiltin", 0, "RootMotionData", nullptr},
        {13, "OnApplicationFocus", 1, "bool", nullptr},
        {14, "OnApplicationPause", 1, "bool", nullptr},
        {15, "OnApplicationQuit", 1, "null", nullptr},
        {16, "OnBecameInvisible", 1, "null", nullptr},
        {17, "OnBecameVisible", 1, "null", nullptr},
        {18, "OnBeforeTransformParentChanged", 1, "null", nullptr},
        {19, "OnCanvasGroupChanged", 1, "null", nullptr},
        {20, "OnCanvasHierarchyChanged", 1, "null", nullptr},
        {21, "OnCompositeColliderAdded", 0, "CompositeCollider2D", nullptr},
        {22, "OnCompositeColliderRemoved", 0, "CompositeCollider2D", nullptr},
        {23, "OnControllerColliderHit", 1, "ControllerColliderHit", nullptr},
        {24, "OnDidAddComponent", 0, "Component", nullptr},
        {25, "OnDidChangeMotionEvents", 0, "AnimationClip", nullptr},
        {26, "OnDidDeleteMotion", 0, "null", nullptr},
        {27, "OnDidModifyAnimatorController", 0, "null", nullptr},
        {28, "OnDidModifyAvatar", 0, "null", nullptr},
        {29, "OnDidModifyMesh", 0, "null", nullptr},
        {30, "OnDidModifyMeshBounds", 0, "null", nullptr},
        {31, "OnDidModifyMeshDelete", 0, "Mesh", nullptr},
        {32, "OnDidModifyMotion", 0, "null", nullptr},
        {33, "OnDidModifyOverrideClip", 0, "null", nullptr},
        {34, "OnDidRemoveComponent", 0, "Component", nullptr},
        {35, "OnGridDimensionsChanged", 0, "null", nullptr},
        {36, "OnJointBreak", 1, "float", nullptr},
        {37, "OnJointBreak2D", 1, "Joint2D", nullptr},
        {38, "OnLayersChanged", 0, "null", nullptr},
        {39, "OnLevelWasLoaded", 1, "int", nullptr},
        {40, "OnMeshFilterChanged", 0, "null", nullptr},
        {41, "OnParticleCollision", 1, "GameObject", nullptr},
        {42, "OnParticleSystemStopped", 1, "null", nullptr},
        {43, "OnParticleTrigger", 1, "null", nullptr},
        {44, "OnPostRender", 5, "null", nullptr},
        {45, "OnPreCull", 5, "null", nullptr},
        {46, "OnPreRender", 5, "null", nullptr},
        {47, "OnRectTransformDimensionsChange", 1, "null", nullptr},
        {48, "OnRectTransformRemoved", 1, "null", nullptr},
        {49, "OnSetPolygon2D", 0, "Polygon2D", nullptr},
        {50, "OnSpriteTilingPropertyChange", 0, "SpriteTilingPropertyChange", nullptr},
        {51, "OnTerrainChanged", 1, "int", "TerrainChangedFlags"},
        {52, "OnTilemapChanged", 0, "TilemapChange", nullptr},
        {53, "OnTransformChildrenChanged", 1, "null", nullptr},
        {54, "OnTransformParentChanged", 1, "null", nullptr},
        {55, "OnTriggerEnter", 1, "Collider", nullptr},
        {56, "OnTriggerEnter2D", 1, "Collider2D", nullptr},
        {57, "OnTriggerExit", 1, "Collider", nullptr},
        {58, "OnTriggerExit2D", 1, "Collider2D", nullptr},
        {59, "OnTriggerStay2D", 1, "Collider2D", nullptr},
        {60, "kOnTilemapTileChanged", 0, "TilemapTileChange", nullptr},
        {61, "kOnTilemapTilePreChange", 0, "TilemapTileChange", nullptr},
    };
    ASSERT_EQ(static_cast<size_t>(kEngineMessageCount), sizeof(rows) / sizeof(rows[0]));
    ASSERT_EQ(static_cast<size_t>(kEngineMessageCount), GetMessageIdentifiers().size());
    EXPECT_EQ(11, GetMessageIdentifierCountWithMaskBit());
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const MessageIdentifier* identifier = GetMessageIdentifier(row.id);
        ASSERT_NE(nullptr, identifier);
        EXPECT_STREQ(row.name, identifier->messageName);
        EXPECT_EQ(row.id, identifier->messageID);
        EXPECT_EQ(row.options, identifier->options);
        EXPECT_STREQ(row.parameter, identifier->parameterType != nullptr ? identifier->parameterType->className : "null");
        if (row.scriptParameterClassName != nullptr)
            EXPECT_STREQ(row.scriptParameterClassName, identifier->scriptParameterClassName);
        else
            EXPECT_EQ(nullptr, identifier->scriptParameterClassName);
    }
    EXPECT_EQ(nullptr, GetMessageIdentifier(kEngineMessageCount));
    EXPECT_EQ(nullptr, GetMessageIdentifier(-1));

    // The declared objects carry the same ids, and the mask-counted ones fit the mask.
    EXPECT_EQ(0, kOnAnimatorIK.messageID);
    EXPECT_EQ(10, kOnWillRenderObject.messageID);
    EXPECT_EQ(11, kForceRecreateCollider.messageID);
    EXPECT_EQ(&GetEngineClassType(kClassIDComponent), kOnDidAddComponent.parameterType);
    EXPECT_EQ(kOnTilemapTilePreChange.parameterType, kOnTilemapTileChanged.parameterType);
    EXPECT_NE(kOnTilemapChanged.parameterType, kOnTilemapTileChanged.parameterType);
    // The private records are never registered: they are no class.
    EXPECT_FALSE(GetTilemapTileChangeParameterType().HasRuntimeTypeIndex());
}

// Numbering is the same on every initialisation (engine start after a restart, tests).
TEST_F(MessageHandlerTests, InitialisingAgainKeepsTheIds)
{
    const int32_t before = kOnTransformParentChanged.messageID;
    GetMessageHandler().Initialize(&Object::GetTypeStatic());
    EXPECT_EQ(before, kOnTransformParentChanged.messageID);
    EXPECT_EQ(54, before);
}

TEST_F(MessageHandlerTests, DuplicateDeclarationsAreReportedAndKeepIdsOfTheirOwn)
{
    struct Case
    {
        const char* what;
        uint32_t laterOptions;
        const RTTI* laterParameter;
        const char* laterScriptClass;
        std::vector<std::string> logs;
    };
    const std::string definitions =
        "There are conflicting definitions of the message: Dup. The parameter of one message has to be the same across all definitions of that message.";
    const std::string options = "There are conflicting options of the message: Dup";
    const std::vector<Case> cases = {
        {"identical", 1, Pseudo(kClassIDPseudoInt), nullptr, {}},
        {"options", 5, Pseudo(kClassIDPseudoInt), nullptr, {options}},
        {"parameter", 1, Pseudo(kClassIDPseudoFloat), nullptr, {definitions}},
        {"no parameter", 1, nullptr, nullptr, {definitions}},
        {"script class", 1, Pseudo(kClassIDPseudoInt), "Flags", {definitions}},
        {"all three", 8, Pseudo(kClassIDPseudoBool), "Flags", {definitions, definitions, options}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        MessageIdentifier first(MessageIdentifier::Unlisted(), "Dup", 1, Pseudo(kClassIDPseudoInt));
        MessageIdentifier other(MessageIdentifier::Unlisted(), "Another", 0);
        MessageIdentifier later(MessageIdentifier::Unlisted(), "Dup", c.laterOptions, c.laterParameter, c.laterScriptClass);
        MessageIdentifierList list(kMemTempAlloc);
        list.push_back(&first);
        list.push_back(&other);
        list.push_back(&later);
        TransferLogCapture log;
        const int32_t masked = InitializeMessageIdentifierList(list);
        EXPECT_EQ(c.logs, log.Messages());
        EXPECT_EQ(c.laterOptions & MessageIdentifier::kUseMessageMask ? 1 : 0, masked);
        ASSERT_EQ(3u, list.size());
        EXPECT_NE(first.messageID, later.messageID);
        EXPECT_GE(first.messageID, 0);
        EXPECT_GE(later.messageID, 0);
        for (size_t i = 0; i < list.size(); ++i)
            EXPECT_EQ(static_cast<int32_t>(i), list[i]->messageID);
    }
}

TEST_F(MessageHandlerTests, MaskCountedMessagesComeFirstThenNamesInByteOrder)
{
    MessageIdentifier b(MessageIdentifier::Unlisted(), "b", 0);
    MessageIdentifier upperZ(MessageIdentifier::Unlisted(), "Z", 0);
    MessageIdentifier maskedY(MessageIdentifier::Unlisted(), "y", MessageIdentifier::kUseMessageMask);
    MessageIdentifier a(MessageIdentifier::Unlisted(), "a", 1);
    MessageIdentifier maskedC(MessageIdentifier::Unlisted(), "C", 9);
    MessageIdentifierList list(kMemTempAlloc);
    for (MessageIdentifier* m : {&b, &upperZ, &maskedY, &a, &maskedC})
        list.push_back(m);
    EXPECT_EQ(2, InitializeMessageIdentifierList(list));
    std::vector<std::string> order;
    for (MessageIdentifier* m : list)
        order.push_back(m->messageName);
    EXPECT_EQ((std::vector<std::string>{"C", "y", "Z", "a", "b"}), order);
    EXPECT_EQ(0, maskedC.messageID);
    EXPECT_EQ(4, b.messageID);
}

// Handlers, inheritance, catch-all handlers and the handled bits, in a handler of the test's
// own with the engine's identifiers.
TEST_F(MessageHandlerTests, HandlersAreInheritedOverriddenAndBitsFollowThem)
{
    MessageHandler handler(kMemBaseObject);
    handler.Initialize(&Object::GetTypeStatic());
    RegisterMessageHandler<&MessageTestsBase::OnParentChanged>(handler, kOnTransformParentChanged);
    RegisterMessageHandler<&MessageTestsBase::OnJointBreak>(handler, kOnJointBreak, Pseudo(kClassIDPseudoFloat));
    RegisterMessageHandler<&MessageTestsOverride::OnOwnParentChanged>(handler, kOnTransformParentChanged);
    handler.RegisterAllMessagesCallback(MessageTestsScript::GetTypeStatic(), &ScriptCatchAll, &ScriptCanHandle);
    handler.ResolveCallbacks();

    EXPECT_EQ(static_cast<int32_t>(Object::GetTypeStatic().descendantCount), handler.GetClassCount());
    EXPECT_EQ(kEngineMessageCount, handler.GetMessageCount());

    struct Case
    {
        const RTTI* type;
        const MessageIdentifier* message;
        bool handled;
    };
    const Case cases[] = {
        {&MessageTestsBase::GetTypeStatic(), &kOnTransformParentChanged, true},
        {&MessageTestsBase::GetTypeStatic(), &kOnJointBreak, true},
        {&MessageTestsBase::GetTypeStatic(), &kOnTransformChildrenChanged, false},
        {&MessageTestsDerived::GetTypeStatic(), &kOnTransformParentChanged, true},
        {&MessageTestsDerived::GetTypeStatic(), &kOnJointBreak, true},
        {&MessageTestsOverride::GetTypeStatic(), &kOnTransformParentChanged, true},
        {&MessageTestsOverride::GetTypeStatic(), &kOnJointBreak, true},
        // The catch-all handler takes every message that goes to scripts, and only those.
        {&MessageTestsScript::GetTypeStatic(), &kOnTransformParentChanged, true},
        {&MessageTestsScript::GetTypeStatic(), &kOnCollisionEnter, true},
        {&MessageTestsScript::GetTypeStatic(), &kOnDidModifyMesh, false},
        {&MessageTestsScript::GetTypeStatic(), &kOnDidVelocityChange, false},
        {&MessageTestsScriptChild::GetTypeStatic(), &kOnTransformParentChanged, true},
        {&MessageTestsSilent::GetTypeStatic(), &kOnTransformParentChanged, false},
        {&EditorExtension::GetTypeStatic(), &kOnTransformParentChanged, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.type->className) + " " + c.message->messageName);
        EXPECT_EQ(c.handled, handler.HasHandledBit(c.type->runtimeTypeIndex, c.message->messageID));
        EXPECT_EQ(c.handled, handler.HasMessageCallback(c.type->runtimeTypeIndex, *c.message));
    }
    EXPECT_FALSE(handler.HasHandledBit(RuntimeTypeRegistry::kMaxRuntimeTypes, kOnTransformParentChanged.messageID));
    EXPECT_FALSE(handler.HasHandledBit(MessageTestsBase::GetTypeStatic().runtimeTypeIndex, kEngineMessageCount));
    EXPECT_FALSE(handler.HasHandledBit(MessageTestsBase::GetTypeStatic().runtimeTypeIndex, -1));

    MessageTestsDerived* derived = Make<MessageTestsDerived>();
    MessageTestsOverride* overriding = Make<MessageTestsOverride>();
    MessageTestsScriptChild* script = Make<MessageTestsScriptChild>();
    MessageData none;
    handler.InvokeMessageCallback(derived->GetRuntimeTypeIndex(), derived, kOnTransformParentChanged.messageID, none);
    handler.InvokeMessageCallback(overriding->GetRuntimeTypeIndex(), overriding, kOnTransformParentChanged.messageID, none);
    const float force = 2.5f;
    MessageData forceData(force, Pseudo(kClassIDPseudoFloat));
    handler.InvokeMessageCallback(overriding->GetRuntimeTypeIndex(), overriding, kOnJointBreak.messageID, forceData);
    handler.InvokeMessageCallback(script->GetRuntimeTypeIndex(), script, kOnCollisionEnter.messageID, none);
    EXPECT_EQ((std::vector<std::string>{"base parent " + std::to_string(derived->GetInstanceID()), "override parent",
                  "base joint " + std::to_string(force), "script OnCollisionEnter"}),
        g_Calls);

    // The can-handle check is not inherited; the script class's own decides for its objects.
    g_Calls.clear();
    MessageTestsScript* plainScript = Make<MessageTestsScript>();
    EXPECT_TRUE(handler.WillHandleMessage(plainScript, plainScript->GetRuntimeTypeIndex(), kOnTransformParentChanged));
    EXPECT_FALSE(handler.WillHandleMessage(plainScript, plainScript->GetRuntimeTypeIndex(), kOnCollisionEnter));
    EXPECT_FALSE(handler.WillHandleMessage(plainScript, plainScript->GetRuntimeTypeIndex(), kOnDidModifyMesh));
    EXPECT_EQ((std::vector<std::string>{"can-handle", "can-handle"}), g_Calls);
    EXPECT_TRUE(handler.WillHandleMessage(script, script->GetRuntimeTypeIndex(), kOnCollisionEnter));
    EXPECT_TRUE(handler.WillHandleMessage(derived, derived->GetRuntimeTypeIndex(), kOnJointBreak));

    Object::DestroyAndFree(derived);
    Object::DestroyAndFree(overriding);
    Object::DestroyAndFree(script);
    Object::DestroyAndFree(plainScript);

    handler.Cleanup();
    EXPECT_EQ(0, handler.GetClassCount());
    EXPECT_EQ(nullptr, handler.GetRootType());
    EXPECT_FALSE(handler.HasHandledBit(MessageTestsBase::GetTypeStatic().runtimeTypeIndex, kOnTransformParentChanged.messageID));
}

TEST_F(MessageHandlerTests, HandlerWithAnotherParameterTypeIsRefusedAndStaysUnhandled)
{
    MessageHandler handler(kMemBaseObject);
    handler.Initialize(&Object::GetTypeStatic());
    RegisterMessageHandler<&MessageTestsWrongParameter::OnJointBreak>(handler, kOnJointBreak, Pseudo(kClassIDPseudoBool));
    // A parameter where the message has none is refused the same way.
    RegisterMessageHandler<&MessageTestsBase::OnVelocity>(handler, kOnTransformChildrenChanged, Pseudo(kClassIDPseudoInt));
    TransferLogCapture log;
    handler.ResolveCallbacks();

    const uint32_t wrong = MessageTestsWrongParameter::GetTypeStatic().runtimeTypeIndex;
    const uint32_t base = MessageTestsBase::GetTypeStatic().runtimeTypeIndex;
    const std::string expectedJoint = "The message: OnJointBreak in the class with type index: " + std::to_string(wrong) +
        " uses a parameter type that is different from the message's parameter type: bool != float.";
    const std::string expectedChildren = "The message: OnTransformChildrenChanged in the class with type index: " + std::to_string(base) +
        " uses a parameter type that is different from the message's parameter type: int != null.";
    EXPECT_TRUE(log.Contains(expectedJoint.c_str()));
    EXPECT_TRUE(log.Contains(expectedChildren.c_str()));
    EXPECT_FALSE(handler.HasHandledBit(wrong, kOnJointBreak.messageID));
    EXPECT_FALSE(handler.HasHandledBit(base, kOnTransformChildrenChanged.messageID));
    // Subclasses inherit the refused handler and are refused too.
    const uint32_t derived = MessageTestsDerived::GetTypeStatic().runtimeTypeIndex;
    EXPECT_FALSE(handler.HasHandledBit(derived, kOnTransformChildrenChanged.messageID));
}

TEST_F(MessageHandlerTests, RegisteringBeforeNumberingIsRefused)
{
    MessageIdentifier unnumbered(MessageIdentifier::Unlisted(), "Unnumbered", 0);
    MessageHandler handler(kMemBaseObject);
    handler.Initialize(&Object::GetTypeStatic());
    TransferLogCapture log;
    RegisterMessageHandler<&MessageTestsBase::OnParentChanged>(handler, unnumbered);
    EXPECT_TRUE(log.Contains("The message Unnumbered has no id yet"));
    handler.ResolveCallbacks();
    for (int32_t m = 0; m < handler.GetMessageCount(); ++m)
        EXPECT_FALSE(handler.HasHandledBit(MessageTestsBase::GetTypeStatic().runtimeTypeIndex, m));
}

// The process-wide handler is the one the typed registration uses by default.
TEST_F(MessageHandlerTests, ProcessWideHandlerExistsFromStartUp)
{
    MessageHandler& handler = GetMessageHandler();
    EXPECT_EQ(&Object::GetTypeStatic(), handler.GetRootType());
}
