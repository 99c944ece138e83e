#include "Runtime/BaseClasses/CloneObject.h"

#include <algorithm>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Threading/JobQueue.h"
#include "Runtime/Threading/Mutex.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyWalks.h"
#include "serialize/AfterLoadQueue.h"
#include "serialize/BinaryTransfer.h"
#include "serialize/MemoryCacheStream.h"
#include "serialize/RemapReferencesTransfer.h"

namespace CloneObjectDetail
{
struct RemapPair
{
    int32_t oldID;
    int32_t newID;
};
typedef dynamic_array<RemapPair> RemapTable;

constexpr size_t kInitialPairs = 64;
// Writing leaves the game-object link out, reading does not wake scripts. The tree links of
// transforms are left out too: the copy gets them from the entry copy, and a root copy must
// not take its source's father.
constexpr TransferFlags kWriteFlags = kOmitGameObjectLink | kSkipHierarchyReferences;
constexpr TransferFlags kRemapFlags = kOmitGameObjectLink | kDontInvokeScriptCallbacks;
constexpr TransferFlags kReadFlags = kRemapFlags | kSkipHierarchyReferences;
constexpr uint32_t kAllHierarchySystems = ~uint32_t(0);

const RemapPair* FindPair(const RemapTable& table, int32_t oldID)
{
    const RemapPair* it = std::lower_bound(table.begin(), table.end(), oldID, [](const RemapPair& p, int32_t id) { return p.oldID < id; });
    return it != table.end() && it->oldID == oldID ? it : nullptr;
}

// References into the copied set name the twins; every other reference stays.
class RemapFunctorTempRemapTable : public GenerateIDFunctor
{
public:
    explicit RemapFunctorTempRemapTable(const RemapTable& table) : m_Table(table) {}
    int32_t GenerateInstanceID(int32_t oldInstanceID, TransferMetaFlags) override
    {
        const RemapPair* pair = FindPair(m_Table, oldInstanceID);
        return pair != nullptr ? pair->newID : oldInstanceID;
    }

private:
    const RemapTable& m_Table;
};

bool IsExactly(const Object& object, const RTTI& type)
{
    return &object.GetType() == &type;
}

// A script host's twin is bound to the same script, so that the data copy finds an
// instance to fill.
void BindScriptOfTwin(const Object& source, Object& twin)
{
    const MonoBehaviour* sourceBehaviour = dynamic_kelvo_cast<MonoBehaviour>(&source);
    MonoBehaviour* twinBehaviour = dynamic_kelvo_cast<MonoBehaviour>(&twin);
    if (sourceBehaviour == nullptr || twinBehaviour == nullptr)
        return;
    if (MonoScript* script = dynamic_kelvo_cast<MonoScript>(Object::IDToPointer(sourceBehaviour->GetScriptInstanceID())))
        twinBehaviour->SetScript(script);
    else if (ScriptingClassPtr klass = sourceBehaviour->GetClass())
        twinBehaviour->SetScriptClass(klass);
}

// A new object of the same class, with a new id and no data. The caller holds the object lock.
Object* MakeEmptyTwin(const Object& object)
{
    Object* twin = Object::CreateFromType(nullptr, &object.GetType(), 0, kMemBaseObject, kCreationModeDefaultNoLock);
    if (twin != nullptr && IsScriptHostType(object.GetType()))
        BindScriptOfTwin(object, *twin);
    return twin;
}

// Per-entry scratch of a subtree copy.
struct TreeCopy
{
    dynamic_array<Transform*> sourceTransforms; // by destination entry
    dynamic_array<int32_t> indexMap; // source entry -> destination entry
    TreeCopy() : sourceTransforms(kMemTempAlloc), indexMap(kMemTempAlloc) {}
};

// The twin game object of G with its component twins; the twin of G's transform is
// returned (null when G has none).
Transform* DuplicateGameObject(GameObject& source, RemapTable& table)
{
    GameObject* twin = static_cast<GameObject*>(
        Object::CreateFromType(nullptr, &GameObject::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefaultNoLock));
    table.push_back(RemapPair{source.GetInstanceID(), twin->GetInstanceID()});
    twin->CopyFieldsForClone(source);
    Transform* twinTransform = nullptr;
    for (size_t i = 0; i < source.GetComponentCount(); ++i)
    {
        Kelvo::Component* component = source.ComponentAt(i);
        if (component == nullptr)
            continue;
        Object* componentTwin = MakeEmptyTwin(*component);
        if (componentTwin == nullptr)
            continue;
        Kelvo::Component& c = *static_cast<Kelvo::Component*>(componentTwin);
        twin->AppendComponentUnattached(c);
        table.push_back(RemapPair{component->GetInstanceID(), c.GetInstanceID()});
        if (twinTransform == nullptr && c.Is<Transform>())
            twinTransform = static_cast<Transform*>(&c);
    }
    return twinTransform;
}

// Where the copied run goes: a new hierarchy of its own, or the free entries of the
// parent's. Null (logged) when memory runs out.
TransformHierarchy* PrepareDestination(Transform& root, Transform* parent, uint32_t n, TransformEntryRange& range)
{
    const TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    const uint64_t keep = dispatch != nullptr ? dispatch->GetTypeSystems() : 0;
    const int32_t hasChanged = Transform::GetHasChangedSystem();
    const uint64_t extra = hasChanged >= 0 ? uint64_t(1) << hasChanged : 0;
    if (parent == nullptr)
    {
        TransformHierarchy* h = CreateTransformHierarchy(n, kMemTransform);
        if (h == nullptr)
            return nullptr;
        const TransformAccess source = root.GetTransformAccess();
        range = CopyIntoFresh(*source.hierarchy, static_cast<int32_t>(source.index), *h, keep, extra, kAllHierarchySystems, true);
        return h;
    }
    // Growing may replace the block the source lives in (a parent inside the source's own
    // tree): the source's access pair is read afterwards.
    if (!EnsureHierarchyCapacity(*parent, n))
        return nullptr;
    TransformHierarchy* h = parent->GetTransformAccess().hierarchy;
    const TransformAccess source = root.GetTransformAccess();
    range = CopyRange(*source.hierarchy, static_cast<int32_t>(source.index), *h, keep, extra, kAllHierarchySystems, true);
    return range.first < 0 ? nullptr : h;
}

// Copies the subtree of root, with its game objects and components, as a new root or as
// the last child of parent. Returns the twin of root, or null.
Transform* DuplicateTransformTree(Transform& root, Transform* parent, RemapTable& table)
{
    if (root.GetHierarchyNoSync() == nullptr)
    {
        Transform* top = &root;
        while (top->GetParent() != nullptr)
            top = top->GetParent();
        if (BuildTransformHierarchy(*top) == nullptr)
            return nullptr;
    }
    const TransformAccess rootAccess = root.GetTransformAccess();
    const uint32_t n = static_cast<uint32_t>(rootAccess.hierarchy->deepChildCount[rootAccess.index]);
    TransformEntryRange range{-1, -1};
    TransformHierarchy* h = PrepareDestination(root, parent, n, range);
    if (h == nullptr)
        return nullptr;
    // After growing (which renumbers the entries) and before the copy joins the parent's
    // children, which a parent inside the copied subtree would otherwise count.
    const int32_t insertAfter = parent != nullptr ? parent->GetLastSubtreeEntry() : -1;
    const TransformHierarchy& source = *root.GetTransformAccessNoSync().hierarchy;
    TreeCopy scratch;
    scratch.sourceTransforms.resize_initialized(h->capacity, nullptr);
    scratch.indexMap.resize_initialized(source.capacity, -1);

    Transform* rootTwin = nullptr;
    int32_t e = range.first;
    for (uint32_t i = 0; i < n && e != -1; ++i, e = h->nextIndices[e])
    {
        Transform* t = h->transforms[e];
        scratch.sourceTransforms[e] = t;
        scratch.indexMap[t->GetTransformAccessNoSync().index] = e;
        GameObject* g = t->GetGameObjectPtr();
        Transform* twin = g != nullptr ? DuplicateGameObject(*g, table) : nullptr;
        if (twin == nullptr)
        {
            // A transform without a game object is still copied, alone.
            twin = static_cast<Transform*>(MakeEmptyTwin(*t));
            table.push_back(RemapPair{t->GetInstanceID(), twin->GetInstanceID()});
        }
        h->transforms[e] = twin;
        if (i == 0)
            rootTwin = twin;
    }
    e = range.first;
    for (uint32_t i = 0; i < n && e != -1; ++i, e = h->nextIndices[e])
    {
        const int32_t sourceEntry = static_cast<int32_t>(scratch.sourceTransforms[e]->GetTransformAccessNoSync().index);
        const int32_t sourceParent = source.parentIndices[sourceEntry];
        if (i == 0)
            h->parentIndices[e] = parent != nullptr ? static_cast<int32_t>(parent->GetTransformAccessNoSync().index) : -1;
        else
            h->parentIndices[e] = scratch.indexMap[sourceParent];
    }
    RebindClonedRange(*h, scratch.sourceTransforms.data(), scratch.indexMap.data(), range.first);

    Scene* scene = parent != nullptr ? parent->GetScene() : root.GetScene();
    if (parent != nullptr)
    {
        parent->GetChildrenInternal().push_back(rootTwin);
        rootTwin->SetFatherInternal(parent);
        InsertRangeAfter(*h, insertAfter, range.first, range.last);
        AddToDeepChildCounts(*h, static_cast<int32_t>(parent->GetTransformAccessNoSync().index), static_cast<int32_t>(n));
    }
    else if (scene != nullptr)
        AddRootToScene(*scene, *rootTwin);
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        dispatch->QueueHierarchy(*h);
    return rootTwin;
}

void GatherCloneSet(Object& source, Transform* parent, RemapTable& table)
{
    table.reserve(kInitialPairs);
    {
        // The twins are created without taking the lock themselves.
        Mutex::AutoLock lock(Object::GetObjectLock());
        Transform* root = nullptr;
        if (GameObject* gameObject = dynamic_kelvo_cast<GameObject>(&source))
            root = dynamic_kelvo_cast<Transform>(gameObject->GetTransformComponent());
        else if (Kelvo::Component* component = dynamic_kelvo_cast<Kelvo::Component>(&source))
            root = component->GetGameObjectPtr() != nullptr ? dynamic_kelvo_cast<Transform>(component->GetGameObject().GetTransformComponent()) : nullptr;
        if (root != nullptr)
            DuplicateTransformTree(*root, parent, table);
        else if (Object* twin = MakeEmptyTwin(source))
            table.push_back(RemapPair{source.GetInstanceID(), twin->GetInstanceID()});
    }
    std::sort(table.begin(), table.end(), [](const RemapPair& a, const RemapPair& b) { return a.oldID < b.oldID; });
}

// One object's data into its twin, through the reused blocks.
void CopyData(Object& source, Object& twin, BlockMemoryCacheWriter& blocks, RemapReferencesTransfer& remap)
{
    BinaryWriteTransfer writer;
    writer.SetupWrite(blocks, kWriteFlags);
    source.TransferWrite(writer);
    if (!writer.CompleteWriting())
    {
        ErrorStringObject("Error while writing serialized data.", source.GetInstanceID());
        return;
    }
    MemoryCacherReadBlocks data(blocks.GetBlocks(), blocks.GetWrittenSize(), BlockMemoryCacheWriter::kBlockSize);
    BinaryReadTransfer reader;
    reader.SetupRead(kReadFlags, twin.GetMemoryLabel());
    reader.GetCachedReader().InitRead(data, 0, blocks.GetWrittenSize());
    twin.TransferRead(reader);
    reader.GetCachedReader().End();
    twin.TransferRemapReferences(remap);
}

Object* DuplicateObjectGraph(Object& source, Transform* parent, RemapTable& table)
{
    GatherCloneSet(source, parent, table);
    BlockMemoryCacheWriter blocks(kMemTempAlloc);
    RemapFunctorTempRemapTable functor(table);
    RemapReferencesTransfer remap(kRemapFlags, true);
    remap.SetGenerateIDFunctor(&functor);
    const RTTI& gameObjectType = GameObject::GetTypeStatic();
    const RTTI& transformType = Transform::GetTypeStatic();
    for (const RemapPair& pair : table)
    {
        Object* original = Object::IDToPointer(pair.oldID);
        Object* twin = Object::IDToPointer(pair.newID);
        // Game objects and plain transforms were copied field by field and entry by entry.
        if (original == nullptr || twin == nullptr || IsExactly(*original, gameObjectType) || IsExactly(*original, transformType))
            continue;
        CopyData(*original, *twin, blocks, remap);
    }
    const RemapPair* own = FindPair(table, source.GetInstanceID());
    return own != nullptr ? Object::IDToPointer(own->newID) : nullptr;
}

Transform* TransformOfClone(Object& clone)
{
    if (Transform* transform = dynamic_kelvo_cast<Transform>(&clone))
        return transform;
    GameObject* gameObject = dynamic_kelvo_cast<GameObject>(&clone);
    if (gameObject == nullptr)
    {
        Kelvo::Component* component = dynamic_kelvo_cast<Kelvo::Component>(&clone);
        gameObject = component != nullptr ? component->GetGameObjectPtr() : nullptr;
    }
    return gameObject != nullptr ? dynamic_kelvo_cast<Transform>(gameObject->GetTransformComponent()) : nullptr;
}

// Wakes the twins; the clone's current object, or null when it destroyed itself.
Object* FinishClones(Object* clone, const RemapTable& table)
{
    AfterLoadQueue queue(kMemTempAlloc);
    queue.reserve(table.size());
    const int32_t cloneID = clone != nullptr ? clone->GetInstanceID() : 0;
    Transform* cloneTransform = dynamic_kelvo_cast<Transform>(clone);
    const int32_t gameObjectID = cloneTransform != nullptr ? cloneTransform->GetGameObjectInstanceID() : 0;
    for (const RemapPair& pair : table)
    {
        if (Object* twin = Object::IDToPointer(pair.newID))
        {
            twin->SetHideFlags(0);
            queue.Add(*twin);
        }
    }
    queue.PerformOnAfterLoad(kAfterLoadCreatedByCode);
    if (Object::IDToPointer(cloneID) == nullptr)
        return nullptr;
    if (cloneTransform != nullptr)
    {
        // Awake may have replaced the transform.
        GameObject* gameObject = dynamic_kelvo_cast<GameObject>(Object::IDToPointer(gameObjectID));
        return gameObject != nullptr ? gameObject->GetTransformComponent() : nullptr;
    }
    return Object::IDToPointer(cloneID);
}

void AppendCloneSuffix(Object& clone)
{
    core::string name(clone.GetName());
    name += "(Clone)";
    clone.SetName(name.c_str());
}

// The copy of source (renamed), or null.
Object* DuplicateAndRename(Object& source, Transform* parent, RemapTable& table)
{
    Object* clone = DuplicateObjectGraph(source, parent, table);
    if (clone != nullptr)
        AppendCloneSuffix(*clone);
    return clone;
}

void MatchWorldPlacement(Object& source, Object& clone)
{
    Transform* from = TransformOfClone(source);
    Transform* to = TransformOfClone(clone);
    if (from == nullptr || to == nullptr)
        return;
    UI::RectTransform* rect = from->AsRectTransform();
    Vector3f rectWorldPosition;
    Vector2f rectSize;
    if (rect != nullptr)
        rect->CapturePlacementBeforeReparent(rectWorldPosition, rectSize);
    Vector3f position;
    Quaternionf rotation;
    from->GetPositionAndRotation(position, rotation);
    const Matrix3x3f rotationScale = from->GetWorldRotationAndScale();
    const TransformAccess access = to->GetTransformAccess();
    if (access.hierarchy == nullptr)
        return;
    SetWorldTRSInHierarchy(*access.hierarchy, static_cast<int32_t>(access.index), position, rotation, rotationScale);
    to->QueueChanges();
    if (UI::RectTransform* rectTwin = rect != nullptr ? to->AsRectTransform() : nullptr)
        rectTwin->RestorePlacementAfterReparent(rectWorldPosition, rectSize, false);
}
}

