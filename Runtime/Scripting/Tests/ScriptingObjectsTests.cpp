#include <gtest/gtest.h>
#include <string>
#include "Runtime/BaseClasses/CallDelayed.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Scripting/ScriptingDelayedInvoke.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingObjects.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Scripting/Tests/ScriptingBridgeTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/UTF8.h"

using namespace BridgeTests;
namespace SR = ScriptingRuntime;

class ScriptingObjectsTests : public BridgeFixture
{
protected:
    void SetUp() override
    {
        BridgeFixture::SetUp();
        LoadTestAssemblies();
        manager->BuildNativeTypeTables();
    }
};

TEST_F(ScriptingObjectsTests, OneWrapperPerObjectBoundBothWays)
{
    Thing* thing = Make<Thing>();
    ScriptingObjectPtr wrapper = Scripting::GetOrCreateScriptingWrapper(thing);
    ASSERT_FALSE(wrapper.IsNull());
    EXPECT_EQ(SR::ObjectGetClass(wrapper), ScriptThing::StaticClass());
    EXPECT_EQ(Scripting::GetCachedPtrFromScriptingWrapper(wrapper), thing);
    EXPECT_EQ(Scripting::GetInstanceIDFromScriptingWrapper(wrapper), thing->GetInstanceID());
    EXPECT_EQ(thing->GetScriptingHandle().GetWeakness(), kGCHandleStrong);
    EXPECT_EQ(Scripting::GetOrCreateScriptingWrapper(thing).GetObject(), wrapper.GetObject());

    // A second managed object is left unbound and the first wrapper is returned.
    ScriptingObjectPtr second = Scripting::NewObject(ScriptThing::StaticClass());
    EXPECT_EQ(Scripting::ConnectScriptingWrapper(second, thing).GetObject(), wrapper.GetObject());
    EXPECT_EQ(Scripting::GetCachedPtrFromScriptingWrapper(second), nullptr);
    EXPECT_EQ(Scripting::GetInstanceIDFromScriptingWrapper(second), 0);

    // Destroying the native object clears the wrapper's pointer.
    Object::DestroyAndFree(thing);
    EXPECT_EQ(Scripting::GetCachedPtrFromScriptingWrapper(wrapper), nullptr);
    EXPECT_FALSE(static_cast<bool>(wrapper)); // the alive test of engine objects
    EXPECT_EQ(Scripting::GetOrCreateScriptingWrapper(nullptr).GetObject(), nullptr);
    EXPECT_EQ(Scripting::GetCachedPtrFromScriptingWrapper(ScriptingObjectPtr()), nullptr);
    EXPECT_EQ(Scripting::GetInstanceIDFromScriptingWrapper(ScriptingObjectPtr()), 0);
}

TEST_F(ScriptingObjectsTests, NearestBaseScriptClassAndScriptBackedObjects)
{
    SubThing* sub = Make<SubThing>();
    ScriptingObjectPtr wrapper = Scripting::GetOrCreateScriptingWrapper(sub);
    EXPECT_EQ(SR::ObjectGetClass(wrapper), ScriptThing::StaticClass());
    Object::DestroyAndFree(sub);

    // A script-backed object without an instance gets none from here.
    ScriptedThing* scripted = Make<ScriptedThing>();
    EXPECT_TRUE(Scripting::GetOrCreateScriptingWrapper(scripted).IsNull());
    EXPECT_EQ(scripted->GetScriptingHandle().GetHandle(), -1);
    Object::DestroyAndFree(scripted);
}

TEST_F(ScriptingObjectsTests, CollectedWeakWrapperIsReplaced)
{
    WeakThing* thing = Make<WeakThing>();
    System::Object* firstAddress = nullptr;
    {
        ScriptingObjectPtr first = Scripting::GetOrCreateScriptingWrapper(thing);
        ASSERT_FALSE(first.IsNull());
        EXPECT_EQ(thing->GetScriptingHandle().GetWeakness(), kGCHandleWeak);
        EXPECT_TRUE(thing->GetScriptingHandle().GetCachedObject().IsNull());
        firstAddress = first.GetObject();
    }
    // The last reference went: the weak handle reads null and a new wrapper is made.
    EXPECT_TRUE(Scripting::ResolveHandle(thing->GetScriptingHandle()).IsNull());
    ScriptingObjectPtr second = Scripting::GetOrCreateScriptingWrapper(thing);
    ASSERT_FALSE(second.IsNull());
    EXPECT_EQ(Scripting::GetCachedPtrFromScriptingWrapper(second), thing);
    (void)firstAddress;
    Object::DestroyAndFree(thing);
}

