#pragma once
// Shared by the serialized-file tests: the classes whose objects the fixture files hold
// (tools/fixtures/make_serialized_files.py writes them byte by byte), the fixture folder,
// and a helper that opens a file and releases it.

#include <gtest/gtest.h>
#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Testing/SourceTree.h"
#include "serialize/SerializedFile.h"

namespace SerializedFileTestSupport
{
// Class ids of the fixtures (16 bits: files before version 16 store class ids in 16 bits).
constexpr int32_t kFixtureObjectClassID = 31401;
// Replaces kFormerFixtureClassID.
constexpr int32_t kRenamedFixtureClassID = 31403;
constexpr int32_t kFormerFixtureClassID = 31402;
// No class registers this one.
constexpr int32_t kUnregisteredClassID = 31499;

inline std::string FixtureFolder()
{
    return KelvoTesting::SourceTreePath("serialize/Tests/fixtures/serialized");
}

inline std::string FixturePath(const std::string& name)
{
    return FixtureFolder() + "/" + name;
}
}

// The object the fixtures store: {m_Number, m_Text, m_Scale, m_Values, m_Other}.
class SerializedFileTestsObject : public EditorExtension
{
    KELVO_DECLARE_OBJECT(SerializedFileTestsObject, EditorExtension)
public:
    SerializedFileTestsObject(MemLabelId label, CreationMode mode) : EditorExtension(label, mode) {}
    void ResetToDefaults() override
    {
        ++resets;
        number = -1;
    }
    int32_t number = 0;
    core::string text;
    float scale = 0;
    dynamic_array<int32_t> values;
    PPtr<Object> other;
    int resets = 0;
};

// The current class of an id that files may still store under its former id.
class SerializedFileTestsRenamed : public EditorExtension
{
    KELVO_DECLARE_OBJECT(SerializedFileTestsRenamed, EditorExtension)
public:
    SerializedFileTestsRenamed(MemLabelId label, CreationMode mode) : EditorExtension(label, mode) {}
    static const TypeAttribute* GetClassAttributes(uint64_t& count)
    {
        static const int32_t formerIDs[] = {1, SerializedFileTestSupport::kFormerFixtureClassID};
        static const TypeAttribute attributes[] = {{&GetFormerClassIDsAttributeIdentity(), formerIDs}};
        count = 1;
        return attributes;
    }
    int32_t value = 0;
};
