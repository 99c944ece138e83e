#include "Runtime/BaseClasses/RuntimeTypeRegistry.h"

#include <cstring>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Utilities/Word.h"

namespace RuntimeTypeRegistryDetail
{
RuntimeTypeRegistry* g_Registry = nullptr;

// Constant-initialised so that kinds can link themselves from any static initialiser.
constinit RuntimeTypeAttributeKind* g_FirstAttributeKind = nullptr;

// Deep enough for any real class tree; a deeper chain can only be a base cycle.
constexpr int kMaxClassDepth = 256;
}

RuntimeTypeRegistry* GetRuntimeTypeRegistryPtr()
{
    return RuntimeTypeRegistryDetail::g_Registry;
}

RuntimeTypeRegistry& GetRuntimeTypeRegistry()
{
    return *RuntimeTypeRegistryDetail::g_Registry;
}

void SetRuntimeTypeRegistry(RuntimeTypeRegistry* registry)
{
    RuntimeTypeRegistryDetail::g_Registry = registry;
}

const RTTI* RTTI::GetRuntimeTypeFromIndex(uint32_t index)
{
    const RuntimeTypeRegistry* registry = RuntimeTypeRegistryDetail::g_Registry;
    return registry != nullptr ? registry->GetRuntimeType(index) : nullptr;
}

RuntimeTypeAttributeKind::RuntimeTypeAttributeKind(const RTTI* kindIdentity)
    : set{}, identity(kindIdentity), next(RuntimeTypeRegistryDetail::g_FirstAttributeKind)
{
    RuntimeTypeRegistryDetail::g_FirstAttributeKind = this;
}

RuntimeTypeAttributeKind::~RuntimeTypeAttributeKind()
{
    RuntimeTypeAttributeKind** link = &RuntimeTypeRegistryDetail::g_FirstAttributeKind;
    while (*link != nullptr && *link != this)
        link = &(*link)->next;
    if (*link == this)
        *link = next;
}

RuntimeTypeAttributeKind* GetRuntimeTypeAttributeKinds()
{
    return RuntimeTypeRegistryDetail::g_FirstAttributeKind;
}

bool RuntimeTypeRegistry::NameTraits::Equal(const char* a, const char* b)
{
    return a == b || std::strcmp(a, b) == 0;
}

RuntimeTypeRegistry::RuntimeTypeRegistry(MemLabelId label)
    : m_RuntimeTypeCount(0)
    , m_RuntimeTypes{}
    , m_Hooks(label)
    , m_NameTable(kMemHashMap)
    , m_ClassIDTable(kMemHashMap)
    , m_Placeholders(kMemHashMap)
    , m_Label(label)
    , m_Initialized(false)
{
}

RuntimeTypeRegistry::~RuntimeTypeRegistry()
{
    m_Placeholders.for_each([&](ClassIDTable::Bucket& b) {
        RTTI* record = b.value;
        KELVO_DELETE(record, kMemBaseObject);
    });
    m_Placeholders.clear_dealloc();
    m_RuntimeTypeCount = 0;
}

void RuntimeTypeRegistry::RegisterType(const TypeRegistrationInfo& info)
{
    RTTI* destination = info.destination;
    if (destination == nullptr)
    {
        ErrorStringMsg("Type %s registered without a destination record.", info.record.className);
        return;
    }
    const int32_t id = info.record.persistentClassID;
    if (ClassIDTable::Bucket* existing = m_ClassIDTable.find(id))
    {
        ErrorStringMsg("ClassID %d (%s) conflicts with that of another class (%s). Please resolve the conflict.",
            id, info.record.className, existing->value->className);
    }
    *destination = info.record;
    m_ClassIDTable.assign(id, destination);

    if (info.initialize != nullptr || info.postInitialize != nullptr || info.cleanup != nullptr)
    {
        HookEntry* it = m_Hooks.begin();
        while (it != m_Hooks.end() && it->persistentClassID < id)
            ++it;
        if (it == m_Hooks.end() || it->persistentClassID != id)
            it = m_Hooks.insert(it, HookEntry{id, nullptr, nullptr, nullptr});
        it->initialize = info.initialize;
        it->postInitialize = info.postInitialize;
        it->cleanup = info.cleanup;
    }

    if (!destination->isStripped)
        m_NameTable.assign(destination->className, destination);
}

