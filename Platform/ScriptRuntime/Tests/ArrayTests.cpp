#include <gtest/gtest.h>
#include "Platform/ScriptRuntime/Tests/TestAssembly.h"

using namespace RuntimeTests;
using managed::Ref;

TEST(ManagedArray, ValueArraysAreBoundsChecked)
{
    Ref<Array<int32_t>> numbers = managed::NewArray<int32_t>(3);
    EXPECT_EQ(numbers->Length(), 3);
    EXPECT_EQ(numbers[0], 0); // zero-filled
    numbers[2] = 9;
    EXPECT_EQ((*numbers)[2], 9);
    EXPECT_THROW(numbers[3] = 1, managed::Thrown<System::IndexOutOfRangeException>);
    EXPECT_THROW((void)numbers[-1], managed::Thrown<System::IndexOutOfRangeException>);
    int32_t sum = 0;
    for (int32_t value : *numbers)
        sum += value;
    EXPECT_EQ(sum, 9);
    EXPECT_THROW(managed::NewArray<int32_t>(-1), managed::Thrown<System::OverflowException>);
    EXPECT_EQ(managed::NewArray<int32_t>(0)->Length(), 0);
    EXPECT_EQ(numbers->AsArray()->GetClass(), managed::ClassOf<int32_t>()->GetArrayClass());
}

TEST(ManagedArray, ReferenceArraysAreCovariantAndChecked)
{
    Ref<Array<Ref<Player>>> players = managed::NewArray<Ref<Player>>(2);
    Ref<Player> player = New<Player>();
    players[0] = player;
    EXPECT_EQ(players[0].Get().Get(), player.Get());
    EXPECT_TRUE(players[1] == nullptr);

    // Covariance: an array of players is an array of objects...
    Ref<Array<Ref<System::Object>>> objects = players;
    EXPECT_EQ(objects.GetObject(), players.GetObject());
    // ...that still refuses to store anything but players.
    EXPECT_THROW(objects[1] = Ref<System::Object>(New<Team>()), managed::Thrown<System::ArrayTypeMismatchException>);
    objects[1] = Ref<System::Object>(New<Player>());
    objects[1] = nullptr;
    EXPECT_TRUE(managed::Is<Array<Ref<Player>>>(objects));
    EXPECT_TRUE(managed::Is<Array<Ref<System::Object>>>(players));
    EXPECT_FALSE(managed::Is<Array<Ref<Team>>>(objects));
    EXPECT_FALSE(managed::Is<Array<int32_t>>(objects));
    Ref<Array<Ref<Player>>> back = managed::Cast<Array<Ref<Player>>>(Ref<System::Object>(objects));
    EXPECT_EQ(back.GetObject(), players.GetObject());

    // Untyped access as the engine sees it: elements from +32.
    System::Array* raw = players->AsArray();
    EXPECT_EQ(raw->GetElementClass(), Player::StaticClass());
    EXPECT_EQ(raw->GetElementSize(), 8);
    EXPECT_EQ(*static_cast<System::Object**>(raw->GetElementAddress(0)), player.GetObject());
    EXPECT_THROW(raw->SetReference(1, New<Team>()), managed::Thrown<System::ArrayTypeMismatchException>);
    EXPECT_THROW(raw->SetReference(2, player), managed::Thrown<System::IndexOutOfRangeException>);
}

TEST(ManagedArray, ElementsAreReleasedWithTheArray)
{
    int32_t before = Player::s_Alive;
    {
        Ref<Array<Ref<Player>>> players = managed::NewArray<Ref<Player>>({New<Player>(), New<Player>(), Ref<Player>()});
        EXPECT_EQ(Player::s_Alive, before + 2);
        Ref<Array<Tagged>> tags = managed::NewArray<Tagged>(2);
        tags[1].label = managed::Str("kept by a struct element");
        Ref<System::String> label = tags[1].label;
        EXPECT_EQ(label->GetReferenceCount(), 2); // the element and `label` (-> adds none)
    }
    EXPECT_EQ(Player::s_Alive, before);
}

TEST(ManagedArray, CreateInstanceByClass)
{
    Ref<System::Array> array = System::Array::CreateInstance(Team::StaticClass(), 4);
    EXPECT_EQ(array->get_Length(), 4);
    EXPECT_TRUE(array->HoldsReferences());
    EXPECT_TRUE(managed::Is<Array<Ref<Team>>>(array));
    EXPECT_THROW(System::Array::CreateInstance(nullptr, 1), managed::Thrown<System::ArgumentNullException>);
    EXPECT_THROW(System::Array::CreateInstance(managed::GetVoidClass(), 1), managed::Thrown<System::NotSupportedException>);
    Ref<System::Array> points = System::Array::CreateInstance(Point::StaticClass(), 3);
    EXPECT_EQ(points->GetElementSize(), 8);
    EXPECT_FALSE(points->HoldsReferences());
}
