#include "Runtime/Testing/LoopbackWebServerTest.h"

namespace KelvoTesting
{
LoopbackWebServer* LoopbackWebServerTest::s_Server = nullptr;

void LoopbackWebServerTest::SetUpTestSuite()
{
    s_Server = new LoopbackWebServer();
}

void LoopbackWebServerTest::TearDownTestSuite()
{
    delete s_Server;
    s_Server = nullptr;
}

void LoopbackWebServerTest::SetUp()
{
    ASSERT_TRUE(s_Server->Ready()) << s_Server->Error();
    s_Server->Reset();
}
}