const RTTI* RuntimeTypeRegistry::FindTypeByPersistentClassId(int32_t persistentClassID) const
{
    const ClassIDTable::Bucket* b = m_ClassIDTable.find(persistentClassID);
    return b != nullptr ? b->value : nullptr;
}

const RTTI* RuntimeTypeRegistry::GetUnregisteredPlaceholder(int32_t persistentClassID)
{
    {
        ScopedReadLock lock(m_PlaceholderLock);
        if (const ClassIDTable::Bucket* b = m_Placeholders.find(persistentClassID))
            return b->value;
    }
    ScopedWriteLock lock(m_PlaceholderLock);
    // Another thread may have inserted it between the two locks.
    if (const ClassIDTable::Bucket* b = m_Placeholders.find(persistentClassID))
        return b->value;
    RTTI* record = KELVO_NEW(RTTI, kMemBaseObject)();
    record->className = "[UNREGISTERED]";
    record->classNamespace = "";
    record->module = "undefined";
    record->persistentClassID = persistentClassID;
    record->size = -1;
    record->runtimeTypeIndex = RTTI::kUndefinedRuntimeTypeIndex;
    m_Placeholders.insert(persistentClassID, record);
    return record;
}

const RTTI* RuntimeTypeRegistry::FindTypeByName(const char* name, bool caseInsensitive) const
{
    if (name == nullptr)
        return nullptr;
    if (!caseInsensitive)
    {
        const NameTable::Bucket* b = m_NameTable.find(name);
        return b != nullptr ? b->value : nullptr;
    }
    const RTTI* found = nullptr;
    m_NameTable.for_each([&](const NameTable::Bucket& b) {
        if (found == nullptr && StrICmp(b.key, name) == 0)
            found = b.value;
    });
    return found;
}

void RuntimeTypeRegistry::FindAllDerivedClasses(const RTTI& type, dynamic_array<const RTTI*>& out, bool onlyNonAbstract) const
{
    if (!type.HasRuntimeTypeIndex() || type.isStripped)
        return;
    const uint64_t first = type.runtimeTypeIndex;
    const uint64_t last = first + static_cast<uint64_t>(type.descendantCount > 0 ? type.descendantCount : 0);
    for (uint64_t i = first; i < last && i < m_RuntimeTypeCount; ++i)
    {
        const RTTI* record = m_RuntimeTypes[i];
        if (record == nullptr || record->isStripped)
            continue;
        if (onlyNonAbstract && record->isAbstract)
            continue;
        out.push_back(record);
    }
}

int32_t RuntimeTypeRegistry::PlaceInTree(RTTI* record, dynamic_array<TreeNode>& nodes, int depth)
{
    // During placement a record's runtime type index holds its node number.
    const uint32_t number = record->runtimeTypeIndex;
    if (number < nodes.size() && nodes[number].record == record)
        return static_cast<int32_t>(number);
    if (depth > RuntimeTypeRegistryDetail::kMaxClassDepth)
    {
        ErrorStringMsg("The base classes of %s form a cycle; it is numbered as a root.", record->className);
        return -1;
    }

    int32_t baseNode = -1;
    if (record->base != nullptr)
        baseNode = PlaceInTree(const_cast<RTTI*>(record->base), nodes, depth + 1);
    // The base's placement may have placed this record already (only through a cycle).
    if (record->runtimeTypeIndex < nodes.size() && nodes[record->runtimeTypeIndex].record == record)
        return static_cast<int32_t>(record->runtimeTypeIndex);

    const int32_t node = static_cast<int32_t>(nodes.size());
    nodes.push_back(TreeNode{record, -1, -1});
    record->runtimeTypeIndex = static_cast<uint32_t>(node);
    if (baseNode >= 0)
    {
        // Children stay in ascending strcmp order of class name: a new child goes before the
        // first sibling whose name is not smaller.
        int32_t* link = &nodes[baseNode].firstChild;
        while (*link >= 0 && std::strcmp(nodes[*link].record->className, record->className) < 0)
            link = &nodes[*link].nextSibling;
        nodes[node].nextSibling = *link;
        *link = node;
    }
    return node;
}

int32_t RuntimeTypeRegistry::NumberSubtree(dynamic_array<TreeNode>& nodes, int32_t node, uint32_t index)
{
    RTTI* record = nodes[node].record;
    record->runtimeTypeIndex = index;
    int32_t size = 1;
    for (int32_t child = nodes[node].firstChild; child >= 0; child = nodes[child].nextSibling)
        size += NumberSubtree(nodes, child, index + static_cast<uint32_t>(size));
    record->descendantCount = size;
    return size;
}

