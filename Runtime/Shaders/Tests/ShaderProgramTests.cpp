#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/Tests/ShaderHashVectors.h"
#include "Runtime/Testing/JournalGfxDevice.h"

namespace ShaderProgramTestsDetail
{
constexpr int32_t kAnyProgramType = 30; // usable on every device

ShaderKeywordSet Keys(const std::vector<std::string>& names)
{
    ShaderKeywordSet set;
    for (const std::string& name : names)
        set.Enable(GetKeywordIndex(name.c_str()));
    return set;
}

std::vector<std::string> Numbered(const char* prefix, int count)
{
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back(std::string(prefix) + std::to_string(i));
    return names;
}

SubProgram* Variant(const ShaderKeywordSet& keywords, const char* code)
{
    const std::string text(code);
    return KELVO_NEW(SubProgram, kMemShader)("Test/Variants", kAnyProgramType,
        reinterpret_cast<const uint8_t*>(text.data()), text.size(), nullptr, keywords);
}

// A program owning the variants, released when the holder goes.
struct ProgramHolder
{
    explicit ProgramHolder(const std::vector<ShaderKeywordSet>& variants)
    {
        program = KELVO_NEW(ShaderProgram, kMemShader)(int32_t(variants.size()), 1);
        for (size_t i = 0; i < variants.size(); ++i)
            program->AddSubProgram(Variant(variants[i], ("v" + std::to_string(i)).c_str()));
    }
    ~ProgramHolder() { program->Release(); }
    // The index of the chosen variant, -1 for none.
    int Find(const ShaderKeywordSet& requested, int32_t& status)
    {
        SubProgram* chosen = program->FindSubProgram(requested, nullptr, status);
        for (int i = 0; i < program->GetSubProgramCount(); ++i)
            if (program->GetSubProgram(i) == chosen)
                return i;
        return -1;
    }
    ShaderProgram* program;
};
}

using namespace ShaderProgramTestsDetail;

