#include "Runtime/Shaders/FastPropertyName.h"

#include <cstring>
#include <map>
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threading/SpinLock.h"
#include "Runtime/Utilities/InitializeAndCleanup.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace FastPropertyNameDetail
{
const char* const kNonInit = "<noninit>";

struct NameLess
{
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};

struct NameTable
{
    std::map<const char*, int32_t, NameLess> ids;
    dynamic_array<const char*> names{kMemShader};
};

NameTable* s_Table = nullptr;
SpinLock s_TableLock;

int32_t FindOrAdd(const char* name)
{
    s_TableLock.ReadLock();
    if (s_Table == nullptr)
    {
        s_TableLock.ReadUnlock();
        return -1;
    }
    auto it = s_Table->ids.find(name);
    if (it != s_Table->ids.end())
    {
        const int32_t id = it->second;
        s_TableLock.ReadUnlock();
        return id;
    }
    s_TableLock.ReadUnlock();

    const size_t length = std::strlen(name) + 1;
    char* copy = static_cast<char*>(KELVO_MALLOC(kMemShader, length));
    std::memcpy(copy, name, length);
    SpinLock::AutoLock lock(s_TableLock);
    auto again = s_Table->ids.find(copy);
    if (again != s_Table->ids.end())
    {
        KELVO_FREE(kMemShader, copy);
        return again->second;
    }
    const int32_t id = static_cast<int32_t>(s_Table->names.size());
    s_Table->names.push_back(copy);
    s_Table->ids.emplace(copy, id);
    return id;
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
    &FastPropertyNameDetail::CleanupRecord, -1);

void FastPropertyName::InitializeNameTable()
{
    BuiltinParamNames::Create();
    SpinLock::AutoLock lock(FastPropertyNameDetail::s_TableLock);
    if (FastPropertyNameDetail::s_Table == nullptr)
        FastPropertyNameDetail::s_Table = KELVO_NEW(FastPropertyNameDetail::NameTable, kMemShader)();
}

void FastPropertyName::CleanupNameTable()
{
    using FastPropertyNameDetail::s_Table;
    if (s_Table != nullptr)
    {
        for (const char* name : s_Table->names)
            KELVO_FREE(kMemShader, const_cast<char*>(name));
        KELVO_DELETE(s_Table, kMemShader);
    }
    BuiltinParamNames::Destroy();
}

void FastPropertyName::Init(const char* name)
{
    int32_t builtin = -1;
    if (FindBuiltinVector(name, &builtin))
        index = int32_t(kBuiltinVectorFlag | uint32_t(builtin));
    else if (FindBuiltinMatrix(name, &builtin))
        index = int32_t(kBuiltinMatrixFlag | uint32_t(builtin));
    else if (FindBuiltinTexture(name, &builtin))
        index = int32_t(kBuiltinTextureFlag | uint32_t(builtin));
    else
        index = FastPropertyNameDetail::FindOrAdd(name != nullptr ? name : "");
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
    SpinLock& lock = FastPropertyNameDetail::s_TableLock;
    lock.ReadLock();
    const FastPropertyNameDetail::NameTable* table = FastPropertyNameDetail::s_Table;
    const char* name = table != nullptr && size_t(id) < table->names.size() ? table->names[size_t(id)]
                                                                           : FastPropertyNameDetail::kNonInit;
    lock.ReadUnlock();
    return name;
}
