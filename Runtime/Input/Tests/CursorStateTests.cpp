#include <gtest/gtest.h>

#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Input/CursorState.h"

namespace CursorStateTestsDetail
{
void ExpectCursor(const CursorSettings& expected, const CursorSettings& actual)
{
    EXPECT_EQ(expected.mode, actual.mode);
    EXPECT_EQ(expected.texture, actual.texture);
    EXPECT_EQ(expected.hotspotX, actual.hotspotX);
    EXPECT_EQ(expected.hotspotY, actual.hotspotY);
}

TEST(CursorStateTests, WithoutATextureTheRecordStaysAsItIs)
{
    CursorState* state = SetDefaultCursor(nullptr, 5.0f, 6.0f);
    ASSERT_NE(nullptr, state);
    const CursorState before = *state;
    EXPECT_EQ(state, SetDefaultCursor(nullptr, 7.0f, 8.0f));
    ExpectCursor(before.current, state->current);
    ExpectCursor(before.defaults, state->defaults);
    EXPECT_EQ(before.changed, state->changed);
}

TEST(CursorStateTests, ATextureBecomesTheCurrentAndDefaultCursor)
{
    ASSERT_TRUE(InitializeRuntimeTypes());
    // Any engine object serves as the texture.
    Object* texture = Object::CreateFromType(&Object::GetTypeStatic(), &GameObject::GetTypeStatic(), 0, kMemBaseObject,
        kCreationModeDefault);
    ASSERT_NE(nullptr, texture);
    CursorState* state = SetDefaultCursor(nullptr, 0.0f, 0.0f);
    ASSERT_NE(nullptr, state);
    state->current.mode = 2;
    state->changed = false;

    EXPECT_EQ(state, SetDefaultCursor(texture, 4.0f, 12.5f));
    const CursorSettings expected{kDefaultCursorMode, texture->GetInstanceID(), 4.0f, 12.5f};
    ExpectCursor(expected, state->current);
    ExpectCursor(expected, state->defaults);
    EXPECT_TRUE(state->changed);

    // A later call without a texture keeps it.
    state->changed = false;
    SetDefaultCursor(nullptr, 1.0f, 1.0f);
    ExpectCursor(expected, state->current);
    EXPECT_FALSE(state->changed);
    Object::DestroyAndFree(texture);
}
}
