// Playable handle checks and the animated-field binding helpers.

#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "Platform/ScriptRuntime/Exception.h"
#include "Platform/ScriptRuntime/String.h"
#include "Runtime/Scripting/ManagedFieldBinding.h"
#include "Runtime/Scripting/PlayableChecks.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

namespace
{
std::string MessageOf(const ScriptingExceptionPtr& exception)
{
    managed::Ref<System::ArgumentException> argument = managed::As<System::ArgumentException>(exception);
    return argument.IsNull() ? std::string("<none>") : argument->get_Message()->ToUtf8();
}

TEST(PlayableChecksTests, VersionsAndTheNullHandleDecideValidity)
{
    PlayableNode node;
    node.version = 6;
    struct Case
    {
        const char* name;
        HPlayable handle;
        bool valid;
        bool validAndNotNull;
    };
    const Case cases[] = {
        {"same version", {&node, 6}, true, true},
        {"differs only in bit 0", {&node, 7}, true, true},
        {"stale version", {&node, 8}, false, false},
        {"no node", {nullptr, 6}, false, false},
        {"the null handle", PlayableHandle::Null(), true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScriptingExceptionPtr exception;
        EXPECT_EQ(c.valid, PlayableHandle::IsValid(c.handle, &exception));
        EXPECT_EQ(c.valid ? "<none>" : PlayableHandle::kInvalidMessage, MessageOf(exception));
        exception = ScriptingExceptionPtr();
        EXPECT_EQ(c.validAndNotNull, PlayableHandle::IsValidAndNotNull(c.handle, &exception));
        EXPECT_EQ(c.validAndNotNull, exception.IsNull());
        // Without an out argument the checks only answer.
        EXPECT_EQ(c.validAndNotNull, PlayableHandle::IsValidAndNotNull(c.handle, nullptr));
    }
    ScriptingExceptionPtr exception;
    PlayableHandle::IsValidAndNotNull(PlayableHandle::Null(), &exception);
    managed::Ref<System::ArgumentNullException> refused = managed::As<System::ArgumentNullException>(exception);
    ASSERT_FALSE(refused.IsNull());
    EXPECT_EQ(PlayableHandle::kNullMessage, refused->get_ParamName()->ToUtf8());
}

TEST(PlayableChecksTests, ThePlayableTypeIsItsScriptClassesTypeObject)
{
    struct Source final : PlayableScriptClassSource
    {
        ScriptingClassPtr GetPlayableScriptClass() const override { return System::String::StaticClass(); }
    } source;
    PlayableNode node{4, &source};
    EXPECT_EQ(ScriptingRuntime::ClassGetTypeObject(System::String::StaticClass()), PlayableHandle::GetPlayableType({&node, 4}, nullptr));
    EXPECT_TRUE(PlayableHandle::GetPlayableType(PlayableHandle::Null(), nullptr).IsNull());
    EXPECT_TRUE(PlayableHandle::GetPlayableType({&node, 2}, nullptr).IsNull());
}

TEST(ManagedFieldBindingTests, KindsDecideTheWriteWidth)
{
    struct Case
    {
        int32_t kind;
        bool isBoolean;
        bool isFloat;
    };
    const Case cases[] = {{2, true, false}, {12, false, true}, {13, false, true}, {0, false, false}, {3, false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        ManagedFieldBinding binding;
        binding.kind = c.kind;
        EXPECT_EQ(c.isBoolean, Scripting::IsBooleanFieldBinding(binding));
        EXPECT_EQ(c.isFloat, Scripting::IsFloatFieldBinding(binding));
    }
    unsigned char target[12];
    std::memset(target, 0xAB, sizeof(target));
    ManagedFieldBinding binding{kManagedFieldBindingBoolean, 3, 77};
    Scripting::WriteBooleanFieldBinding(binding, target, true);
    EXPECT_EQ(1, target[3]);
    EXPECT_EQ(0xAB, target[4]);
    binding.offset = 5;
    Scripting::WriteFloatFieldBinding(binding, target, 2.5f);
    float written = 0;
    std::memcpy(&written, target + 5, sizeof(written));
    EXPECT_EQ(2.5f, written);
    EXPECT_EQ(0xAB, target[9]);
    Scripting::ClearFieldBinding(binding);
    EXPECT_EQ(kManagedFieldBindingBoolean, binding.kind);
    EXPECT_EQ(0, binding.offset);
    EXPECT_EQ(0u, binding.resolverData);
}

TEST(ManagedFieldBindingTests, PathsAreSplitForTheInstalledResolver)
{
    struct Recorder final : ManagedFieldBindingResolver
    {
        bool Resolve(const std::vector<core::string>& parts, const ScriptingObjectPtr&, ManagedFieldBinding& binding) override
        {
            for (const core::string& part : parts)
                seen.push_back(part.c_str());
            binding.kind = kManagedFieldBindingFloat;
            return true;
        }
        std::vector<std::string> seen;
    } recorder;
    ManagedFieldBinding binding;
    EXPECT_FALSE(Scripting::BindManagedField("speed", ScriptingObjectPtr(), binding));
    EXPECT_EQ(nullptr, Scripting::SetManagedFieldBindingResolver(&recorder));
    EXPECT_TRUE(Scripting::BindManagedField("motion.limits.max", ScriptingObjectPtr(), binding));
    EXPECT_EQ((std::vector<std::string>{"motion", "limits", "max"}), recorder.seen);
    EXPECT_EQ(kManagedFieldBindingFloat, binding.kind);
    EXPECT_EQ(&recorder, Scripting::SetManagedFieldBindingResolver(nullptr));
    EXPECT_FALSE(Scripting::BindManagedField("motion", ScriptingObjectPtr(), binding));
}
}
