#include <gtest/gtest.h>

#include <map>
#include <new>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Memory/MemoryManager.h"
#include "serialize/AfterLoadQueue.h"

namespace AfterLoadQueueTestsDetail
{
std::vector<std::string> g_Finished;
std::map<int32_t, int32_t> g_Orders;

// An object of any class of the engine table (only its type record matters to the queue),
// recording when it is finished.
class RecordingObject : public EditorExtension
{
public:
    RecordingObject(const RTTI& type, const char* name) : EditorExtension(kMemBaseObject, kCreationModeDefault), m_Type(&type), m_Name(name) {}
    const RTTI& GetTypeDescriptor() const override { return *m_Type; }
    void OnAfterLoad(AfterLoadMode mode) override { g_Finished.push_back(m_Name + " " + std::to_string(static_cast<int>(mode))); }

private:
    const RTTI* m_Type;
    std::string m_Name;
};

// A class outside the table that declares itself a script host by attribute.
class ScriptHostedAsset : public EditorExtension
{
    KELVO_DECLARE_OBJECT(ScriptHostedAsset, EditorExtension)
public:
    ScriptHostedAsset(MemLabelId label, CreationMode mode) : EditorExtension(label, mode) {}
    static const TypeAttribute* GetClassAttributes(uint64_t& count)
    {
        static const TypeAttribute attributes[] = {{&GetScriptHostAttributeIdentity(), nullptr}};
        count = 1;
        return attributes;
    }
};
KELVO_IMPLEMENT_NO_FIELDS_TRANSFER(ScriptHostedAsset)
KELVO_IMPLEMENT_CLASS(ScriptHostedAsset, 900701, "AfterLoadQueueTests", false);

RecordingObject* Make(int32_t classID, const char* name)
{
    void* memory = KELVO_MALLOC_ALIGNED(kMemBaseObject, sizeof(RecordingObject), 16);
    RecordingObject* object = new (memory) RecordingObject(GetEngineClassType(classID), name);
    Object::AssignNewInstanceID(object);
    return object;
}

// Records what the queue hands it instead of building anything.
class RecordingHierarchyBuilder : public AfterLoadHierarchyBuilder
{
public:
    void BuildMissingHierarchies(const dynamic_array<AfterLoadQueue::Entry>& entries) override
    {
        ++calls;
        for (const AfterLoadQueue::Entry& entry : entries)
            handed.push_back(entry.instanceID);
    }
    int calls = 0;
    std::vector<int32_t> handed;
};

int32_t OrderFromTable(int32_t instanceID, const RTTI&)
{
    std::map<int32_t, int32_t>::const_iterator it = g_Orders.find(instanceID);
    return it != g_Orders.end() ? it->second : 0;
}

class AfterLoadQueueTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(InitializeRuntimeTypes());
        g_Finished.clear();
        g_Orders.clear();
        // Every test starts from the default order; the installed one comes back after.
        m_PreviousOrder = SetScriptExecutionOrderFunction(nullptr);
    }
    void TearDown() override
    {
        SetScriptExecutionOrderFunction(m_PreviousOrder);
        for (int32_t id : m_Objects)
            Object::DestroyAndFree(Object::IDToPointer(id));
    }
    RecordingObject* Track(RecordingObject* object)
    {
        m_Objects.push_back(object->GetInstanceID());
        return object;
    }
    std::vector<int32_t> m_Objects;
    ScriptExecutionOrderFunction m_PreviousOrder = nullptr;
};
}

using namespace AfterLoadQueueTestsDetail;

TEST_F(AfterLoadQueueTests, EachClassGoesToItsBucket)
{
    struct Case
    {
        int32_t classID;
        int32_t bucket;
    };
    const Case cases[] = {
        {kClassIDTimeManager, 0}, // a GameManager
        {kClassIDTagManager, 0},
        {kClassIDGameObject, 1},
        {kClassIDTransform, 2},
        {kClassIDRectTransform, 2},
        {kClassIDTexture2D, 3},
        {kClassIDRenderTexture, 3},
        {kClassIDShader, 4},
        {kClassIDMaterial, 5},
        {kClassIDTerrainData, 6},
        {kClassIDMesh, 7}, // any other object
        {kClassIDCanvas, 8},
        {kClassIDGrid, 9},
        {kClassIDTilemap, 10},
        {kClassIDRigidbody, 11},
        {kClassIDRigidbody2D, 11},
        {kClassIDCompositeCollider2D, 12}, // named before its Collider2D base
        {kClassIDBoxCollider, 13},
        {kClassIDCircleCollider2D, 13},
        {kClassIDTilemapCollider2D, 13},
        {kClassIDParticleSystemForceField, 14},
        {kClassIDWindZone, 14},
        {kClassIDParticleSystem, 15},
        {kClassIDMeshRenderer, 16},
        {kClassIDCamera, 16},
        {kClassIDParticleSystemRenderer, 16}, // only the exact class is named
        {kClassIDAnimator, 17}, // a Behaviour, but named
        {kClassIDSortingGroup, 18},
        {kClassIDMonoBehaviour, 20},
    };
    for (const Case& c : cases)
    {
        const RTTI& type = GetEngineClassType(c.classID);
        SCOPED_TRACE(type.className);
        EXPECT_EQ(c.bucket, AfterLoadQueue::GetBucketIndex(type));
    }
    // A class that carries the script-host attribute joins the script behaviours.
    EXPECT_TRUE(GetScriptHostAttributeKind().Has(ScriptHostedAsset::GetTypeStatic().runtimeTypeIndex));
    EXPECT_EQ(20, AfterLoadQueue::GetBucketIndex(ScriptHostedAsset::GetTypeStatic()));
    // A record the registry never numbered is of no class: "every other object".
    RTTI unnumbered;
    EXPECT_EQ(7, AfterLoadQueue::GetBucketIndex(unnumbered));
}

