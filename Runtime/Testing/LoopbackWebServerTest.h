#pragma once
// Test helper: a fixture whose tests share one loopback web server for their suite.

#include <gtest/gtest.h>
#include "Runtime/Testing/LoopbackWebServer.h"

namespace KelvoTesting
{
// A fixture whose tests share one server for their suite; each test starts with no records.
class LoopbackWebServerTest : public ::testing::Test
{
public:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

protected:
    void SetUp() override;
    static LoopbackWebServer& Server() { return *s_Server; }

private:
    static LoopbackWebServer* s_Server;
};
}
