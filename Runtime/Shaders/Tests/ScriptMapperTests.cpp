#include <gtest/gtest.h>

#include <string>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/Tests/SettingsTestSupport.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/ShaderAssetFixture.h"
#include "serialize/RemapReferencesTransfer.h"
#include "serialize/Tests/TransferTestSupport.h"

namespace ScriptMapperTestsDetail
{
using SettingsTests::ObjectHolder;
using ShaderAssetFixture::Bytes;

// The mapper in slot 4 while it lives; the slot's earlier manager afterwards.
class MapperInSlot
{
public:
    explicit MapperInSlot(ObjectHolder& objects)
        : m_Previous(GetManagerFromContext(kManagerScriptMapper)), m_Mapper(objects.Make<ScriptMapper>())
    {
        StoreManagerInContext(kManagerScriptMapper, m_Mapper);
    }
    ~MapperInSlot() { StoreManagerInContext(kManagerScriptMapper, m_Previous); }
    ScriptMapper& operator*() const { return *m_Mapper; }
    ScriptMapper* operator->() const { return m_Mapper; }

private:
    Object* m_Previous;
    ScriptMapper* m_Mapper;
};

Shader* MakeShader(ObjectHolder& objects, const char* name, bool hidden = false)
{
    Shader* shader = objects.Make<Shader>();
    shader->GetOrCreateParsedForm().m_Name = name;
    if (hidden)
        shader->SetHideFlags(ScriptMapper::kHiddenShaderHeaderBits >> Object::kHideFlagsShift);
    return shader;
}

std::string Text(const dynamic_array<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

TEST(ScriptMapperTests, OldBuiltinNamesFindTheirCurrentShaders)
{
    ObjectHolder objects;
    MapperInSlot mapper(objects);
    Shader* diffuse = MakeShader(objects, "Legacy Shaders/Diffuse");
    Shader* specular = MakeShader(objects, "Legacy Shaders/Specular");
    mapper->AddShader(*diffuse);
    mapper->AddShader(*specular);
    const struct
    {
        const char* name;
        Shader* found;
    } cases[] = {
        {"Diffuse", diffuse},
        {"Legacy Shaders/Diffuse", diffuse},
        {" Glossy", specular}, // the leading blank is part of the old name
        {"Glossy", nullptr},
        {"diffuse", nullptr}, // exact bytes
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.found, mapper->FindShader(core::string(c.name))) << c.name;
    EXPECT_STREQ("Nature/Terrain/Diffuse",
        LookupOldShaderName(core::string("Hidden/TerrainEngine/Splatmap/Lightmap-FirstPass")));
    EXPECT_EQ(nullptr, LookupOldShaderName(core::string("Legacy Shaders/Diffuse")));
}

TEST(ScriptMapperTests, AHiddenShaderNeverReplacesAnEarlierOneOfItsName)
{
    ObjectHolder objects;
    MapperInSlot mapper(objects);
    Shader* hiddenFirst = MakeShader(objects, "Dup/A", true);
    Shader* visibleSecond = MakeShader(objects, "Dup/A");
    Shader* visibleFirst = MakeShader(objects, "Dup/B");
    Shader* hiddenSecond = MakeShader(objects, "Dup/B", true);
    Shader* onlyHidden = MakeShader(objects, "Dup/C", true);
    for (Shader* shader : {hiddenFirst, visibleSecond, visibleFirst, hiddenSecond, onlyHidden})
        mapper->AddShader(*shader);
    // A registered reference that no longer resolves is passed over.
    mapper->AddShader(PPtr<Shader>(987654), core::string("Dup/B"));
    EXPECT_EQ(visibleSecond, mapper->FindShader(core::string("Dup/A")));
    EXPECT_EQ(visibleFirst, mapper->FindShader(core::string("Dup/B")));
    EXPECT_EQ(onlyHidden, mapper->FindShader(core::string("Dup/C")));
}

TEST(ScriptMapperTests, DependenciesAreRecordedOnceAndFoundFromTheirList)
{
    ObjectHolder objects;
    MapperInSlot mapper(objects);
    Shader* diffuse = MakeShader(objects, "Legacy Shaders/Diffuse");
    Shader* other = MakeShader(objects, "Other");
    mapper->AddShader(*diffuse);
    dynamic_array<int32_t> list(kMemTempAlloc);
    EXPECT_EQ(diffuse, FindShaderDependency(core::string("Diffuse"), list, false));
    EXPECT_EQ(diffuse, FindShaderDependency(core::string("Legacy Shaders/Diffuse"), list, false));
    ASSERT_EQ(1u, list.size());
    EXPECT_EQ(diffuse->GetInstanceID(), list[0]);
    EXPECT_EQ(nullptr, FindShaderDependency(core::string("Missing"), list, false));
    EXPECT_EQ(1u, list.size());

    // From the list: its shaders only, by name or by the old name's current name.
    list.push_back(other->GetInstanceID());
    EXPECT_EQ(diffuse, FindShaderDependency(core::string("Diffuse"), list, true));
    EXPECT_EQ(other, FindShaderDependency(core::string("Other"), list, true));
    list.clear();
    EXPECT_EQ(nullptr, FindShaderDependency(core::string("Other"), list, true));
    EXPECT_TRUE(list.empty());
}

TEST(ScriptMapperTests, StoredFormsEqualTheGeneratorsAndRebuildTheNameIndex)
{
    ObjectHolder objects;
    ScriptMapper* mapper = objects.Make<ScriptMapper>();
    mapper->AddShader(PPtr<Shader>(2002), core::string("Hidden/Thing"));
    mapper->AddShader(PPtr<Shader>(2001), core::string("Legacy Shaders/Diffuse"));
    dynamic_array<uint8_t> written(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToBuffer(*mapper, written, kNoTransferFlags));
    EXPECT_EQ(Text(Bytes("mapper")), Text(written)) << "ordered by reference";
    ASSERT_TRUE(WriteObjectToBuffer(*mapper, written, kSkipScriptMapperShaderList));
    EXPECT_EQ(Text(Bytes("mapper.flagged")), Text(written));
    mapper->SetPreloadShaders(true);
    ASSERT_TRUE(WriteObjectToBuffer(*mapper, written, kSkipScriptMapperShaderList));
    EXPECT_EQ(Bytes("mapper").size(), written.size()) << "a preloading mapper keeps its list";

    ScriptMapper* binary = objects.Make<ScriptMapper>();
    ASSERT_TRUE(ReadObjectFromBuffer(*binary, Bytes("mapper"), kNoTransferFlags));
    ScriptMapper* checked = objects.Make<ScriptMapper>();
    TypeTree tree;
    GenerateTypeTree(*checked, tree, kNoTransferFlags);
    EXPECT_STREQ("PPtr<Shader>", tree.Root().FindByPath("m_Shaders.m_ObjectToName.Array.data.first").Type());
    ASSERT_TRUE(SafeReadObjectFromBuffer(*checked, tree, Bytes("mapper")));
    for (ScriptMapper* read : {binary, checked})
    {
        const NameToObjectMap& shaders = read->GetShaders();
        ASSERT_EQ(2u, shaders.GetObjectToName().size());
        EXPECT_STREQ("Legacy Shaders/Diffuse", shaders.GetObjectToName().at(PPtr<Shader>(2001)).c_str());
        ASSERT_EQ(2u, shaders.GetNameToObject().size());
        EXPECT_EQ(2002, shaders.GetNameToObject().begin()->second.GetInstanceID()) << "\"Hidden\" sorts first";
    }

    // Under the flag a mapper that does not preload reads only its flag, keeping its list.
    ASSERT_TRUE(ReadObjectFromBuffer(*binary, Bytes("mapper.flagged"), kSkipScriptMapperShaderList));
    EXPECT_EQ(2u, binary->GetShaders().GetObjectToName().size());
}

TEST(ScriptMapperTests, ReadingKeepsEveryShaderOfANameAndTheFirstNameOfAReference)
{
    // Stored: (7, "Same"), (7, "Later"), (8, "Same").
    dynamic_array<uint8_t> stored(kMemTempAlloc);
    auto word = [&stored](int32_t value) {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
        stored.insert(stored.end(), bytes, bytes + 4);
    };
    auto entry = [&](int32_t id, const char* name) {
        word(id);
        word(0);
        word(0);
        const std::string text(name);
        word(int32_t(text.size()));
        for (char c : text)
            stored.push_back(uint8_t(c));
        while (stored.size() % 4 != 0)
            stored.push_back(0);
    };
    word(3);
    entry(7, "Same");
    entry(7, "Later");
    entry(8, "Same");
    word(0);

    ObjectHolder objects;
    ScriptMapper* mapper = objects.Make<ScriptMapper>();
    ASSERT_TRUE(ReadObjectFromBuffer(*mapper, stored, kNoTransferFlags));
    EXPECT_STREQ("Same", mapper->GetShaders().GetObjectToName().at(PPtr<Shader>(7)).c_str());
    EXPECT_EQ(2u, mapper->GetShaders().GetNameToObject().count(core::string("Same")));
    EXPECT_EQ(0u, mapper->GetShaders().GetNameToObject().count(core::string("Later")));
}

// Maps 2001 to 5000 and 2002 to 4000, recording every id it is asked about.
struct SwappingFunctor : GenerateIDFunctor
{
    int32_t GenerateInstanceID(int32_t oldInstanceID, TransferMetaFlags) override
    {
        visits.push_back(oldInstanceID);
        return oldInstanceID == 2001 ? 5000 : oldInstanceID == 2002 ? 4000 : oldInstanceID;
    }
    std::vector<int32_t> visits;
};

TEST(ScriptMapperTests, RemappedReferencesAreKeyedAnew)
{
    ObjectHolder objects;
    ScriptMapper* mapper = objects.Make<ScriptMapper>();
    mapper->AddShader(PPtr<Shader>(2001), core::string("A"));
    mapper->AddShader(PPtr<Shader>(2002), core::string("B"));

    SwappingFunctor skipped;
    RemapReferencesTransfer flagged(kSkipScriptMapperShaderList, true);
    flagged.SetGenerateIDFunctor(&skipped);
    mapper->TransferRemapReferences(flagged);
    EXPECT_TRUE(skipped.visits.empty()) << "the list is left out under the flag";

    SwappingFunctor functor;
    RemapReferencesTransfer transfer(kNoTransferFlags, true);
    transfer.SetGenerateIDFunctor(&functor);
    mapper->TransferRemapReferences(transfer);
    EXPECT_EQ(std::vector<int32_t>({2001, 2002}), functor.visits);
    const NameToObjectMap& shaders = mapper->GetShaders();
    ASSERT_EQ(2u, shaders.GetObjectToName().size());
    EXPECT_EQ(4000, shaders.GetObjectToName().begin()->first.GetInstanceID());
    EXPECT_STREQ("B", shaders.GetObjectToName().begin()->second.c_str());
    EXPECT_EQ(5000, shaders.GetNameToObject().find(core::string("A"))->second.GetInstanceID());
}
}