TEST_F(ScriptingObjectsTests, HandleRecords)
{
    ScriptingObjectPtr object = Scripting::NewObject(ScriptThing::StaticClass());
    struct Case
    {
        int32_t weakness;
        int32_t expectedWeakness;
        bool cached;
    };
    const Case cases[] = {{kGCHandleWeak, kGCHandleWeak, false}, {kGCHandleStrong, kGCHandleStrong, true}};
    for (const Case& c : cases)
    {
        ScriptingGCHandle record;
        record.Acquire(object, c.weakness);
        EXPECT_NE(record.GetHandle(), -1);
        EXPECT_EQ(record.GetWeakness(), c.expectedWeakness);
        EXPECT_EQ(record.GetCachedObject().IsNull(), !c.cached);
        EXPECT_EQ(Scripting::ResolveHandle(record).GetObject(), object.GetObject());
        record.Release();
        EXPECT_EQ(record.GetHandle(), -1);
        EXPECT_EQ(record.GetWeakness(), kGCHandleNone);
        EXPECT_TRUE(Scripting::ResolveHandle(record).IsNull());
    }
    // A null object takes no handle.
    ScriptingGCHandle empty;
    empty.AcquireStrong(ScriptingObjectPtr());
    EXPECT_EQ(empty.GetHandle(), -1);
    // Free gives the handle back and leaves the fields.
    ScriptingGCHandle freed;
    freed.AcquireWeak(object);
    const int32_t handle = freed.GetHandle();
    freed.Free();
    EXPECT_EQ(freed.GetHandle(), handle);
    EXPECT_TRUE(SR::GetGCHandleTarget(static_cast<ScriptingGCHandleValue>(handle)).IsNull());
}

// The record counts its cached strong reference by hand: a copy or a destructor that got the
// count wrong would free a live wrapper or leak it.
TEST_F(ScriptingObjectsTests, RecordCopiesAndDestructorKeepTheCachedReferenceCounted)
{
    ScriptingObjectPtr object = Scripting::NewObject(ScriptThing::StaticClass());
    const System::Object* target = object.GetObject();
    const int32_t alone = target->GetReferenceCount();
    {
        ScriptingGCHandle record;
        record.AcquireStrong(object);
        const int32_t held = target->GetReferenceCount();
        EXPECT_LT(alone, held);
        {
            ScriptingGCHandle copy(record);
            EXPECT_EQ(held + 1, target->GetReferenceCount());
            EXPECT_EQ(target, copy.GetCachedObject().GetObject());
            ScriptingGCHandle assigned;
            assigned = copy;
            const ScriptingGCHandle& same = assigned;
            assigned = same;
            EXPECT_EQ(held + 2, target->GetReferenceCount());
            EXPECT_EQ(record.GetHandle(), assigned.GetHandle());
            // Assigning an empty record drops the reference the target held.
            assigned = ScriptingGCHandle();
            EXPECT_EQ(held + 1, target->GetReferenceCount());
            EXPECT_TRUE(assigned.GetCachedObject().IsNull());
        }
        EXPECT_EQ(held, target->GetReferenceCount());
        // Free gives the handle back; the destructor then drops the cached reference.
        record.Free();
    }
    EXPECT_EQ(alone, target->GetReferenceCount());
}

TEST_F(ScriptingObjectsTests, HandleObjectsOfNativeRecords)
{
    EXPECT_TRUE(Scripting::GetOrCreateHandleObject(nullptr, ScriptThing::StaticClass()).IsNull());
    ScriptingGCHandle record;
    ScriptingObjectPtr object = Scripting::GetOrCreateHandleObject(&record, ScriptThing::StaticClass());
    ASSERT_FALSE(object.IsNull());
    EXPECT_EQ(record.GetWeakness(), kGCHandleStrong);
    // The first field holds the record's address.
    EXPECT_EQ(static_cast<void*>(Scripting::GetCachedPtrFromScriptingWrapper(object)), static_cast<void*>(&record));
    EXPECT_EQ(Scripting::GetOrCreateHandleObject(&record, ScriptThing::StaticClass()).GetObject(), object.GetObject());

    // A record whose weak target is gone is released and gets a new object.
    ScriptingGCHandle weak;
    {
        ScriptingObjectPtr temporary = Scripting::NewObject(ScriptThing::StaticClass());
        weak.AcquireWeak(temporary);
    }
    ScriptingObjectPtr replacement = Scripting::GetOrCreateHandleObject(&weak, ScriptThing::StaticClass());
    ASSERT_FALSE(replacement.IsNull());
    EXPECT_EQ(weak.GetWeakness(), kGCHandleStrong);
    record.Release();
    weak.Release();
}