// Buckets in order, queueing order within a bucket, destroyed objects skipped, the mode
// passed through.
TEST_F(AfterLoadQueueTests, FinishesBucketByBucketSkippingDestroyedObjects)
{
    AfterLoadQueue queue(kMemTempAlloc);
    const struct
    {
        int32_t classID;
        const char* name;
    } added[] = {
        {kClassIDMonoBehaviour, "script"},
        {kClassIDMeshRenderer, "renderer A"},
        {kClassIDBoxCollider, "collider"},
        {kClassIDTransform, "transform A"},
        {kClassIDMeshRenderer, "renderer B"},
        {kClassIDGameObject, "game object"},
        {kClassIDTransform, "transform B"},
        {kClassIDTimeManager, "manager"},
        {kClassIDAnimator, "animator"},
        {kClassIDTexture2D, "texture (destroyed)"},
    };
    std::vector<RecordingObject*> objects;
    for (const auto& a : added)
    {
        objects.push_back(Track(Make(a.classID, a.name)));
        queue.Add(*objects.back());
    }
    EXPECT_EQ(10u, queue.size());
    EXPECT_EQ(2u, queue.GetBucket(16).size());
    EXPECT_EQ(objects[1]->GetInstanceID(), queue.GetBucket(16)[0].instanceID);
    EXPECT_EQ(&objects[1]->GetType(), queue.GetBucket(16)[0].type);

    Object::DestroyAndFree(objects.back());
    queue.PerformOnAfterLoad(kAfterLoadFromFile);
    EXPECT_EQ((std::vector<std::string>{"manager 3", "game object 3", "transform A 3", "transform B 3", "collider 3", "renderer A 3",
                  "renderer B 3", "animator 3", "script 3"}),
        g_Finished);
}

// Script hosts: ascending execution order; within one order the larger instance id first.
TEST_F(AfterLoadQueueTests, ScriptBucketIsSortedByExecutionOrderThenLargerIdFirst)
{
    SetScriptExecutionOrderFunction(&OrderFromTable);
    RecordingObject* a = Track(Make(kClassIDMonoBehaviour, "a"));
    RecordingObject* b = Track(Make(kClassIDMonoBehaviour, "b"));
    RecordingObject* c = Track(Make(kClassIDMonoBehaviour, "c"));
    RecordingObject* d = Track(Make(kClassIDMonoBehaviour, "d"));
    // Run-time ids grow downwards: a > b > c > d.
    ASSERT_GT(a->GetInstanceID(), d->GetInstanceID());
    g_Orders[a->GetInstanceID()] = 10;
    g_Orders[b->GetInstanceID()] = -5;
    g_Orders[c->GetInstanceID()] = 10;
    g_Orders[d->GetInstanceID()] = 0;

    AfterLoadQueue queue(kMemTempAlloc);
    queue.reserve(4);
    EXPECT_LE(4u, queue.GetBucket(AfterLoadQueue::kScriptBucket).capacity());
    for (RecordingObject* o : {c, a, d, b})
        queue.Add(*o);
    queue.PerformOnAfterLoad(kAfterLoadActivated);
    EXPECT_EQ((std::vector<std::string>{"b 8", "d 8", "a 8", "c 8"}), g_Finished);

    // Without a lookup every order is 0: larger ids first.
    SetScriptExecutionOrderFunction(nullptr);
    g_Finished.clear();
    AfterLoadQueue second(kMemTempAlloc);
    for (RecordingObject* o : {d, b, c, a})
        second.Add(*o);
    second.PerformOnAfterLoad(kAfterLoadActivated);
    EXPECT_EQ((std::vector<std::string>{"a 8", "b 8", "c 8", "d 8"}), g_Finished);
}

// Serialization builds no transform hierarchies: the queue hands its transform bucket to
// whichever builder is installed, and without one nothing is built.
TEST_F(AfterLoadQueueTests, HierarchyBuildingHandsTheTransformBucketToTheInstalledBuilder)
{
    AfterLoadQueue queue(kMemTempAlloc);
    RecordingObject* gameObject = Track(Make(kClassIDGameObject, "game object"));
    RecordingObject* transform = Track(Make(kClassIDTransform, "transform"));
    RecordingObject* renderer = Track(Make(kClassIDMeshRenderer, "renderer"));
    RecordingObject* rect = Track(Make(kClassIDRectTransform, "rect transform"));
    for (RecordingObject* o : {gameObject, transform, renderer, rect})
        queue.Add(*o);

    RecordingHierarchyBuilder builder;
    AfterLoadHierarchyBuilder& previous = SetAfterLoadHierarchyBuilder(&builder);
    EXPECT_EQ(&builder, &GetAfterLoadHierarchyBuilder());
    queue.BuildMissingTransformHierarchies();
    EXPECT_EQ(1, builder.calls);
    EXPECT_EQ((std::vector<int32_t>{transform->GetInstanceID(), rect->GetInstanceID()}), builder.handed);

    // Null installs the default, which builds nothing.
    EXPECT_EQ(&builder, &SetAfterLoadHierarchyBuilder(nullptr));
    EXPECT_NE(&builder, &GetAfterLoadHierarchyBuilder());
    queue.BuildMissingTransformHierarchies();
    EXPECT_EQ(1, builder.calls);
    EXPECT_TRUE(g_Finished.empty());
    SetAfterLoadHierarchyBuilder(&previous);
}
