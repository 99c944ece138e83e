#pragma once
// The update managers: each keeps, per queue index (ascending: natives use -1, script
// behaviours their execution order), an active list and a pending list of behaviours and
// calls one operation on every active behaviour once per pass. The lists stay consistent
// while behaviours are added, removed, enabled or disabled from inside the very calls a
// pass makes:
//   - a behaviour registered during a pass lands in the pending list and is first called
//     in the next pass, whatever its index;
//   - a behaviour removed during a pass is not called if its turn has not come;
//   - within one index the call order is the order of registration, the same every pass.
// Main thread only. Registration, removal and each step of a pass are constant-time list
// operations without allocation; only the first use of a queue index allocates.

#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/dynamic_array.h"

class Behaviour;

// A behaviour's membership in one manager's lists (a behaviour owns one per manager it
// uses). Unlinked: both links null. A node unlinks itself when it is destroyed, so a
// freed behaviour never stays behind in a list.
struct BehaviourListNode
{
    BehaviourListNode* prev = nullptr;
    BehaviourListNode* next = nullptr;
    Behaviour* owner = nullptr;

    BehaviourListNode() = default;
    explicit BehaviourListNode(Behaviour* inOwner) : owner(inOwner) {}
    ~BehaviourListNode() { Unlink(); }
    BehaviourListNode(const BehaviourListNode&) = delete;
    BehaviourListNode& operator=(const BehaviourListNode&) = delete;

    bool IsLinked() const { return prev != nullptr; }
    void Unlink();
    // Links before position (at the end when position is a list head).
    void LinkBefore(BehaviourListNode& position);
};

class BaseBehaviourManager
{
public:
    explicit BaseBehaviourManager(MemLabelId label = kMemNewDelete);
    // Frees the list heads; nodes still listed are unlinked (left with null links).
    virtual ~BaseBehaviourManager();
    BaseBehaviourManager(const BaseBehaviourManager&) = delete;
    BaseBehaviourManager& operator=(const BaseBehaviourManager&) = delete;

    // One pass over every active behaviour (see the class comment).
    virtual void Update() = 0;

    // Links the node at the end of the pending list of queueIndex (the entry is created on
    // first use), leaving whatever list held it: adding a listed node moves it.
    void AddBehaviour(BehaviourListNode& node, int32_t queueIndex);
    // Unlinks the node from whatever list holds it; nothing when it is in none.
    void RemoveBehaviour(BehaviourListNode& node);
    // Appends every pending list, in order, to its active list.
    void MergePendingLists();

    // Diagnostics and tests.
    size_t GetQueueCount() const { return m_Queues.size(); }
    size_t CountActive(int32_t queueIndex) const;
    size_t CountPending(int32_t queueIndex) const;

protected:
    // The pass: a temporary-memory scope for its duration, the pending lists merged, then
    // per index ascending the active list moves to a running list on the stack, and each
    // node is re-linked at the end of the active list before `call` gets its owner.
    void RunPassOn(void (*call)(Behaviour&));

private:
    struct QueueLists
    {
        BehaviourListNode active;
        BehaviourListNode pending;
    };
    struct Queue
    {
        int32_t index;
        QueueLists* lists;
    };

    QueueLists* FindOrCreate(int32_t queueIndex);
    const QueueLists* Find(int32_t queueIndex) const;
    // Position of the first queue whose index is greater than queueIndex.
    size_t UpperBound(int32_t queueIndex) const;

    MemLabelId m_Label;
    dynamic_array<Queue> m_Queues; // ascending by index
};

// Calls Behaviour::Update.
class BehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override;
};

// Calls Behaviour::FixedUpdate, once per fixed step.
class FixedBehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override;
};

// Calls Behaviour::LateUpdate.
class LateBehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override;
};

// The engine's three managers, created by the Behaviour class's initialise hook and
// deleted by its clean-up hook; null outside that time.
BehaviourManager* GetBehaviourManagerPtr();
FixedBehaviourManager* GetFixedBehaviourManagerPtr();
LateBehaviourManager* GetLateBehaviourManagerPtr();
BehaviourManager& GetBehaviourManager();
FixedBehaviourManager& GetFixedBehaviourManager();
LateBehaviourManager& GetLateBehaviourManager();
// Creates the three (nothing when they exist) and deletes them (update, fixed, late).
void CreateBehaviourManagers();
void DestroyBehaviourManagers();