TEST_F(ScriptingObjectsTests, ConstructorsAndTheirExceptions)
{
    const int32_t before = ScriptThing::s_Constructed;
    ScriptingObjectPtr plain = Scripting::NewObject(ScriptThing::StaticClass());
    EXPECT_EQ(static_cast<ScriptThing*>(plain.Get())->power, 0);
    EXPECT_EQ(ScriptThing::s_Constructed, before);
    EXPECT_TRUE(Scripting::NewObject(nullptr).IsNull());

    ScriptingExceptionPtr exception;
    ScriptingObjectPtr constructed = Scripting::NewObjectWithConstructor(ScriptThing::StaticClass(), &exception);
    EXPECT_TRUE(exception.IsNull());
    EXPECT_EQ(static_cast<ScriptThing*>(constructed.Get())->power, 7);

    ScriptingObjectPtr failed = Scripting::NewObjectWithConstructor(ThrowingConstructor::StaticClass(), &exception);
    EXPECT_FALSE(failed.IsNull()); // the object is returned all the same
    ASSERT_FALSE(exception.IsNull());

    EntryCapture capture;
    EXPECT_FALSE(Scripting::NewObjectLogException(ThrowingConstructor::StaticClass()).IsNull());
    Scripting::RunDefaultConstructor(plain);
    Scripting::RunDefaultConstructor(ScriptingObjectPtr());
    EXPECT_EQ(static_cast<ScriptThing*>(plain.Get())->power, 7);
    ASSERT_EQ(capture.entries.size(), 1u);
    EXPECT_EQ(capture.entries[0].message, "InvalidOperationException: constructor failed");
    EXPECT_EQ(capture.entries[0].mode, 0x420100u);

    // Bound first, then constructed.
    Thing* thing = Make<Thing>();
    ScriptingObjectPtr connected = Scripting::NewConnectedObjectWithConstructor(ScriptThing::StaticClass(), thing, &exception);
    EXPECT_TRUE(exception.IsNull());
    EXPECT_EQ(Scripting::GetCachedPtrFromScriptingWrapper(connected), thing);
    EXPECT_EQ(static_cast<ScriptThing*>(connected.Get())->power, 7);
    Object::DestroyAndFree(thing);
}

TEST_F(ScriptingObjectsTests, Arrays)
{
    EXPECT_EQ(Scripting::GetArrayLength(ScriptingArrayPtr()), 0);
    ScriptingArrayPtr ints = Scripting::NewArray(SR::ClassFromName(SR::GetCorlibImage(), "System", "Int32"), 4, 3);
    ASSERT_EQ(Scripting::GetArrayLength(ints), 3);
    *static_cast<int32_t*>(Scripting::GetArrayElementPtr(ints, 2, 4)) = 42;
    EXPECT_EQ(static_cast<char*>(Scripting::GetArrayElementPtr(ints, 2, 4)) - reinterpret_cast<char*>(ints.GetObject()), 32 + 8);
    EXPECT_EQ(static_cast<int32_t*>(SR::ArrayGetElements(ints))[2], 42);

    ScriptingArrayPtr objects = Scripting::NewArray(ScriptThing::StaticClass(), 8, 2);
    ScriptingObjectPtr element = Scripting::NewObject(ScriptThing::StaticClass());
    Scripting::SetArrayElementPtr(objects, 1, element);
    EXPECT_EQ(Scripting::GetArrayElementObject(objects, 1).GetObject(), element.GetObject());
    EXPECT_TRUE(Scripting::GetArrayElementObject(objects, 0).IsNull());
}

TEST_F(ScriptingObjectsTests, StringsConvertWithAStackBufferBelow500Units)
{
    EXPECT_EQ(Scripting::ScriptingStringToCore(ScriptingStringPtr()), "");
    EXPECT_EQ(Scripting::GetStringLength(ScriptingStringPtr()), 0);
    ScriptingStringPtr text = Scripting::NewString("caf\xC3\xA9 \xF0\x9F\x8E\xBE");
    EXPECT_EQ(Scripting::GetStringLength(text), 7); // the ball is a surrogate pair
    EXPECT_EQ(Scripting::ScriptingStringToCore(text), "caf\xC3\xA9 \xF0\x9F\x8E\xBE");
    EXPECT_EQ(Scripting::ScriptingStringToCore(Scripting::NewStringWithLength("abcdef", 3)), "abc");

    struct Case
    {
        int32_t units;
        size_t heapBuffers;
    };
    const Case cases[] = {{0, 0}, {1, 0}, {499, 0}, {500, 1}, {5000, 1}};
    for (const Case& c : cases)
    {
        // Three-byte characters fill the buffer the most; compare with the engine's own converter.
        std::u16string units(static_cast<size_t>(c.units), u'\u20AC');
        if (c.units > 0)
            units[0] = u'\xD800'; // an unpaired surrogate
        ScriptingStringPtr string = managed::Str(std::u16string_view(units));
        const size_t before = Scripting::GetStringConversionTempAllocCount();
        core::string converted = Scripting::ScriptingStringToCore(string);
        EXPECT_EQ(Scripting::GetStringConversionTempAllocCount() - before, c.heapBuffers) << c.units;
        EXPECT_EQ(converted, UTF16ToUTF8String(reinterpret_cast<const UTF16Char*>(units.data()), units.size())) << c.units;
        EXPECT_EQ(converted.get_memory_label().identifier, kMemString.identifier);
    }
}

