#include <gtest/gtest.h>

#include <cstring>
#include "Runtime/Misc/Tests/SettingsTestSupport.h"
#include "Runtime/Shaders/CGProgram.h"
#include "serialize/BinaryTransfer.h"
#include "serialize/TypeTreeTransfer.h"

namespace CGProgramTestsDetail
{
TEST(CGProgramTests, StoredFormIsTheTextAssetsAndTheRunTimeTextsStayOut)
{
    SettingsTests::ObjectHolder objects;
    CGProgram* program = objects.Make<CGProgram>();
    TextAsset* text = objects.Make<TextAsset>();
    EXPECT_TRUE(program->GetProgramText().empty());
    EXPECT_TRUE(program->GetFirstText().empty());
    EXPECT_STREQ("CGProgram", program->GetTypeDescriptor().className);

    TypeTree programTree, textTree;
    GenerateTypeTree(*program, programTree, kNoTransferFlags);
    GenerateTypeTree(*text, textTree, kNoTransferFlags);
    const std::string programLines = SettingsTests::TreeLines(programTree);
    const std::string textLines = SettingsTests::TreeLines(textTree);
    // Only the root's type name differs.
    EXPECT_EQ(textLines.substr(textLines.find('\n')), programLines.substr(programLines.find('\n')));

    program->SetName("Blur");
    program->SetScript("CGPROGRAM body ENDCG");
    program->SetProgramTexts("first", "second text");
    EXPECT_STREQ("second text", program->GetProgramText().c_str());
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToBuffer(*program, bytes, kNoTransferFlags));
    text->SetName("Blur");
    text->SetScript("CGPROGRAM body ENDCG");
    dynamic_array<uint8_t> textBytes(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToBuffer(*text, textBytes, kNoTransferFlags));
    ASSERT_EQ(textBytes.size(), bytes.size());
    EXPECT_EQ(0, std::memcmp(textBytes.data(), bytes.data(), bytes.size()));

    CGProgram* loaded = objects.Make<CGProgram>();
    ASSERT_TRUE(ReadObjectFromBuffer(*loaded, bytes, kNoTransferFlags));
    EXPECT_STREQ("CGPROGRAM body ENDCG", loaded->GetScript().c_str());
    EXPECT_TRUE(loaded->GetProgramText().empty());
}
}
