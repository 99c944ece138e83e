#pragma once
// FastPropertyName: a shader property name as a 32-bit id. Names of the built-in
// parameter tables get their flag and index (vector kBuiltinVectorFlag | index, matrix
// kBuiltinMatrixFlag | index, texture kBuiltinTextureFlag | index); every other name gets
// the next run-time id (top bits 00), handed out in order of first use and kept until
// shutdown. -1 is "no name" and reads "<noninit>".
//
// FastPropertyNameTable is the map from names to ids and back. The process-wide one is
// created at start-up (order 0, after the built-in name tables), registers "" first (so it
// holds id 0), then resolves the names static objects asked for before it existed, in the
// order they asked. Any thread may resolve names: lookups take the table's spin lock
// shared, a first registration takes it exclusively. Ids are meaningless after shutdown.

#include <cstdint>
#include <map>
#include "Runtime/Shaders/BuiltinParamNames.h"
#include "Runtime/Threading/SpinLock.h"
#include "Runtime/Utilities/dynamic_array.h"

struct FastPropertyName
{
    int32_t index = -1;

    FastPropertyName() = default;
    explicit FastPropertyName(int32_t id) : index(id) {}
    explicit FastPropertyName(const char* name) { Init(name); }

    // Resolves the name in the process-wide table. Before start-up the request is queued
    // (the name must outlive start-up) and the id keeps its value until then.
    void Init(const char* name);
    // The name of this id (see the static form).
    const char* GetName() const { return GetName(index); }
    // The text of an id: the built-in's primary name for flagged ids, the table's name for
    // ordinary ones, "<noninit>" for -1 and for ids no name has.
    static const char* GetName(int32_t id);

    bool IsValid() const { return index != -1; }
    bool IsBuiltin() const { return index != -1 && (uint32_t(index) & kBuiltinFlagMask) != 0; }
    bool IsBuiltinVector() const { return index != -1 && (uint32_t(index) & kBuiltinFlagMask) == kBuiltinVectorFlag; }
    bool IsBuiltinMatrix() const { return index != -1 && (uint32_t(index) & kBuiltinFlagMask) == kBuiltinMatrixFlag; }
    bool IsBuiltinTexture() const { return index != -1 && (uint32_t(index) & kBuiltinFlagMask) == kBuiltinTextureFlag; }
    // The index within the built-in table (the id without its flag).
    int32_t BuiltinIndex() const { return int32_t(uint32_t(index) & ~kBuiltinFlagMask); }

    bool operator==(const FastPropertyName& other) const { return index == other.index; }
    bool operator!=(const FastPropertyName& other) const { return index != other.index; }
    bool operator<(const FastPropertyName& other) const { return index < other.index; }

    // The start-up and shutdown steps of the process-wide table and the built-in name tables.
    static void InitializeNameTable();
    static void CleanupNameTable();
};

// The id of a name (FastPropertyName::Init of a fresh id). Before start-up nothing could be
// written back to a returned value, so the answer is -1 and nothing is queued.
int32_t ShaderPropertyID(const char* name);

// The property-name hash: the low 28 bits of the name's CRC-32 (no terminator).
uint32_t ComputePropertyNameHash(const char* name);
// The id of the registered name with that hash (the last in strcmp order), -1 when none.
int32_t FindPropertyIDByHash(uint32_t hash);

class FastPropertyNameTable
{
public:
    static constexpr int32_t kDeferredCapacity = 500;

    FastPropertyNameTable() = default;
    ~FastPropertyNameTable() { Shutdown(); }
    FastPropertyNameTable(const FastPropertyNameTable&) = delete;
    FastPropertyNameTable& operator=(const FastPropertyNameTable&) = delete;

    // Creates the map, registers "" and resolves the queued requests in queue order.
    void Startup();
    // Frees every name and resets the counter; queued requests are dropped, and until the
    // next Startup every registration gives -1.
    void Shutdown();
    bool IsStarted() const { return m_Started; }

    // Sets `id` for the name. Every registration starts from -1, whatever `id` held. Before
    // Startup the request is queued when `queueEarly` is set (`id` must then live until
    // Startup) and `id` set to -1 otherwise; past kDeferredCapacity it is refused with an
    // error and `id` is set to -1.
    void Init(int32_t& id, const char* name, bool queueEarly = true);
    const char* GetName(int32_t id);
    int32_t FindByHash(uint32_t hash);
    // The next run-time id.
    int32_t GetNextID() const { return m_NextID; }
    int32_t GetDeferredCount() const { return m_DeferredCount; }

private:
    struct NameLess
    {
        bool operator()(const char* a, const char* b) const;
    };
    struct Deferred
    {
        int32_t* id;
        const char* name;
    };

    std::map<const char*, int32_t, NameLess> m_IDs;
    dynamic_array<const char*> m_Names{kMemDynamicArray};
    int32_t m_NextID = 0;
    bool m_Started = false;
    bool m_ShutDown = false;
    SpinLock m_Lock;
    Deferred m_Deferred[kDeferredCapacity] = {};
    int32_t m_DeferredCount = 0;
};