bool RuntimeTypeRegistry::Initialize()
{
    dynamic_array<TreeNode> nodes(kMemTempAlloc);
    nodes.reserve(m_ClassIDTable.size() + 1);

    // Indices of an earlier run are not node numbers.
    m_ClassIDTable.for_each([&](ClassIDTable::Bucket& b) { b.value->runtimeTypeIndex = RTTI::kUndefinedRuntimeTypeIndex; });

    // Object first, then every registered record in class-id-table order.
    if (ClassIDTable::Bucket* objectEntry = m_ClassIDTable.find(0))
    {
        if (!objectEntry->value->isStripped)
            PlaceInTree(objectEntry->value, nodes, 0);
    }
    m_ClassIDTable.for_each([&](ClassIDTable::Bucket& b) {
        if (!b.value->isStripped)
            PlaceInTree(b.value, nodes, 0);
    });

    for (TreeNode& n : nodes)
        n.record->runtimeTypeIndex = RTTI::kUndefinedRuntimeTypeIndex;

    uint32_t next = 0;
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        if (nodes[i].record->runtimeTypeIndex == RTTI::kUndefinedRuntimeTypeIndex)
            next += static_cast<uint32_t>(NumberSubtree(nodes, static_cast<int32_t>(i), next));
    }

    bool fits = true;
    if (nodes.size() > kMaxRuntimeTypes)
    {
        ErrorStringMsg("%u classes were registered but at most %u can have a runtime type index.",
            static_cast<unsigned>(nodes.size()), static_cast<unsigned>(kMaxRuntimeTypes));
        fits = false;
    }
    m_RuntimeTypeCount = static_cast<uint32_t>(nodes.size() < kMaxRuntimeTypes ? nodes.size() : kMaxRuntimeTypes);
    for (uint32_t i = 0; i < kMaxRuntimeTypes; ++i)
        m_RuntimeTypes[i] = nullptr;
    // A stripped record appears here only when a non-stripped class derives from it; it keeps
    // its slot so that its subclasses' range has no hole.
    for (TreeNode& n : nodes)
    {
        if (n.record->runtimeTypeIndex < m_RuntimeTypeCount)
            m_RuntimeTypes[n.record->runtimeTypeIndex] = n.record;
    }

    // The attribute kinds' sets are process-wide: only the process-wide registry fills them.
    if (this == RuntimeTypeRegistryDetail::g_Registry)
        FillAttributeSets();

    m_Initialized = true;
    return fits;
}

void RuntimeTypeRegistry::FillAttributeSets()
{
    for (RuntimeTypeAttributeKind* kind = RuntimeTypeRegistryDetail::g_FirstAttributeKind; kind != nullptr; kind = kind->next)
    {
        for (uint32_t& word : kind->set)
            word = 0;
    }
    for (uint32_t i = 0; i < m_RuntimeTypeCount; ++i)
    {
        const RTTI* record = m_RuntimeTypes[i];
        if (record == nullptr || record->isStripped)
            continue;
        for (uint64_t a = 0; a < record->attributeCount; ++a)
        {
            for (RuntimeTypeAttributeKind* kind = RuntimeTypeRegistryDetail::g_FirstAttributeKind; kind != nullptr; kind = kind->next)
            {
                if (kind->identity == record->attributes[a].kind && i < RuntimeTypeAttributeKind::kBits)
                    kind->set[i >> 5] |= 1u << (i & 31);
            }
        }
    }
}

void RuntimeTypeRegistry::CallInitializeHooks()
{
    for (size_t i = 0; i < m_Hooks.size(); ++i)
    {
        if (m_Hooks[i].initialize != nullptr)
            m_Hooks[i].initialize();
    }
}

void RuntimeTypeRegistry::CallPostInitializeHooks()
{
    for (size_t i = 0; i < m_Hooks.size(); ++i)
    {
        if (m_Hooks[i].postInitialize != nullptr)
            m_Hooks[i].postInitialize();
    }
}

void RuntimeTypeRegistry::CallCleanupHooks()
{
    for (size_t i = m_Hooks.size(); i > 0; --i)
    {
        if (m_Hooks[i - 1].cleanup != nullptr)
            m_Hooks[i - 1].cleanup();
    }
}
