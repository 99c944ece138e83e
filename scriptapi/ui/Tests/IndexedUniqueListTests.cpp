// The UI package's indexed list: the element-to-position map follows every change, removal
// swaps the last element in, and the refused members raise.

#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "scriptapi/ui/IndexedUniqueList.h"

namespace IndexedUniqueListTestsDetail
{
using KelvoEngine::UI::IndexedUniqueList;
using managed::Ref;
typedef Ref<System::String> Text;
typedef IndexedUniqueList<Text> TextList;

// The elements in list order, and a check that every element maps to its position.
std::vector<std::string> Elements(const Ref<TextList>& list)
{
    std::vector<std::string> elements;
    for (int32_t i = 0; i < list->get_Count(); ++i)
    {
        elements.push_back(managed::ToUtf8(list->get_Item(i)));
        EXPECT_EQ(i, list->IndexOf(list->get_Item(i))) << elements.back();
    }
    EXPECT_EQ(list->get_Count(), list->m_Dictionary->get_Count());
    return elements;
}

Ref<TextList> Make(std::vector<Text> items)
{
    Ref<TextList> list = managed::New<TextList>();
    for (const Text& item : items)
        list->Add(item);
    return list;
}
}

namespace
{
using namespace IndexedUniqueListTestsDetail;
typedef std::vector<std::string> Lines;

TEST(IndexedUniqueListTests, RemovingSwapsTheLastElementIntoThePlace)
{
    Text a = managed::Str("a"), b = managed::Str("b"), c = managed::Str("c");
    Ref<TextList> list = Make({a, b, c});
    EXPECT_TRUE(list->Remove(a));
    EXPECT_EQ((Lines{"c", "b"}), Elements(list));
    EXPECT_EQ(0, list->IndexOf(c));
    EXPECT_EQ(-1, list->IndexOf(a));
    EXPECT_FALSE(list->Remove(a));
    EXPECT_FALSE(list->Contains(a));
    list->RemoveAt(1);
    EXPECT_EQ((Lines{"c"}), Elements(list));
}

TEST(IndexedUniqueListTests, AddOfAPresentItemRaisesTheDuplicateKeyExceptionAndAddUniqueRefuses)
{
    Text a = managed::Str("a");
    Ref<TextList> list = Make({a});
    EXPECT_FALSE(list->AddUnique(a));
    bool raised = false;
    try
    {
        list->Add(a);
    }
    catch (managed::Catch<System::ArgumentException>)
    {
        raised = true;
    }
    EXPECT_TRUE(raised);
    // The refused item is not in the list either.
    EXPECT_EQ((Lines{"a"}), Elements(list));
    Text b = managed::Str("b");
    EXPECT_TRUE(list->AddUnique(b));

    // The setter frees the old element's key and refuses one mapped elsewhere, changing nothing.
    list->set_Item(0, managed::Str("z"));
    EXPECT_EQ((Lines{"z", "b"}), Elements(list));
    EXPECT_FALSE(list->Contains(a));
    raised = false;
    try
    {
        list->set_Item(0, b);
    }
    catch (managed::Catch<System::ArgumentException>)
    {
        raised = true;
    }
    EXPECT_TRUE(raised);
    EXPECT_EQ((Lines{"z", "b"}), Elements(list));
    list->set_Item(1, b);
    EXPECT_EQ((Lines{"z", "b"}), Elements(list));
}

TEST(IndexedUniqueListTests, RemoveAllTestsTheMovedElementAndCanEmptyTheList)
{
    Ref<TextList> list = Make({managed::Str("x1"), managed::Str("y"), managed::Str("x2"), managed::Str("x3")});
    list->RemoveAll(managed::Bind<System::Predicate<Text>>(+[](Text item) { return managed::ToUtf8(item)[0] == 'x'; }));
    EXPECT_EQ((Lines{"y"}), Elements(list));
    list->RemoveAll(managed::Bind<System::Predicate<Text>>(+[](Text) { return true; }));
    EXPECT_EQ(0, list->get_Count());
    // An empty list never reads the predicate.
    list->RemoveAll(Ref<System::Predicate<Text>>());
}

TEST(IndexedUniqueListTests, SortRemapsPositions)
{
    Ref<TextList> list = Make({managed::Str("c"), managed::Str("a"), managed::Str("b")});
    list->Sort(managed::Bind<System::Comparison<Text>>(+[](Text x, Text y) { return System::String::CompareOrdinal(x, y); }));
    EXPECT_EQ((Lines{"a", "b", "c"}), Elements(list));
}

TEST(IndexedUniqueListTests, InsertAndEnumerationAreRefused)
{
    Ref<TextList> list = Make({managed::Str("a")});
    bool notSupported = false;
    try
    {
        list->Insert(0, managed::Str("b"));
    }
    catch (managed::Catch<System::NotSupportedException>)
    {
        notSupported = true;
    }
    EXPECT_TRUE(notSupported);
    bool notImplemented = false;
    try
    {
        list->GetEnumerator();
    }
    catch (managed::Catch<System::NotImplementedException>)
    {
        notImplemented = true;
    }
    EXPECT_TRUE(notImplemented);
    EXPECT_FALSE(list->get_IsReadOnly());
    list->Clear();
    EXPECT_EQ(0, list->get_Count());
    EXPECT_EQ(0, list->m_Dictionary->get_Count());
}
}
