#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include "Runtime/Scripting/InternalCallRegistration.h"
#include "Runtime/Scripting/QuillCompilerService.h"
#include "Runtime/Testing/SourceTree.h"
#include "Runtime/Threading/JobQueue.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

namespace QuillCompilerServiceTestsDetail
{
void First() {}
void Second() {}
void Third(int) {}

class QuillCompilerServiceTests : public ::testing::Test
{
protected:
    // Each test starts from a service made now, whatever earlier tests did to the hooks.
    void SetUp() override { RecreateQuillCompilerServiceForTests(); }
    void TearDown() override { RecreateQuillCompilerServiceForTests(); }
};

TEST_F(QuillCompilerServiceTests, ANewTableHoldsTheAbortAndThenEveryRegisteredInternalCall)
{
    QuillCompilerService* service = GetQuillCompilerService();
    ASSERT_NE(nullptr, service);
    EXPECT_EQ(1u, service->GetFunctionCount());
    EXPECT_EQ(reinterpret_cast<const void*>(&QuillAbort), service->FindFunction("quill_abort"));

    Scripting::RegisterInternalCall("KelvoTests.QuillTable::First", &First);
    Scripting::RegisterInternalCall("KelvoTests.QuillTable::Third", &Third);
    EXPECT_EQ(3u, service->GetFunctionCount());
    EXPECT_EQ(reinterpret_cast<const void*>(&First), service->FindFunction("KelvoTests.QuillTable::First"));
    EXPECT_EQ(reinterpret_cast<const void*>(&Third), service->FindFunction("KelvoTests.QuillTable::Third"));
    EXPECT_EQ(nullptr, service->FindFunction("KelvoTests.QuillTable::Missing"));
}

TEST_F(QuillCompilerServiceTests, ANameRegisteredTwiceKeepsTheLaterFunction)
{
    QuillCompilerService* service = GetQuillCompilerService();
    Scripting::RegisterInternalCall("KelvoTests.QuillTable::Twice", &First);
    Scripting::RegisterInternalCall("KelvoTests.QuillTable::Twice", &Second);
    EXPECT_EQ(2u, service->GetFunctionCount());
    EXPECT_EQ(reinterpret_cast<const void*>(&Second), service->FindFunction("KelvoTests.QuillTable::Twice"));

    // The table owns its copy of the name: the caller's buffer may change afterwards.
    std::string name = "KelvoTests.QuillTable::Owned";
    service->RegisterFunction(name.c_str(), reinterpret_cast<const void*>(&First));
    name[0] = 'X';
    EXPECT_EQ(reinterpret_cast<const void*>(&First), service->FindFunction("KelvoTests.QuillTable::Owned"));
}

TEST_F(QuillCompilerServiceTests, AfterDestructionRegistrationsReachNoTable)
{
    const size_t hooks = Scripting::GetInternalCallRegistrationHookCount();
    RecreateQuillCompilerServiceForTests();
    // The old service took its hook away; the new one added one: no hook piles up.
    EXPECT_EQ(hooks, Scripting::GetInternalCallRegistrationHookCount());
}

TEST_F(QuillCompilerServiceTests, NameHashesAreXxHash32WithTheTableSeed)
{
    std::ifstream file(KelvoTesting::SourceTreePath("Runtime/Scripting/Tests/fixtures/FunctionNameHashes.txt"));
    ASSERT_TRUE(file.good());
    std::string line;
    int names = 0;
    while (std::getline(file, line))
    {
        const std::string name = line.size() > 9 ? line.substr(9) : std::string();
        SCOPED_TRACE(name);
        EXPECT_EQ(uint32_t(std::strtoul(line.substr(0, 8).c_str(), nullptr, 16)), QuillCompilerService::HashName(name.c_str()));
        ++names;
    }
    EXPECT_EQ(8, names);
}

TEST_F(QuillCompilerServiceTests, TheDomainTableEmptiesBeforeTheScriptDomainUnloads)
{
    QuillCompilerService* service = GetQuillCompilerService();
    service->RegisterDomainFunction("KelvoTests.Domain::A", reinterpret_cast<const void*>(&First));
    service->RegisterDomainFunction("KelvoTests.Domain::B", reinterpret_cast<const void*>(&Second));
    service->RegisterDomainFunction("KelvoTests.Domain::A", reinterpret_cast<const void*>(&Second));
    EXPECT_EQ(2u, service->GetDomainFunctionCount());
    GetGlobalCallbacks().beforeDomainUnload.Invoke();
    EXPECT_EQ(0u, service->GetDomainFunctionCount());
    EXPECT_EQ(1u, service->GetFunctionCount()); // the function table stays
}
}
