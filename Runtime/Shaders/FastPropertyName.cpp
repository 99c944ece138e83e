#include "Runtime/Shaders/FastPropertyName.h"

#include <cstring>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Utilities/InitializeAndCleanup.h"

namespace FastPropertyNameDetail
{
const char* const kNonInit = "<noninit>";

// Built on first use: static objects of other files may register names before this file's
// statics are constructed.
FastPropertyNameTable& Table()
{
    static FastPropertyNameTable s_Table;
    return s_Table;
}

bool IsBuiltinID(int32_t id)
{
    return id != -1 && (uint32_t(id) & kBuiltinFlagMask) != 0;
}

void InitializeRecord(void*)
{
    FastPropertyName::InitializeNameTable();
}

void CleanupRecord(void*)
{
    FastPropertyName::CleanupNameTable();
}
}

KELVO_REGISTER_INITIALIZE_AND_CLEANUP(FastPropertyNameTable, &FastPropertyNameDetail::InitializeRecord,
    &FastPropertyNameDetail::CleanupRecord, 0);

bool FastPropertyNameTable::NameLess::operator()(const char* a, const char* b) const
{
    return std::strcmp(a, b) < 0;
}

void FastPropertyNameTable::Startup()
{
    if (m_Started)
        return;
    m_Started = true;
    m_ShutDown = false;
    int32_t empty = -1;
    Init(empty, "");
    // Requests queued while static objects were built, in the order they came.
    for (int32_t i = 0; i < m_DeferredCount; ++i)
        Init(*m_Deferred[i].id, m_Deferred[i].name);
    m_DeferredCount = 0;
}

void FastPropertyNameTable::Shutdown()
{
    SpinLock::AutoLock lock(m_Lock);
    // The map and the list share one copy of each name; the map holds them all.
    for (auto& entry : m_IDs)
        KELVO_FREE(kMemShader, const_cast<char*>(entry.first));
    m_IDs.clear();
    m_Names.clear_dealloc();
    m_NextID = 0;
    m_DeferredCount = 0;
    m_Started = false;
    m_ShutDown = true;
}

void FastPropertyNameTable::Init(int32_t& id, const char* name, bool queueEarly)
{
    if (name == nullptr)
        name = "";
    if (!m_Started)
    {
        // After shutdown nothing would ever resolve a queued request.
        if (m_ShutDown || !queueEarly)
        {
            id = -1;
            return;
        }
        if (m_DeferredCount >= kDeferredCapacity)
        {
            ErrorStringMsg("Too many shader property names registered before start-up: property (%s) is not registered.",
                name);
            id = -1;
            return;
        }
        m_Deferred[m_DeferredCount++] = Deferred{&id, name};
        return;
    }
    // Whatever the id held, it is not what tells built-in from run-time names below.
    int32_t result = -1;
    if (std::strcmp(name, FastPropertyNameDetail::kNonInit) == 0)
    {
        id = -1;
        return;
    }
    m_Lock.ReadLock();
    auto it = m_IDs.find(name);
    if (it != m_IDs.end())
    {
        id = it->second;
        m_Lock.ReadUnlock();
        return;
    }
    m_Lock.ReadUnlock();

    int32_t builtin = -1;
    if (FindBuiltinVector(name, &builtin))
        result = int32_t(kBuiltinVectorFlag | uint32_t(builtin));
    else if (FindBuiltinMatrix(name, &builtin))
        result = int32_t(kBuiltinMatrixFlag | uint32_t(builtin));
    else if (FindBuiltinTexture(name, &builtin))
        result = int32_t(kBuiltinTextureFlag | uint32_t(builtin));

    const size_t length = std::strlen(name) + 1;
    char* copy = static_cast<char*>(KELVO_MALLOC_ALIGNED(kMemShader, length, 16));
    std::memcpy(copy, name, length);
    {
        SpinLock::AutoLock lock(m_Lock);
        const bool builtinName = FastPropertyNameDetail::IsBuiltinID(result);
        if (!builtinName)
            result = m_NextID;
        auto inserted = m_IDs.emplace(copy, result);
        if (inserted.second)
        {
            if (!builtinName)
            {
                ++m_NextID;
                m_Names.push_back(copy);
            }
            id = result;
            return;
        }
        // Another thread registered the name between the lookup and the lock.
        id = inserted.first->second;
    }
    KELVO_FREE(kMemShader, copy);
}

const char* FastPropertyNameTable::GetName(int32_t id)
{
    m_Lock.ReadLock();
    const char* name = id >= 0 && size_t(id) < m_Names.size() ? m_Names[size_t(id)] : FastPropertyNameDetail::kNonInit;
    m_Lock.ReadUnlock();
    return name;
}

int32_t FastPropertyNameTable::FindByHash(uint32_t hash)
{
    int32_t id = -1;
    m_Lock.ReadLock();
    for (const auto& entry : m_IDs)
    {
        if (ComputePropertyNameHash(entry.first) == hash)
            id = entry.second;
    }
    m_Lock.ReadUnlock();
    return id;
}

void FastPropertyName::InitializeNameTable()
{
    BuiltinParamNames::Create();
    FastPropertyNameDetail::Table().Startup();
}

void FastPropertyName::CleanupNameTable()
{
    FastPropertyNameDetail::Table().Shutdown();
    BuiltinParamNames::Destroy();
}

void FastPropertyName::Init(const char* name)
{
    FastPropertyNameDetail::Table().Init(index, name);
}

const char* FastPropertyName::GetName(int32_t id)
{
    if (id == -1)
        return FastPropertyNameDetail::kNonInit;
    const uint32_t flag = uint32_t(id) & kBuiltinFlagMask;
    const int32_t builtin = int32_t(uint32_t(id) & ~kBuiltinFlagMask);
    if (flag == kBuiltinVectorFlag)
        return GetBuiltinVectorName(builtin);
    if (flag == kBuiltinMatrixFlag)
        return GetBuiltinMatrixName(builtin);
    if (flag == kBuiltinTextureFlag)
        return GetBuiltinTextureName(builtin);
    return FastPropertyNameDetail::Table().GetName(id);
}

int32_t ShaderPropertyID(const char* name)
{
    int32_t id = -1;
    FastPropertyNameDetail::Table().Init(id, name, false);
    return id;
}

uint32_t ComputePropertyNameHash(const char* name)
{
    return ComputeCRC32(name, std::strlen(name)) & 0x0FFFFFFFu;
}

int32_t FindPropertyIDByHash(uint32_t hash)
{
    return FastPropertyNameDetail::Table().FindByHash(hash);
}
