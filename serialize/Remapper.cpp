#include "serialize/Remapper.h"

#include <algorithm>
#include <cstdlib>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "serialize/SerializedFile.h"

namespace RemapperDetail
{
constexpr int32_t kMaxInstanceID = 0x7FFFFFFF;

typedef std::pair<int32_t, int32_t> IndexPair;

const IndexPair* FindPair(const dynamic_array<IndexPair>& pairs, int32_t key)
{
    const IndexPair* found = std::lower_bound(pairs.begin(), pairs.end(), key, [](const IndexPair& p, int32_t k) { return p.first < k; });
    return found != pairs.end() && found->first == key ? found : nullptr;
}

void SetPair(dynamic_array<IndexPair>& pairs, int32_t key, int32_t value)
{
    IndexPair* found = std::lower_bound(pairs.begin(), pairs.end(), key, [](const IndexPair& p, int32_t k) { return p.first < k; });
    if (found != pairs.end() && found->first == key)
        found->second = value;
    else
        pairs.insert(found, IndexPair(key, value));
}
}

Remapper::Remapper()
    : m_HighestInstanceID(0)
    , m_ActiveRangeFirst(0)
    , m_ActiveRangeLast(0)
    , m_ActiveRangeFile(-1)
{
}

bool Remapper::GetIdentifier(int32_t instanceID, SerializedFileIdentifier& out) const
{
    if (m_ActiveRangeFile != -1 && instanceID >= m_ActiveRangeFirst && instanceID <= m_ActiveRangeLast)
    {
        out = SerializedFileIdentifier(m_ActiveRangeFile, (static_cast<int64_t>(instanceID) - m_ActiveRangeFirst) / 2);
        return true;
    }
    InstanceIDMap::const_iterator found = m_InstanceIDToIdentifier.find(instanceID);
    if (found == m_InstanceIDToIdentifier.end())
    {
        out = SerializedFileIdentifier(-1, 0);
        return false;
    }
    out = found->second;
    return true;
}

int32_t Remapper::GetOrCreateInstanceID(const SerializedFileIdentifier& identifier)
{
    if (identifier.serializedFileIndex == -1)
        return 0;
    if (m_ActiveRangeFile != -1 && identifier.serializedFileIndex == m_ActiveRangeFile)
    {
        // Path ids beyond the reserved range would collide with later ids: those are stored.
        const int64_t id = static_cast<int64_t>(m_ActiveRangeFirst) + 2 * identifier.localIdentifierInFile;
        if (identifier.localIdentifierInFile >= 0 && id <= m_ActiveRangeLast)
            return static_cast<int32_t>(id);
    }
    IdentifierMap::const_iterator found = m_IdentifierToInstanceID.find(identifier);
    if (found != m_IdentifierToInstanceID.end())
        return found->second;
    AllocateInstanceIDs(2);
    const int32_t id = m_HighestInstanceID;
    m_IdentifierToInstanceID.emplace(identifier, id);
    m_InstanceIDToIdentifier.emplace(id, identifier);
    return id;
}

void Remapper::AllocateInstanceIDs(int32_t count)
{
    if (count < 0 || RemapperDetail::kMaxInstanceID - m_HighestInstanceID < count)
    {
        ErrorString("The highest instance ID in the Remapper has overflown. The application will now exit.");
        std::abort();
    }
    m_HighestInstanceID += count;
}

void Remapper::RemoveFile(int32_t serializedFileIndex, dynamic_array<int32_t>& removed)
{
    IdentifierMap::iterator first = m_IdentifierToInstanceID.lower_bound(SerializedFileIdentifier(serializedFileIndex, INT64_MIN));
    IdentifierMap::iterator last = serializedFileIndex == INT32_MAX ? m_IdentifierToInstanceID.end()
                                                                    : m_IdentifierToInstanceID.lower_bound(SerializedFileIdentifier(serializedFileIndex + 1, INT64_MIN));
    for (IdentifierMap::iterator i = first; i != last; ++i)
    {
        if (i->first.serializedFileIndex != serializedFileIndex)
            DebugStringToFile("i->first.serializedFileIndex != serializedFileIndex", __LINE__, kLogModeAssert);
        m_InstanceIDToIdentifier.erase(i->second);
        removed.push_back(i->second);
    }
    m_IdentifierToInstanceID.erase(first, last);
}

void Remapper::RemoveInstanceID(int32_t instanceID)
{
    InstanceIDMap::iterator found = m_InstanceIDToIdentifier.find(instanceID);
    if (found == m_InstanceIDToIdentifier.end())
        return;
    m_IdentifierToInstanceID.erase(found->second);
    m_InstanceIDToIdentifier.erase(found);
}

void Remapper::BeginRange(int32_t serializedFileIndex, int64_t highestPathID)
{
    // One reservation of 2 x highest + 2 ids; a range that cannot fit overflows like any
    // other allocation.
    const int64_t needed = 2 + 2 * (highestPathID > 0 ? highestPathID : 0);
    if (needed > static_cast<int64_t>(RemapperDetail::kMaxInstanceID) - m_HighestInstanceID)
        AllocateInstanceIDs(-1);
    AllocateInstanceIDs(2);
    m_ActiveRangeFirst = m_HighestInstanceID;
    AllocateInstanceIDs(static_cast<int32_t>(needed - 2));
    m_ActiveRangeLast = m_HighestInstanceID;
    m_ActiveRangeFile = serializedFileIndex;
}

