// The EAGLContext stand-in over Mesa's surfaceless EGL.
#include <gtest/gtest.h>
#include <GLES3/gl3.h>
#include <thread>
#include "Platform/iOS/OpenGLES/EAGLContext.h"
#include "Runtime/Testing/GLTestHost.h"

TEST(EAGLContext, OnlyTheOpenGLES2And3APIsGiveContexts)
{
    KELVO_REQUIRE_GL();
    EXPECT_EQ(nullptr, EAGLContext::initWithAPI(kEAGLRenderingAPIOpenGLES1));
    std::unique_ptr<EAGLContext> es2 = EAGLContext::initWithAPI(kEAGLRenderingAPIOpenGLES2);
    ASSERT_NE(nullptr, es2);
    EXPECT_EQ(kEAGLRenderingAPIOpenGLES2, es2->API());
}

TEST(EAGLContext, ShareGroupsShareTexturesAndEachThreadHasItsCurrentContext)
{
    KELVO_REQUIRE_GL();
    std::unique_ptr<EAGLContext> a = EAGLContext::initWithAPI(kEAGLRenderingAPIOpenGLES3);
    ASSERT_NE(nullptr, a);
    std::unique_ptr<EAGLContext> b = EAGLContext::initWithAPI(kEAGLRenderingAPIOpenGLES3, a->sharegroup());
    std::unique_ptr<EAGLContext> other = EAGLContext::initWithAPI(kEAGLRenderingAPIOpenGLES3);
    ASSERT_NE(nullptr, b);
    ASSERT_NE(nullptr, other);
    EXPECT_EQ(a->sharegroup(), b->sharegroup());

    ASSERT_TRUE(EAGLContext::setCurrentContext(a.get()));
    EXPECT_EQ(a.get(), EAGLContext::currentContext());
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBindTexture(GL_TEXTURE_2D, 0);
    ASSERT_TRUE(EAGLContext::setCurrentContext(b.get()));
    EXPECT_TRUE(glIsTexture(texture));
    ASSERT_TRUE(EAGLContext::setCurrentContext(other.get()));
    EXPECT_FALSE(glIsTexture(texture));

    EAGLContext* seen = a.get();
    std::thread([&seen] { seen = EAGLContext::currentContext(); }).join();
    EXPECT_EQ(nullptr, seen);
    EXPECT_TRUE(EAGLContext::setCurrentContext(nullptr));
    EXPECT_EQ(nullptr, EAGLContext::currentContext());
}
