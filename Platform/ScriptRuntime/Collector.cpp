#include "Platform/ScriptRuntime/Collector.h"

#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include "Platform/ScriptRuntime/Array.h"
#include "Platform/ScriptRuntime/Class.h"
#include "Platform/ScriptRuntime/Exception.h"
#include "Platform/ScriptRuntime/Runtime.h"
#include "Platform/ScriptRuntime/RuntimeInternal.h"
#include "Platform/ScriptRuntime/Static.h"

namespace managed
{
namespace CollectorFile
{
// Every object that may form cycles carries this link in the 16 bytes before it.
struct TrackLink
{
    TrackLink* previous;
    TrackLink* next;
};
static_assert(sizeof(TrackLink) == detail::kTrackPrefixSize);

struct Registry
{
    std::mutex mutex;
    TrackLink head{&head, &head};
    size_t count = 0;
};

Registry& GetRegistry()
{
    static Registry* registry = new Registry();
    return *registry;
}

TrackLink* LinkOf(System::Object* object)
{
    return reinterpret_cast<TrackLink*>(reinterpret_cast<char*>(object) - detail::kTrackPrefixSize);
}

System::Object* ObjectOf(TrackLink* link)
{
    return reinterpret_cast<System::Object*>(reinterpret_cast<char*>(link) + detail::kTrackPrefixSize);
}

// Calls f(slot) for every reflected reference slot of the object (slots hold Ref storage).
template<class F>
void ForEachSlot(System::Object* object, F&& f)
{
    Class* klass = object->GetClass();
    if (klass->IsArray())
    {
        System::Array* array = static_cast<System::Array*>(object);
        Class* element = klass->GetElementClass();
        int32_t length = array->get_Length();
        char* items = static_cast<char*>(array->GetElements());
        if (!element->IsValueType())
        {
            for (int32_t i = 0; i < length; ++i)
                f(reinterpret_cast<System::Object**>(items + static_cast<size_t>(i) * sizeof(void*)));
        }
        else
        {
            const std::vector<int32_t>& offsets = element->GetReferenceOffsets();
            if (offsets.empty())
                return;
            size_t size = static_cast<size_t>(element->GetStorageSize());
            for (int32_t i = 0; i < length; ++i)
                for (int32_t offset : offsets)
                    f(reinterpret_cast<System::Object**>(items + static_cast<size_t>(i) * size + static_cast<size_t>(offset)));
        }
        return;
    }
    char* base = reinterpret_cast<char*>(object) + (klass->IsValueType() ? 16 : 0);
    for (int32_t offset : klass->GetReferenceOffsets())
        f(reinterpret_cast<System::Object**>(base + offset));
}

class FunctionVisitor final : public ReferenceVisitor
{
public:
    template<class F>
    explicit FunctionVisitor(F& f) : m_Context(&f), m_Call([](void* context, System::Object* object) { (*static_cast<F*>(context))(object); })
    {
    }
    void Visit(System::Object* object) override
    {
        if (object != nullptr)
            m_Call(m_Context, object);
    }

private:
    void* m_Context;
    void (*m_Call)(void*, System::Object*);
};

template<class F>
void ForEachReference(System::Object* object, F&& f)
{
    ForEachSlot(object, [&](System::Object** slot) {
        if (*slot != nullptr)
            f(*slot);
    });
    FunctionVisitor visitor(f);
    object->VisitHiddenReferences(visitor);
}

// Marks as live every member of `set` reachable from the ones already marked.
void PropagateLive(const std::vector<System::Object*>& objects, const std::unordered_map<System::Object*, size_t>& index,
    std::vector<char>& live)
{
    std::vector<size_t> stack;
    for (size_t i = 0; i < objects.size(); ++i)
        if (live[i])
            stack.push_back(i);
    while (!stack.empty())
    {
        size_t current = stack.back();
        stack.pop_back();
        ForEachReference(objects[current], [&](System::Object* child) {
            auto found = index.find(child);
            if (found != index.end() && !live[found->second])
            {
                live[found->second] = 1;
                stack.push_back(found->second);
            }
        });
    }
}

// Trial deletion over `objects` (each held once by the collector): an object with more
// references than the set accounts for is held from outside; everything it reaches lives.
std::vector<char> FindLive(const std::vector<System::Object*>& objects, const std::unordered_map<System::Object*, size_t>& index)
{
    std::vector<int64_t> internal(objects.size(), 0);
    for (System::Object* object : objects)
    {
        ForEachReference(object, [&](System::Object* child) {
            auto found = index.find(child);
            if (found != index.end())
                ++internal[found->second];
        });
    }
    std::vector<char> live(objects.size(), 0);
    for (size_t i = 0; i < objects.size(); ++i)
    {
        int64_t outside = static_cast<int64_t>(objects[i]->GetReferenceCount()) - 1 - internal[i];
        if (outside > 0)
            live[i] = 1;
    }
    PropagateLive(objects, index, live);
    return live;
}
}

void detail::TrackObject(System::Object* object) noexcept
{
    CollectorFile::Registry& registry = CollectorFile::GetRegistry();
    CollectorFile::TrackLink* link = CollectorFile::LinkOf(object);
    std::lock_guard<std::mutex> lock(registry.mutex);
    link->next = registry.head.next;
    link->previous = &registry.head;
    registry.head.next->previous = link;
    registry.head.next = link;
    ++registry.count;
}

void detail::UntrackObject(System::Object* object) noexcept
{
    CollectorFile::Registry& registry = CollectorFile::GetRegistry();
    CollectorFile::TrackLink* link = CollectorFile::LinkOf(object);
    std::lock_guard<std::mutex> lock(registry.mutex);
    link->previous->next = link->next;
    link->next->previous = link->previous;
    link->previous = link->next = nullptr;
    --registry.count;
}

size_t GetTrackedObjectCount()
{
    CollectorFile::Registry& registry = CollectorFile::GetRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    return registry.count;
}

void VisitReferences(System::Object* object, ReferenceVisitor& visitor)
{
    CollectorFile::ForEachSlot(object, [&](System::Object** slot) {
        if (*slot != nullptr)
            visitor.Visit(*slot);
    });
    object->VisitHiddenReferences(visitor);
}

void VisitValueReferences(ReferenceVisitor& visitor, const void* value, Class* valueClass)
{
    if (valueClass == nullptr || !valueClass->IsValueType())
        return;
    const char* base = static_cast<const char*>(value);
    for (int32_t offset : valueClass->GetReferenceOffsets())
    {
        System::Object* object = *reinterpret_cast<System::Object* const*>(base + offset);
        if (object != nullptr)
            visitor.Visit(object);
    }
}

CollectionStatistics Collect()
{
    CollectionStatistics statistics;
    // Counts are exact only on the main thread, after the queued changes are in.
    if (!detail::t_OwnsReferenceCounts)
        return statistics;
    detail::ApplyQueuedCountChanges();
    CollectorFile::Registry& registry = CollectorFile::GetRegistry();

    // Hold every tracked object once, so none dies while the collection looks at it.
    std::vector<System::Object*> objects;
    {
        std::lock_guard<std::mutex> lock(registry.mutex);
        objects.reserve(registry.count);
        for (CollectorFile::TrackLink* link = registry.head.next; link != &registry.head; link = link->next)
        {
            System::Object* object = CollectorFile::ObjectOf(link);
            if (object->TryAddReference())
                objects.push_back(object);
        }
    }
    statistics.examined = objects.size();
    std::unordered_map<System::Object*, size_t> index;
    index.reserve(objects.size() * 2);
    for (size_t i = 0; i < objects.size(); ++i)
        index.emplace(objects[i], i);

    std::vector<char> live = CollectorFile::FindLive(objects, index);
    std::vector<System::Object*> garbage;
    for (size_t i = 0; i < objects.size(); ++i)
        if (!live[i])
            garbage.push_back(objects[i]);

    if (!garbage.empty())
    {
        // Weak handles stop naming the garbage before any finaliser runs.
        for (System::Object* object : garbage)
            if (object->HasObjectFlag(kObjectHasWeakHandles))
                detail::ClearWeakHandles(object);
        for (System::Object* object : garbage)
        {
            if (object->HasObjectFlag(kObjectFinalized) || !object->GetClass()->HasFinalizer())
                continue;
            object->SetObjectFlag(kObjectFinalized);
            try
            {
                object->Finalize();
            }
            catch (...)
            {
                ReportUnhandledException(detail::CurrentExceptionAsManaged());
            }
        }
        // A finaliser may have stored a reference to garbage somewhere live: look again.
        std::unordered_map<System::Object*, size_t> garbageIndex;
        for (size_t i = 0; i < garbage.size(); ++i)
            garbageIndex.emplace(garbage[i], i);
        std::vector<char> resurrected = CollectorFile::FindLive(garbage, garbageIndex);
        std::vector<System::Object*> dead;
        for (size_t i = 0; i < garbage.size(); ++i)
            if (!resurrected[i])
                dead.push_back(garbage[i]);

        // Break the cycles: clear what reflection sees. Every object stays held, so none dies
        // before all are cleared.
        for (System::Object* object : dead)
        {
            CollectorFile::ForEachSlot(object, [](System::Object** slot) {
                System::Object* target = *slot;
                *slot = nullptr;
                if (target != nullptr)
                    target->ReleaseReference();
            });
            object->ClearHiddenReferences();
        }
        statistics.freed = dead.size();
    }

    // Dropping the holds frees the garbage.
    for (System::Object* object : objects)
        object->ReleaseReference();
    return statistics;
}

struct LivenessWalk::State
{
    Callback callback;
    void* userData;
    std::unordered_set<System::Object*> seen;
    std::vector<System::Object*> stack;

