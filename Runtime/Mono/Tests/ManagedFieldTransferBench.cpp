// Reading script fields through the command lists against their baselines, in one run:
//   10,000 objects of 16 scalar and vector fields  vs the same fields as a native struct
//                                                    through BinaryReadTransfer (aim: within 3x)
//   one float[100000] field                          vs memcpy of its bytes (aim: within 2x)

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>
#include "Platform/ScriptRuntime/Array.h"
#include "Platform/ScriptRuntime/ClassOf.h"
#include "Platform/ScriptRuntime/New.h"
#include "Platform/ScriptRuntime/Reflection.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mono/ScriptSerializationCommands.h"
#include "Runtime/Threading/CurrentThread.h"
#include "Runtime/Utilities/InitializeAndCleanup.h"
#include "serialize/BinaryTransfer.h"
#include "serialize/MemoryCacheStream.h"

namespace ManagedFieldTransferBench
{
using managed::Ref;

constexpr int kObjects = 10000;
constexpr int kFloats = 100000;

struct ScriptVector3
{
    KELVO_STRUCT(ScriptVector3)
    float x = 0, y = 0, z = 0;
};
struct ScriptVector4
{
    KELVO_STRUCT(ScriptVector4)
    float x = 0, y = 0, z = 0, w = 0;
};

class ScriptFields : public System::Object
{
    KELVO_CLASS(ScriptFields, System::Object)
public:
    int32_t a = 0, b = 0, c = 0, d = 0;
    float e = 0, f = 0, g = 0, h = 0;
    ScriptVector3 p, q, r, s;
    ScriptVector4 t, u, v, w;
};

class ScriptFloats : public System::Object
{
    KELVO_CLASS(ScriptFloats, System::Object)
public:
    Ref<managed::Array<float>> values;
};

// The baseline: the same fields as a native class transfers them.
struct NativeFields
{
    int32_t a = 0, b = 0, c = 0, d = 0;
    float e = 0, f = 0, g = 0, h = 0;
    Vector3f p, q, r, s;
    Vector4f t, u, v, w;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(a, "a");
        transfer.Transfer(b, "b");
        transfer.Transfer(c, "c");
        transfer.Transfer(d, "d");
        transfer.Transfer(e, "e");
        transfer.Transfer(f, "f");
        transfer.Transfer(g, "g");
        transfer.Transfer(h, "h");
        transfer.Transfer(p, "p");
        transfer.Transfer(q, "q");
        transfer.Transfer(r, "r");
        transfer.Transfer(s, "s");
        for (Vector4f* vector : {&t, &u, &v, &w})
        {
            transfer.Transfer(vector->x, "x");
            transfer.Transfer(vector->y, "y");
            transfer.Transfer(vector->z, "z");
            transfer.Transfer(vector->w, "w");
        }
    }
};
}

KELVO_REFLECT_AS_IN(ManagedFieldTransferBench::ScriptVector3, "Bench", "Vector3", "ManagedFieldBench.dll")
{
    KELVO_FIELD(x);
    KELVO_FIELD(y);
    KELVO_FIELD(z);
}
KELVO_REFLECT_AS_IN(ManagedFieldTransferBench::ScriptVector4, "Bench", "Vector4", "ManagedFieldBench.dll")
{
    KELVO_FIELD(x);
    KELVO_FIELD(y);
    KELVO_FIELD(z);
    KELVO_FIELD(w);
}
KELVO_REFLECT_AS_IN(ManagedFieldTransferBench::ScriptFields, "Bench", "ScriptFields", "ManagedFieldBench.dll")
{
    KELVO_FIELD(a);
    KELVO_FIELD(b);
    KELVO_FIELD(c);
    KELVO_FIELD(d);
    KELVO_FIELD(e);
    KELVO_FIELD(f);
    KELVO_FIELD(g);
    KELVO_FIELD(h);
    KELVO_FIELD(p);
    KELVO_FIELD(q);
    KELVO_FIELD(r);
    KELVO_FIELD(s);
    KELVO_FIELD(t);
    KELVO_FIELD(u);
    KELVO_FIELD(v);
    KELVO_FIELD(w);
}
KELVO_REFLECT_AS_IN(ManagedFieldTransferBench::ScriptFloats, "Bench", "ScriptFloats", "ManagedFieldBench.dll")
{
    KELVO_FIELD(values);
}

