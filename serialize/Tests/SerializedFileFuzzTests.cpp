#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "Runtime/File/Tests/FileTestSupport.h"
#include "serialize/Tests/FuzzTestSupport.h"
#include "serialize/Tests/PersistentManagerDouble.h"
#include "serialize/Tests/SerializedFileTestSupport.h"

// Random mutations of the serialized-file fixtures under the address sanitizer: every
// damaged file must be refused cleanly or open into tables whose every index is valid, and
// reading its objects must stay inside the file. The run is bounded and seeded; set
// KELVO_SERIALIZED_FILE_FUZZ_SECONDS to run longer (the counts are printed).

namespace SerializedFileFuzzTestsDetail
{
using FuzzTestSupport::Mutator;
using FuzzTestSupport::QuietLog;
using namespace SerializedFileTestSupport;

const char* const kSeeds[] = {"v5_little", "v5_big", "v8_little", "v8_big", "v9_little", "v9_big", "v14_little", "v14_big",
    "v16_little", "v16_big", "v17_little", "v17_big", "v17_no_trees_same", "v17_default_resources", "v16_script_split",
    "v17_changed_layout", "v14_wide_path"};

struct FuzzCounts
{
    size_t iterations = 0;
    size_t opened = 0;
    size_t objectsRead = 0;
};

// Everything a user of an opened file touches.
void CheckTables(SerializedFile& file)
{
    const dynamic_array<SerializedType>& types = file.GetTypes();
    int64_t previous = INT64_MIN;
    for (const SerializedObjectInfo& o : file.GetObjects())
    {
        ASSERT_LT(o.typeIndex, types.size());
        ASSERT_GT(o.pathID, previous);
        previous = o.pathID;
        ASSERT_LE(static_cast<uint64_t>(o.byteStart) + o.byteSize, file.GetReadEnd());
        ASSERT_EQ(&o, file.FindObject(o.pathID));
    }
    for (const SerializedType& t : types)
    {
        ASSERT_GE(t.m_ScriptTypeIndex, -1);
        ASSERT_LT(t.m_ScriptTypeIndex, static_cast<int32_t>(file.GetScriptTypes().size()));
        if (t.m_OldType != nullptr)
        {
            for (size_t i = 0; i < t.m_OldType->GetNodeCount(); ++i)
                ASSERT_NE(nullptr, TypeTreeIterator(t.m_OldType, i).Name());
        }
    }
    for (size_t i = 0; i < file.GetExternals().size(); ++i)
        ASSERT_NE(nullptr, file.GetExternals()[i].path.c_str());
}

void RunFuzz(uint32_t seed, size_t iterations, double seconds, FuzzCounts& counts)
{
    std::vector<std::vector<uint8_t>> seeds;
    for (const char* name : kSeeds)
    {
        std::string bytes;
        ASSERT_TRUE(FileTestSupport::ReadRawFile(FixturePath(std::string(name) + ".kelvoserialized"), bytes)) << name;
        seeds.emplace_back(bytes.begin(), bytes.end());
    }
    FileTestSupport::TempDirectory folder;
    ASSERT_TRUE(folder.IsValid());
    const std::string path = folder / "fuzzed";
    PersistentManagerDouble manager;
    Mutator m(seed);
    const auto start = std::chrono::steady_clock::now();
    for (size_t i = 0;; ++i)
    {
        if (seconds > 0)
        {
            if ((i & 63) == 0 && std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > seconds)
                break;
        }
        else if (i >= iterations)
            break;
        ++counts.iterations;
        std::vector<uint8_t> bytes = seeds[m.Below(static_cast<uint32_t>(seeds.size()))];
        m.Mutate(bytes);
        ASSERT_TRUE(FileTestSupport::WriteRawFile(path, std::string(bytes.begin(), bytes.end())));
        SerializedFile* file = CreateSerializedFile();
        const uint32_t options = m.Below(8) == 0 ? kSerializedFileBuiltinResources : 0;
        if (file->OpenForReading(core::string(path.c_str()), nullptr, options, 0, -1) == kSerializedFileOpened)
        {
            ++counts.opened;
            CheckTables(*file);
            // Whatever the stored types say, the reads stay inside the file.
            for (const SerializedObjectInfo& o : file->GetObjects())
            {
                SerializedFileTestsObject* object = static_cast<SerializedFileTestsObject*>(Object::CreateFromType(
                    &Object::GetTypeStatic(), &SerializedFileTestsObject::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault));
                file->ReadObjectData(o.pathID, 0, true, nullptr, nullptr, *object);
                ++counts.objectsRead;
                Object::DestroyAndFree(object);
            }
        }
        file->Release();
        if (::testing::Test::HasFatalFailure())
        {
            std::string keep = folder.Path() + "/../kelvo-serialized-fuzz-failure";
            FileTestSupport::WriteRawFile(keep, std::string(bytes.begin(), bytes.end()));
            ADD_FAILURE() << "failing input kept at " << keep;
            return;
        }
    }
}
}

using namespace SerializedFileFuzzTestsDetail;

TEST(SerializedFileFuzz, RandomMutationsNeverOverrun)
{
    ASSERT_TRUE(InitializeRuntimeTypes());
    FileTestSupport::FileSystemScope fileSystem;
    const char* longRun = std::getenv("KELVO_SERIALIZED_FILE_FUZZ_SECONDS");
    const double seconds = longRun != nullptr ? std::atof(longRun) : 0.0;
    FuzzCounts counts;
    {
        QuietLog quiet;
        RunFuzz(20261217u, 2000, seconds, counts);
        EXPECT_GT(quiet.messages, 0u);
    }
    if (seconds > 0)
        std::printf("serialized file fuzz: %zu inputs, %zu opened, %zu objects read\n", counts.iterations, counts.opened, counts.objectsRead);
    // The mutations reach both outcomes.
    EXPECT_GT(counts.opened, 0u);
    EXPECT_LT(counts.opened, counts.iterations);
    EXPECT_GT(counts.objectsRead, 0u);
}
