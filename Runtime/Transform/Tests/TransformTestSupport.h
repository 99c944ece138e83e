#pragma once
// Shared by the transform tests: making and destroying trees of Transform objects, a log
// recorder, a checker of the hierarchy invariants and the worker-count switch.

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threading/JobSystem.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

namespace TransformTestSupport
{
// Records the messages logged while it lives.
class LogRecorder
{
public:
    LogRecorder() { RegisterLogCallbackWithUserData(&LogRecorder::OnLog, this); }
    ~LogRecorder() { UnregisterLogCallbackWithUserData(&LogRecorder::OnLog, this); }
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    std::vector<std::string> messages;
    std::vector<LogType> types;

    int Count(const std::string& text) const
    {
        int n = 0;
        for (const std::string& m : messages)
            n += m == text ? 1 : 0;
        return n;
    }

private:
    static void OnLog(const void* userData, const LogEntry& entry, LogType type, bool)
    {
        LogRecorder* self = const_cast<LogRecorder*>(static_cast<const LogRecorder*>(userData));
        self->messages.push_back(entry.message);
        self->types.push_back(type);
    }
};

// A transform made by hand as the object system makes objects: labelled allocation,
// construction, a new instance id, defaults.
inline Transform* NewTransform(MemLabelId label = kMemBaseObject)
{
    Transform* t = KELVO_NEW(Transform, label)(label, kCreationModeDefault);
    Object::AssignNewInstanceID(t);
    t->ResetToDefaults();
    return t;
}

// Links child under parent (tree links only, as loading leaves them).
inline void LinkChild(Transform* parent, Transform* child)
{
    child->SetFatherInternal(parent);
    parent->GetChildrenInternal().push_back(child);
}

inline void CollectTree(Transform* t, std::vector<Transform*>& out)
{
    out.push_back(t);
    for (size_t i = 0; i < t->GetChildCount(); ++i)
        CollectTree(t->GetChild(i), out);
}

// Destroys every transform of the tree; the root first, which releases the block.
inline void DestroyTree(Transform* root)
{
    std::vector<Transform*> all;
    CollectTree(root, all);
    for (Transform* t : all)
        Object::DestroyAndFree(t);
}

// Builds a tree from parent indices in depth-first order (-1 for the root) and local
// values; returns the transforms in that order. No block is built.
struct NodeValues
{
    Vector3f position;
    Quaternionf rotation;
    Vector3f scale;
};

inline std::vector<Transform*> MakeTree(const std::vector<int>& parents, const std::vector<NodeValues>& values = {})
{
    std::vector<Transform*> nodes;
    for (size_t i = 0; i < parents.size(); ++i)
    {
        Transform* t = NewTransform();
        if (i < values.size())
            t->SetSerializedLocalValues(values[i].position, values[i].rotation, values[i].scale);
        if (parents[i] >= 0)
            LinkChild(nodes[static_cast<size_t>(parents[i])], t);
        nodes.push_back(t);
    }
    return nodes;
}

// Checks every invariant of a hierarchy against its Transform objects: chains, pre-order,
// parent indices, subtree sizes, back pointers and the combined masks.
inline void ExpectHierarchyConsistent(const TransformHierarchy& h)
{
    SCOPED_TRACE("hierarchy invariants");
    ASSERT_GT(h.deepChildCount[0], 0);
    const Transform* root = h.transforms[0];
    ASSERT_NE(nullptr, root);
    std::vector<const Transform*> preorder;
    std::vector<const Transform*> stack{root};
    while (!stack.empty())
    {
        const Transform* t = stack.back();
        stack.pop_back();
        preorder.push_back(t);
        for (size_t i = t->GetChildCount(); i > 0; --i)
            stack.push_back(t->GetChild(i - 1));
    }
    ASSERT_EQ(static_cast<size_t>(h.deepChildCount[0]), preorder.size());
    std::vector<bool> seen(h.capacity, false);
    int32_t e = 0;
    int32_t previous = -1;
    uint64_t changed = 0, interest = 0;
    for (size_t i = 0; i < preorder.size(); ++i)
    {
        ASSERT_NE(-1, e);
        ASSERT_LT(static_cast<uint32_t>(e), h.capacity);
        EXPECT_FALSE(seen[e]);
        seen[e] = true;
        EXPECT_EQ(previous, h.prevIndices[e]) << "entry " << e;
        const Transform* t = preorder[i];
        EXPECT_EQ(t, h.transforms[e]) << "entry " << e;
        EXPECT_EQ(&h, t->GetHierarchyNoSync());
        EXPECT_EQ(static_cast<uint32_t>(e), t->GetTransformAccessNoSync().index);
        const Transform* father = t->GetParent();
        if (e == 0)
            EXPECT_EQ(-1, h.parentIndices[e]);
        else
        {
            EXPECT_NE(nullptr, father);
            if (father != nullptr)
            {
                EXPECT_EQ(static_cast<int32_t>(father->GetTransformAccessNoSync().index), h.parentIndices[e]);
            }
        }
        EXPECT_EQ(t->CountTransformsInTree(), h.deepChildCount[e]) << "entry " << e;
        changed |= h.changedMasks[e];
        interest |= h.interestMasks[e];
        EXPECT_EQ(0u, h.changedMasks[e] & ~h.interestMasks[e]) << "a change without interest at entry " << e;
        previous = e;
        e = h.nextIndices[e];
    }
    EXPECT_EQ(-1, e) << "the used chain is longer than the tree";
    EXPECT_EQ(0u, changed & ~h.combinedChanged);
    EXPECT_EQ(0u, interest & ~h.combinedInterest);
    // The free chain holds exactly the other entries.
    previous = -1;
    size_t freeCount = 0;
    for (int32_t f = h.firstFree; f != -1; f = h.nextIndices[f])
    {
        ASSERT_LT(static_cast<uint32_t>(f), h.capacity);
        EXPECT_FALSE(seen[f]) << "entry " << f << " is used and free";
        seen[f] = true;
        EXPECT_EQ(previous, h.prevIndices[f]);
        previous = f;
        ++freeCount;
        ASSERT_LE(freeCount, h.capacity);
    }
    EXPECT_EQ(h.capacity, preorder.size() + freeCount);
}

// Sets the job system's worker count for the scope (0: jobs run inline).
class ScopedWorkerCount
{
public:
    explicit ScopedWorkerCount(int count) : m_Previous(SetJobQueueWorkerCount(count)) {}
    ~ScopedWorkerCount() { SetJobQueueWorkerCount(m_Previous); }
    ScopedWorkerCount(const ScopedWorkerCount&) = delete;
    ScopedWorkerCount& operator=(const ScopedWorkerCount&) = delete;

private:
    int m_Previous;
};

// Numbered runtime types and the has-changed system, as the engine has them after start-up.
class TransformTestBase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(InitializeRuntimeTypes());
        ASSERT_NE(nullptr, GetTransformChangeDispatchPtr());
        ASSERT_NE(nullptr, GetTransformHierarchyChangeDispatchPtr());
        Transform::InitializeClass();
        ASSERT_NE(-1, Transform::GetHasChangedSystem());
    }
    void TearDown() override
    {
        Transform::CleanupClass();
        Transform::SetComponentTypesProvider(nullptr);
    }
};

inline uint64_t Bit(int32_t system) { return uint64_t(1) << system; }
inline uint32_t KindBit(int kind) { return 1u << kind; }
}
