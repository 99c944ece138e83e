#include "Runtime/Scripting/QuillCompilerService.h"

#include <cstring>
#define XXH_INLINE_ALL
#include <xxhash.h>
#include "Runtime/Memory/RuntimeStatic.h"
#include "Runtime/Scripting/InternalCallRegistration.h"
#include "Runtime/Threading/JobQueue.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

namespace QuillCompilerServiceFile
{
RuntimeStatic<QuillCompilerService> g_Service(kMemManager, "Managers", "QuillCompilerService");
}

QuillCompilerService* GetQuillCompilerService()
{
    return QuillCompilerServiceFile::g_Service.Get();
}

void RecreateQuillCompilerServiceForTests()
{
    QuillCompilerServiceFile::g_Service.Destroy();
    QuillCompilerServiceFile::g_Service.Create();
}

QuillCompilerService::QuillCompilerService(MemLabelId label)
    : m_Functions(label), m_DomainFunctions(label)
{
    GetGlobalCallbacks().beforeDomainUnload.Register(&QuillCompilerService::OnBeforeDomainUnload, this);
    Scripting::AddInternalCallRegistrationHook(&QuillCompilerService::OnInternalCallRegistered);
    RegisterFunction(kAbortFunctionName, reinterpret_cast<const void*>(&QuillAbort));
}

QuillCompilerService::~QuillCompilerService()
{
    GetGlobalCallbacks().beforeDomainUnload.Unregister(&QuillCompilerService::OnBeforeDomainUnload, this);
    Scripting::RemoveInternalCallRegistrationHook(&QuillCompilerService::OnInternalCallRegistered);
    FreeNames(m_Functions);
    FreeNames(m_DomainFunctions);
}

uint32_t QuillCompilerService::HashName(const char* name)
{
    return XXH32(name, std::strlen(name), kNameHashSeed);
}

bool QuillCompilerService::NameTraits::Equal(const char* a, const char* b)
{
    return std::strcmp(a, b) == 0;
}

void QuillCompilerService::RegisterFunction(const char* name, const void* function)
{
    Assign(m_Functions, name, function);
}

const void* QuillCompilerService::FindFunction(const char* name) const
{
    FunctionTable::Bucket* bucket = m_Functions.find(name);
    return bucket != nullptr ? bucket->value : nullptr;
}

void QuillCompilerService::RegisterDomainFunction(const char* name, const void* function)
{
    SpinLock::AutoLock lock(m_DomainLock);
    Assign(m_DomainFunctions, name, function);
}

size_t QuillCompilerService::GetDomainFunctionCount() const
{
    SpinLock::AutoLock lock(m_DomainLock);
    return m_DomainFunctions.size();
}

void QuillCompilerService::ClearDomainFunctions()
{
    SpinLock::AutoLock lock(m_DomainLock);
    FreeNames(m_DomainFunctions);
}

void QuillCompilerService::Assign(FunctionTable& table, const char* name, const void* function)
{
    if (FunctionTable::Bucket* existing = table.find(name))
    {
        existing->value = function;
        return;
    }
    // The table keeps its own copy of the name.
    const size_t length = std::strlen(name);
    char* copy = static_cast<char*>(KELVO_MALLOC(table.get_memory_label(), length + 1));
    std::memcpy(copy, name, length + 1);
    table.insert(copy, function);
}

void QuillCompilerService::FreeNames(FunctionTable& table)
{
    const MemLabelId label = table.get_memory_label();
    table.for_each([label](FunctionTable::Bucket& bucket) { KELVO_FREE(label, const_cast<char*>(bucket.key)); });
    table.clear_dealloc();
}

void QuillCompilerService::OnInternalCallRegistered(const char* name, const void* body)
{
    // Registrations during the service's own construction or destruction find it absent.
    if (QuillCompilerService* service = GetQuillCompilerService())
        service->RegisterFunction(name, body);
}

void QuillCompilerService::OnBeforeDomainUnload(const void* self)
{
    const_cast<QuillCompilerService*>(static_cast<const QuillCompilerService*>(self))->ClearDomainFunctions();
}