TEST(ShaderProgramTests, BestMatchScoresMatchesAgainstSixteenTimesTheExtraKeywords)
{
    KelvoTesting::JournalGfxDevice device(kGfxRendererOpenGLES3x);
    SetGfxDevice(&device);
    const std::vector<std::string> fifteen = Numbered("SP_MATCH_", 15);
    std::vector<std::string> fifteenAndOne = fifteen;
    fifteenAndOne.push_back("SP_EXTRA");
    const struct
    {
        const char* what;
        std::vector<ShaderKeywordSet> variants;
        ShaderKeywordSet requested;
        int expected;
    } cases[] = {
        {"an exact match beats a superset listed first", {Keys({"SP_A", "SP_B"}), Keys({"SP_A"})}, Keys({"SP_A"}), 1},
        {"one extra keyword loses to fifteen fewer matches", {Keys(fifteenAndOne), Keys({})}, Keys(fifteen), 1},
        {"the empty request takes the fewest keywords", {Keys({"SP_A", "SP_B"}), Keys({"SP_B"}), Keys({"SP_A"})}, Keys({}), 1},
        {"ties keep the earlier variant", {Keys({"SP_A"}), Keys({"SP_B"})}, Keys({"SP_C"}), 0},
        {"one candidate wins however negative", {Keys({"SP_A", "SP_B", "SP_C"})}, Keys({}), 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ProgramHolder holder(c.variants);
        int32_t status = -1;
        EXPECT_EQ(c.expected, holder.Find(c.requested, status));
        EXPECT_EQ(kShaderProgramUsable, status);
    }
    SetGfxDevice(nullptr);
}

TEST(ShaderProgramTests, ARepeatedRequestComesFromTheCacheAndRemovingVariantsEmptiesIt)
{
    KelvoTesting::JournalGfxDevice device(kGfxRendererOpenGLES3x);
    SetGfxDevice(&device);
    ProgramHolder holder({Keys({"SP_A"}), Keys({"SP_B"})});
    int32_t status = -1;
    EXPECT_EQ(1, holder.Find(Keys({"SP_B"}), status));
    EXPECT_EQ(1, holder.Find(Keys({"SP_B"}), status));
    EXPECT_EQ(1u, holder.program->GetCachedVariantCount());
    EXPECT_EQ(32u, holder.program->GetCacheBucketCount());
    EXPECT_EQ(1u, device.LinesStartingWith("CreateGpuProgram").size());

    holder.program->RemoveVariants({Keys({"SP_A"})});
    EXPECT_EQ(0u, holder.program->GetCachedVariantCount());
    EXPECT_EQ(32u, holder.program->GetCacheBucketCount());
    ASSERT_EQ(1, holder.program->GetSubProgramCount());
    EXPECT_EQ(Keys({"SP_B"}), holder.program->GetKeywordSet(0)) << "the last variant moved into the freed index";
    EXPECT_EQ(0, holder.Find(Keys({"SP_A"}), status));
    SetGfxDevice(nullptr);
}

TEST(ShaderProgramTests, TheCacheGrowsPastHalfFull)
{
    KelvoTesting::JournalGfxDevice device(kGfxRendererOpenGLES3x);
    SetGfxDevice(&device);
    ProgramHolder holder({Keys({})});
    int32_t status = -1;
    const std::vector<std::string> names = Numbered("SP_GROW_", 16);
    for (const std::string& name : names)
        holder.Find(Keys({name}), status);
    EXPECT_EQ(16u, holder.program->GetCachedVariantCount());
    EXPECT_EQ(64u, holder.program->GetCacheBucketCount());
    SetGfxDevice(nullptr);
}

TEST(ShaderProgramTests, UnsupportedVariantsAreSkippedAndAllUnsupportedGivesStatusTwo)
{
    KelvoTesting::JournalGfxDevice device(kGfxRendererOpenGLES3x);
    SetGfxDevice(&device);
    device.programSupported = [](int32_t, const std::vector<uint8_t>& code) { return code != std::vector<uint8_t>{'v', '0'}; };
    ProgramHolder holder({Keys({"SP_A"}), Keys({})});
    int32_t status = -1;
    ShaderKeywordSet failed;
    SubProgram* chosen = holder.program->FindSubProgram(Keys({"SP_A"}), &failed, status);
    EXPECT_EQ(kShaderProgramNoVariant, status);
    EXPECT_EQ(holder.program->GetSubProgram(0), chosen) << "the failing variant is shown to the caller";
    EXPECT_EQ(Keys({"SP_A"}), failed);
    EXPECT_TRUE(holder.program->IsUnsupported(Keys({"SP_A"})));
    EXPECT_EQ(1, holder.Find(Keys({"SP_A"}), status)) << "the next best variant";
    EXPECT_EQ(kShaderProgramUsable, status);

    device.programSupported = [](int32_t, const std::vector<uint8_t>&) { return false; };
    ProgramHolder none({Keys({"SP_A"})});
    EXPECT_EQ(0, none.Find(Keys({"SP_A"}), status)) << "the failing variant itself is returned first";
    EXPECT_EQ(kShaderProgramNoVariant, status);
    EXPECT_EQ(nullptr, none.program->FindSubProgram(Keys({"SP_A"}), nullptr, status));
    EXPECT_EQ(kShaderProgramNoVariant, status);
    SetGfxDevice(nullptr);
}

TEST(ShaderProgramTests, OnTheNullDeviceEveryVariantIsUsable)
{
    KelvoTesting::JournalGfxDevice device(kGfxRendererNull);
    SetGfxDevice(&device);
    device.programSupported = [](int32_t, const std::vector<uint8_t>&) { return false; };
    ProgramHolder holder({Keys({"SP_A"})});
    int32_t status = -1;
    EXPECT_EQ(0, holder.Find(Keys({"SP_A"}), status));
    EXPECT_EQ(kShaderProgramUsable, status);
    SetGfxDevice(nullptr);
}

TEST(ShaderProgramTests, AddingAVariantWhoseProgramIsUnsupportedListsItsKeywordsOnly)
{
    KelvoTesting::JournalGfxDevice device(kGfxRendererOpenGLES3x);
    SetGfxDevice(&device);
    device.programSupported = [](int32_t, const std::vector<uint8_t>&) { return false; };
    ShaderProgram* program = KELVO_NEW(ShaderProgram, kMemShader)(1, 1);
    SubProgram* sub = Variant(Keys({"SP_A"}), "x");
    EXPECT_FALSE(sub->EnsureGpuProgram() && sub->IsGpuProgramSupported());
    program->AddSubProgram(sub);
    EXPECT_EQ(0, program->GetSubProgramCount());
    EXPECT_TRUE(program->IsUnsupported(Keys({"SP_A"})));
    EXPECT_FALSE(program->HasSubPrograms());
    program->AddUnsupported(Keys({"SP_A"}));
    EXPECT_EQ(1u, program->GetUnsupported().size()) << "listed once";
    program->Release();
    SetGfxDevice(nullptr);
}

TEST(ShaderProgramTests, HashesEqualAnIndependentXXH32WithTheShaderSeed)
{
    const std::vector<ShaderHashVector> vectors = ReadShaderHashVectors();
    ASSERT_EQ(4u, vectors.size());
    for (const ShaderHashVector& v : vectors)
    {
        SCOPED_TRACE(v.name);
        EXPECT_EQ(v.hash, ShaderHashBytes(v.bytes.data(), v.bytes.size()));
    }
}