void Remapper::EndRange()
{
    m_ActiveRangeFirst = 0;
    m_ActiveRangeLast = 0;
    m_ActiveRangeFile = -1;
}

// ---------------------------------------------------------------------------------------

FileNamespaces::FileNamespaces()
    : m_Namespaces(kMemSerialization)
{
}

FileNamespaces::~FileNamespaces()
{
    for (Namespace*& n : m_Namespaces)
    {
        if (n != nullptr)
            KELVO_DELETE(n, kMemSerialization);
    }
}

FileNamespaces::Namespace* FileNamespaces::Find(int32_t fileIndex) const
{
    if (fileIndex < 0 || static_cast<size_t>(fileIndex) >= m_Namespaces.size())
        return nullptr;
    Namespace* n = m_Namespaces[static_cast<size_t>(fileIndex)];
    return n != nullptr && n->used ? n : nullptr;
}

FileNamespaces::Namespace& FileNamespaces::Get(int32_t fileIndex)
{
    if (static_cast<size_t>(fileIndex) >= m_Namespaces.size())
        m_Namespaces.resize_initialized(static_cast<size_t>(fileIndex) + 1, nullptr);
    Namespace*& n = m_Namespaces[static_cast<size_t>(fileIndex)];
    if (n == nullptr)
    {
        n = KELVO_NEW(Namespace, kMemSerialization)();
        n->localToGlobal.set_memory_label(kMemSerialization);
        n->globalToLocal.set_memory_label(kMemSerialization);
    }
    n->used = true;
    return *n;
}

void FileNamespaces::BuildFileNamespace(int32_t fileIndex, const SerializedFile& file, PathToIndexFunction pathToIndex, void* userData)
{
    using namespace RemapperDetail;
    if (fileIndex < 0)
        return;
    Namespace& n = Get(fileIndex);
    const dynamic_block_array<ExternalFileReference, 64>& externals = file.GetExternals();
    for (size_t i = 0; i < externals.size(); ++i)
    {
        const int32_t global = pathToIndex != nullptr ? pathToIndex(externals[i].path.c_str(), userData) : -1;
        const int32_t local = static_cast<int32_t>(i + 1);
        SetPair(n.localToGlobal, local, global);
        SetPair(n.globalToLocal, global, local);
    }
    SetPair(n.globalToLocal, fileIndex, 0);
    SetPair(n.localToGlobal, 0, fileIndex);
    const dynamic_array<SerializedObjectInfo>& objects = file.GetObjects();
    const int64_t highest = objects.empty() ? 0 : objects.back().pathID;
    if (highest > n.highestPathID)
        n.highestPathID = highest;
}

void FileNamespaces::Clear(int32_t fileIndex)
{
    if (Namespace* n = Find(fileIndex))
    {
        n->localToGlobal.clear_dealloc();
        n->globalToLocal.clear_dealloc();
        n->highestPathID = 0;
        n->used = false;
    }
}

int32_t FileNamespaces::LocalToGlobal(int32_t fileIndex, int32_t localFileIndex) const
{
    const Namespace* n = Find(fileIndex);
    const RemapperDetail::IndexPair* p = n != nullptr ? RemapperDetail::FindPair(n->localToGlobal, localFileIndex) : nullptr;
    return p != nullptr ? p->second : -1;
}

int32_t FileNamespaces::GlobalToLocal(int32_t fileIndex, int32_t globalFileIndex) const
{
    const Namespace* n = Find(fileIndex);
    const RemapperDetail::IndexPair* p = n != nullptr ? RemapperDetail::FindPair(n->globalToLocal, globalFileIndex) : nullptr;
    return p != nullptr ? p->second : -1;
}

void FileNamespaces::Add(int32_t fileIndex, int32_t localFileIndex, int32_t globalFileIndex)
{
    if (fileIndex < 0)
        return;
    Namespace& n = Get(fileIndex);
    RemapperDetail::SetPair(n.localToGlobal, localFileIndex, globalFileIndex);
    RemapperDetail::SetPair(n.globalToLocal, globalFileIndex, localFileIndex);
}

int64_t FileNamespaces::GetHighestPathID(int32_t fileIndex) const
{
    const Namespace* n = Find(fileIndex);
    return n != nullptr ? n->highestPathID : 0;
}

int32_t FileNamespaces::LocalToInstanceID(int32_t fileIndex, int32_t localFileIndex, int64_t pathID, Remapper& remapper) const
{
    if (pathID == 0)
        return 0;
    int32_t global = fileIndex;
    if (localFileIndex != 0)
    {
        global = LocalToGlobal(fileIndex, localFileIndex);
        if (global < 0)
            return 0;
    }
    return remapper.GetOrCreateInstanceID(SerializedFileIdentifier(global, pathID));
}
