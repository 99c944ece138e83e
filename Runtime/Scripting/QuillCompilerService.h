#pragma once
// The native function table of compiled job code: job code compiled ahead of time reaches
// engine functions by name through it. Every internal call registered after the service
// exists is copied in, plus "quill_abort" (QuillAbort: leaves the running job with an
// exception). Nothing in the engine looks functions up here; the table is kept for job
// code the engine may load.
//
// Names hash with xxHash32 (seed 0x8F37154B) into open-addressing tables whose entries own
// a copy of the name under the service's label. The function table is filled on the main
// thread; the domain table has a spin lock of its own and is emptied before the script
// domain unloads. One process-wide instance lives from the start-up run to its clean-up.

#include <cstddef>
#include <cstdint>
#include "Runtime/BaseClasses/OpenAddressingTable.h"
#include "Runtime/Threading/SpinLock.h"

class QuillCompilerService
{
public:
    static constexpr uint32_t kNameHashSeed = 0x8F37154Bu;
    static constexpr const char* kAbortFunctionName = "quill_abort";

    // Empty tables; hears every later internal-call registration, then holds "quill_abort".
    explicit QuillCompilerService(MemLabelId label);
    ~QuillCompilerService();
    QuillCompilerService(const QuillCompilerService&) = delete;
    QuillCompilerService& operator=(const QuillCompilerService&) = delete;

    // xxHash32 of the name's bytes with kNameHashSeed.
    static uint32_t HashName(const char* name);

    // ---- the function table (main thread)
    // The name's entry becomes function: a new entry, or the earlier pointer replaced.
    void RegisterFunction(const char* name, const void* function);
    // The function registered under name, or null.
    const void* FindFunction(const char* name) const;
    size_t GetFunctionCount() const { return m_Functions.size(); }

    // ---- the domain table (any thread; emptied before the script domain unloads)
    void RegisterDomainFunction(const char* name, const void* function);
    size_t GetDomainFunctionCount() const;
    void ClearDomainFunctions();

private:
    struct NameTraits
    {
        static uint32_t Hash(const char* name) { return HashName(name); }
        static bool Equal(const char* a, const char* b);
        static constexpr int kStartShift = 3;
    };
    typedef OpenAddressingTable<const char*, const void*, NameTraits> FunctionTable;

    static void Assign(FunctionTable& table, const char* name, const void* function);
    static void FreeNames(FunctionTable& table);
    static void OnInternalCallRegistered(const char* name, const void* body);
    static void OnBeforeDomainUnload(const void* self);

    FunctionTable m_Functions;
    FunctionTable m_DomainFunctions; // guarded by m_DomainLock
    mutable SpinLock m_DomainLock;
};

// The process-wide service; null outside the start-up window.
QuillCompilerService* GetQuillCompilerService();

// Tests: destroys the process-wide service and creates it again, as the clean-up and the
// next start-up run would.
void RecreateQuillCompilerServiceForTests();