    void Reach(System::Object* object)
    {
        if (object == nullptr || !seen.insert(object).second)
            return;
        stack.push_back(object);
        callback(object, userData);
    }
    void Drain()
    {
        while (!stack.empty())
        {
            System::Object* current = stack.back();
            stack.pop_back();
            CollectorFile::ForEachReference(current, [this](System::Object* child) { Reach(child); });
        }
    }
};

namespace CollectorFile
{
class ReachVisitor final : public ReferenceVisitor
{
public:
    explicit ReachVisitor(LivenessWalk::State& state) : m_State(state) {}
    void Visit(System::Object* object) override;

private:
    LivenessWalk::State& m_State;
};
}

void CollectorFile::ReachVisitor::Visit(System::Object* object)
{
    m_State.Reach(object);
}

LivenessWalk::LivenessWalk(Callback callback, void* userData) : m_State(new State{callback, userData, {}, {}}) {}

LivenessWalk::~LivenessWalk()
{
    delete m_State;
}

void LivenessWalk::FromRoot(System::Object* root)
{
    m_State->Reach(root);
    m_State->Drain();
}

void LivenessWalk::FromStatics()
{
    CollectorFile::ReachVisitor visitor(*m_State);
    StaticBase::VisitAll(visitor);
    m_State->Drain();
}
}

namespace System
{
void GC::SuppressFinalize(const managed::Ref<Object>& object)
{
    if (object.IsNull())
        managed::Raise<ArgumentNullException>("obj");
    object->SetObjectFlag(managed::kObjectFinalized);
}

void GC::ReRegisterForFinalize(const managed::Ref<Object>& object)
{
    if (object.IsNull())
        managed::Raise<ArgumentNullException>("obj");
    object->ClearObjectFlag(managed::kObjectFinalized);
}
}