TEST_F(ScriptingObjectsTests, DelayedCallsByName)
{
    Object* savedCalls = GetManagerFromContext(kManagerDelayedCallManager);
    DelayedCallManager* calls = Make<DelayedCallManager>();
    StoreManagerInContext(kManagerDelayedCallManager, calls);
    Thing* thing = Make<Thing>();
    ScriptingObjectPtr wrapper = Scripting::GetOrCreateScriptingWrapper(thing);
    Thing* other = Make<Thing>();

    Scripting::InvokeDelayedByName(thing, "Tick", 10.0f, 0.0f);
    Scripting::InvokeDelayedByName(thing, "Hit", 10.0f, 2.0f);
    Scripting::InvokeDelayedByName(other, "Tick", 10.0f, 0.0f);
    // A call without a name was queued before, matching nothing and never cancellable by name.
    Scripting::InvokeDelayedByName(thing, nullptr, 10.0f, 0.0f);
    EXPECT_EQ(calls->GetPendingCallCount(), 3u);
    EXPECT_TRUE(Scripting::IsInvokingByName(thing, "Tick"));
    EXPECT_FALSE(Scripting::IsInvokingByName(thing, "Tic"));
    EXPECT_TRUE(Scripting::IsInvokingAll(thing));
    // A name never queued removes nothing.
    Scripting::CancelInvokeByName(thing, "Never");
    EXPECT_EQ(calls->GetPendingCallCount(), 3u);
    Scripting::CancelInvokeByName(thing, "Tick");
    EXPECT_FALSE(Scripting::IsInvokingByName(thing, "Tick"));
    EXPECT_TRUE(Scripting::IsInvokingAll(thing));
    Scripting::CancelInvokeAll(thing);
    EXPECT_FALSE(Scripting::IsInvokingAll(thing));
    EXPECT_TRUE(Scripting::IsInvokingByName(other, "Tick"));

    // The shared callback calls the method on a live script object, and answers 1 regardless.
    char name[] = "Tick";
    EXPECT_EQ(Scripting::DelayedInvokeByNameCallback(thing, name), 1);
    EXPECT_EQ(static_cast<ScriptThing*>(wrapper.Get())->ticks, 1);
    EXPECT_EQ(Scripting::DelayedInvokeByNameCallback(other, name), 1); // no script object: nothing
    char missing[] = "Missing";
    EXPECT_EQ(Scripting::DelayedInvokeByNameCallback(thing, missing), 1);

    Object::DestroyAndFree(thing);
    Object::DestroyAndFree(other);
    Object::DestroyAndFree(calls);
    StoreManagerInContext(kManagerDelayedCallManager, savedCalls);
}

// A reference read from a file used to fill a typed field with any engine object's script object.
TEST_F(ScriptingObjectsTests, ScriptReferencesResolveOnlyIntoTheirClass)
{
    Thing* thing = Make<Thing>();
    const int32_t id = thing->GetInstanceID();
    ScriptingObjectPtr wrapper = Scripting::ScriptObjectForInstanceID(id, ScriptThing::StaticClass(), false);
    ASSERT_FALSE(wrapper.IsNull());
    EXPECT_EQ(Scripting::GetOrCreateScriptingWrapper(thing).GetObject(), wrapper.GetObject());
    EXPECT_EQ(wrapper.GetObject(), Scripting::ScriptObjectForInstanceID(id, nullptr, false).GetObject());
    EXPECT_TRUE(Scripting::ScriptObjectForInstanceID(id, Hidden::StaticClass(), false).IsNull());
    EXPECT_EQ(id, Scripting::ScriptObjectInstanceID(wrapper));
    EXPECT_TRUE(Scripting::ScriptObjectForInstanceID(0, ScriptThing::StaticClass(), false).IsNull());

    // A destroyed object is written as 0 and resolves to nothing.
    Object::DestroyAndFree(thing);
    EXPECT_EQ(0, Scripting::ScriptObjectInstanceID(wrapper));
    EXPECT_TRUE(Scripting::ScriptObjectForInstanceID(id, ScriptThing::StaticClass(), false).IsNull());
    EXPECT_EQ(0, Scripting::ScriptObjectInstanceID(ScriptingObjectPtr()));
}
