#pragma once
// Helpers for the tests of the project-wide settings records: the fixtures written by
// tools/fixtures/make_settings_records.py, a text form of type trees in the generator's
// line format, binary forms and remapping visits to compare with them, and objects made
// through their class's factory and destroyed at the end.

#include <gtest/gtest.h>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/Testing/SourceTree.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "serialize/BinaryTransfer.h"
#include "serialize/RemapReferencesTransfer.h"
#include "serialize/TypeTree.h"

namespace SettingsTests
{
inline std::string FixturePath(const char* name)
{
    return KelvoTesting::SourceTreePath(std::string("Runtime/Misc/Tests/fixtures/") + name);
}

// The bytes of a fixture file (empty, and a test failure, when it cannot be read).
inline dynamic_array<uint8_t> ReadFixture(const char* name)
{
    std::ifstream in(FixturePath(name), std::ios::binary);
    EXPECT_TRUE(in.good()) << FixturePath(name);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    dynamic_array<uint8_t> out(kMemTempAlloc);
    out.resize(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i)
        out[i] = static_cast<uint8_t>(bytes[i]);
    return out;
}

inline std::string ReadFixtureText(const char* name)
{
    const dynamic_array<uint8_t> bytes = ReadFixture(name);
    return std::string(bytes.begin(), bytes.end());
}

// level, type, name, byte size, index, array flag, version, meta flags (hex), tab-separated.
inline std::string TreeLines(const TypeTree& tree)
{
    std::string out;
    for (size_t i = 0; i < tree.GetNodeCount(); ++i)
    {
        const TypeTreeIterator it(&tree, i);
        const TypeTreeNode& n = it.GetNode();
        char line[512];
        std::snprintf(line, sizeof(line), "%d\t%s\t%s\t%d\t%d\t%d\t%d\t0x%x\n", n.m_Level, it.Type(), it.Name(), n.m_ByteSize,
            n.m_Index, n.m_IsArray, n.m_Version, n.m_MetaFlag);
        out += line;
    }
    return out;
}

// Compares line by line so that a difference names its node.
inline void ExpectSameLines(const std::string& expected, const std::string& actual)
{
    size_t e = 0, a = 0;
    for (int line = 1; e < expected.size() || a < actual.size(); ++line)
    {
        const size_t eEnd = expected.find('\n', e);
        const size_t aEnd = actual.find('\n', a);
        const std::string el = expected.substr(e, eEnd == std::string::npos ? std::string::npos : eEnd - e);
        const std::string al = actual.substr(a, aEnd == std::string::npos ? std::string::npos : aEnd - a);
        ASSERT_EQ(el, al) << "line " << line;
        e = eEnd == std::string::npos ? expected.size() : eEnd + 1;
        a = aEnd == std::string::npos ? actual.size() : aEnd + 1;
    }
}

// The binary form of an object (a test failure when it cannot be written).
inline dynamic_array<uint8_t> WrittenBytes(Object& object, TransferFlags flags = kNoTransferFlags)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    EXPECT_TRUE(WriteObjectToBuffer(object, bytes, flags));
    return bytes;
}

inline void ExpectSameBytes(const dynamic_array<uint8_t>& expected, const dynamic_array<uint8_t>& actual)
{
    ASSERT_EQ(expected.size(), actual.size());
    EXPECT_EQ(0, std::memcmp(expected.data(), actual.data(), expected.size()));
}

// The instance ids reference remapping visits, in order (nothing is replaced).
inline std::vector<int32_t> RemapVisits(Object& object, TransferFlags flags = kNoTransferFlags)
{
    struct Recorder : GenerateIDFunctor
    {
        int32_t GenerateInstanceID(int32_t oldInstanceID, TransferMetaFlags) override
        {
            visits.push_back(oldInstanceID);
            return oldInstanceID;
        }
        std::vector<int32_t> visits;
    } recorder;
    RemapReferencesTransfer remap(flags, false);
    remap.SetGenerateIDFunctor(&recorder);
    object.TransferRemapReferences(remap);
    return recorder.visits;
}

// Objects made through the class factory, reset, and destroyed with the holder.
class ObjectHolder
{
public:
    ObjectHolder() { EXPECT_TRUE(InitializeRuntimeTypes()); }
    ~ObjectHolder()
    {
        for (Object* o : m_Objects)
            Object::DestroyAndFree(o);
    }

    template<class T>
    T* Make()
    {
        Object* object = Object::CreateFromType(&Object::GetTypeStatic(), &T::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault);
        T* typed = dynamic_kelvo_cast<T>(object);
        EXPECT_NE(nullptr, typed);
        if (typed != nullptr)
        {
            typed->ResetToDefaults();
            m_Objects.push_back(typed);
        }
        return typed;
    }

private:
    std::vector<Object*> m_Objects;
};
}