namespace ManagedFieldTransferBench
{
// The engine's memory and start-up list, and a binary read table over the bench's classes.
struct Setup
{
    Setup()
    {
        InitializeMainThreadID();
        AttachMainThreadMemory();
        ExecuteInitializations();
        ManagedBuiltInClasses classes;
        classes.classes[kManagedFieldInt32] = managed::ClassOf<int32_t>();
        classes.classes[kManagedFieldSingle] = managed::ClassOf<float>();
        classes.classes[kManagedFieldVector3] = ScriptVector3::StaticClass();
        classes.classes[kManagedFieldVector4] = ScriptVector4::StaticClass();
        FillBinaryReadConverters(table, classes);
        SetManagedFieldConverterTable(kTransferKindBinaryRead, &table);
    }
    ManagedFieldConverterTable table;
};

Setup& GetSetup()
{
    static Setup setup;
    return setup;
}

dynamic_array<uint8_t> WriteStream(void (*fill)(BinaryWriteTransfer& transfer))
{
    dynamic_array<uint8_t> buffer(kMemSerialization);
    MemoryCacheWriter sink(buffer);
    BinaryWriteTransfer transfer;
    transfer.SetupWrite(sink, kNoTransferFlags);
    fill(transfer);
    transfer.CompleteWriting();
    return buffer;
}

// Runs read over a reader of the whole buffer.
template<class Read>
void ReadStream(const dynamic_array<uint8_t>& buffer, const Read& read)
{
    MemoryCacheReader source(buffer);
    BinaryReadTransfer transfer;
    transfer.SetupRead(kNoTransferFlags, kMemSerialization);
    transfer.GetCachedReader().InitRead(source, 0, buffer.size());
    read(transfer);
    transfer.GetCachedReader().End();
}

const dynamic_array<uint8_t>& FieldStream()
{
    static dynamic_array<uint8_t> stream = WriteStream([](BinaryWriteTransfer& transfer) {
        for (int i = 0; i < kObjects; ++i)
        {
            NativeFields fields;
            fields.a = i;
            fields.e = static_cast<float>(i) * 0.5f;
            fields.p = Vector3f(1.0f, 2.0f, static_cast<float>(i));
            fields.Transfer(transfer);
        }
    });
    return stream;
}

const dynamic_array<uint8_t>& FloatStream()
{
    static dynamic_array<uint8_t> stream = WriteStream([](BinaryWriteTransfer& transfer) {
        int32_t count = kFloats;
        transfer.GetCachedWriter().Write(count);
        for (int i = 0; i < kFloats; ++i)
        {
            float value = static_cast<float>(i);
            transfer.GetCachedWriter().Write(value);
        }
    });
    return stream;
}

void RunList(const ManagedTransferCommandList& list, BinaryReadTransfer& transfer, System::Object* object, managed::Class* klass)
{
    ManagedFieldContext context = {1, object, klass, -1, nullptr, &transfer, nullptr};
    RunManagedTransferCommands(list, transfer, context);
}
}

using namespace ManagedFieldTransferBench;

static void BM_NativeStructFields(benchmark::State& state)
{
    GetSetup();
    const dynamic_array<uint8_t>& stream = FieldStream();
    std::vector<NativeFields> objects(kObjects);
    for (auto _ : state)
    {
        ReadStream(stream, [&](BinaryReadTransfer& transfer) {
            for (NativeFields& fields : objects)
                fields.Transfer(transfer);
        });
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_NativeStructFields)->Unit(benchmark::kMillisecond);

static void BM_ScriptFieldsThroughCommands(benchmark::State& state)
{
    GetSetup();
    const dynamic_array<uint8_t>& stream = FieldStream();
    ManagedTransferCommandList list;
    bool reported = false;
    BuildCommandList(ScriptFields::StaticClass(), kTransferKindBinaryRead, 0, list, reported);
    if (list.commands.size() != 16)
        state.SkipWithError("the script class did not give one command per field");
    std::vector<Ref<ScriptFields>> objects;
    for (int i = 0; i < kObjects; ++i)
        objects.push_back(managed::New<ScriptFields>());
    for (auto _ : state)
    {
        ReadStream(stream, [&](BinaryReadTransfer& transfer) {
            for (const Ref<ScriptFields>& object : objects)
                RunList(list, transfer, object.Get(), ScriptFields::StaticClass());
        });
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_ScriptFieldsThroughCommands)->Unit(benchmark::kMillisecond);

static void BM_MemcpyFloats(benchmark::State& state)
{
    const dynamic_array<uint8_t>& stream = FloatStream();
    std::vector<float> values(kFloats);
    for (auto _ : state)
    {
        std::memcpy(values.data(), stream.data() + sizeof(int32_t), kFloats * sizeof(float));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kFloats * static_cast<int64_t>(sizeof(float)));
}
BENCHMARK(BM_MemcpyFloats);

static void BM_ScriptFloatArrayField(benchmark::State& state)
{
    GetSetup();
    const dynamic_array<uint8_t>& stream = FloatStream();
    ManagedTransferCommandList list;
    bool reported = false;
    BuildCommandList(ScriptFloats::StaticClass(), kTransferKindBinaryRead, 0, list, reported);
    Ref<ScriptFloats> object = managed::New<ScriptFloats>();
    // The array of the stored length stays: a read is one block copy into it.
    object->values = managed::NewArray<float>(kFloats);
    for (auto _ : state)
    {
        ReadStream(stream, [&](BinaryReadTransfer& transfer) { RunList(list, transfer, object.Get(), ScriptFloats::StaticClass()); });
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kFloats * static_cast<int64_t>(sizeof(float)));
}
BENCHMARK(BM_ScriptFloatArrayField);