Object* CloneSingle(Object& source)
{
    using namespace CloneObjectDetail;
    RemapTable table(kMemTempAlloc);
    Object* clone = DuplicateAndRename(source, nullptr, table);
    return clone != nullptr ? FinishClones(clone, table) : nullptr;
}

Object* CloneSingleWithParent(Object& source, Transform& parent, bool keepWorldPlacement)
{
    using namespace CloneObjectDetail;
    if (parent.GetPersistentFlag())
    {
        ErrorStringObject("Cannot instantiate objects with a parent which is persistent. New object will be created without a parent.",
            parent.GetInstanceID());
        return CloneSingle(source);
    }
    RemapTable table(kMemTempAlloc);
    Object* clone = DuplicateAndRename(source, &parent, table);
    if (clone != nullptr)
    {
        if (keepWorldPlacement)
            MatchWorldPlacement(source, *clone);
        clone = FinishClones(clone, table);
    }
    // Also after copying an asset alone: the parent is told as if it had gained a child.
    const TransformAccess access = parent.GetTransformAccess();
    if (access.hierarchy != nullptr)
    {
        if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr())
            dispatch->DispatchSelfAndAncestors(*access.hierarchy, static_cast<int32_t>(access.index), kHierarchyChangeChildren);
    }
    MessageData none;
    parent.SendMessage(kOnTransformChildrenChanged, none);
    return clone;
}

Object* InstantiateSingle(Object& source, const Vector3f& position, const Quaternionf& rotation)
{
    using namespace CloneObjectDetail;
    RemapTable table(kMemTempAlloc);
    Object* clone = DuplicateAndRename(source, nullptr, table);
    if (clone == nullptr)
        return nullptr;
    if (Transform* transform = TransformOfClone(*clone))
    {
        UI::RectTransform* rect = transform->AsRectTransform();
        if (rect != nullptr)
            rect->OnAfterLoad(kAfterLoadInactiveComponent);
        transform->SetPosition(position);
        transform->SetRotation(rotation);
        if (rect != nullptr)
            UI::RectTransform::ApplyAllPendingPositionChanges();
    }
    return FinishClones(clone, table);
}
