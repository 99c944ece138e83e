// Lists, dictionaries, sets, queues, stacks, sorting and the non-generic collections.

#include <gtest/gtest.h>
#include <algorithm>
#include <map>
#include <random>
#include <vector>
#include "Platform/ClassLibrary/ClassLibrary.h"
#include "Platform/ClassLibrary/Tests/ClassLibraryTestSupport.h"

using managed::New;
using managed::Ref;
using System::String;
using namespace System::Collections::Generic;
using namespace managed::literals;

namespace CollectionsTestsFile
{
template<class T>
std::vector<T> Items(const Ref<List<T>>& list)
{
    std::vector<T> out;
    for (const T& item : list)
        out.push_back(item);
    return out;
}

class Node : public System::Object
{
    KELVO_CLASS(Node, System::Object)
public:
    static int32_t s_Alive;
    Node() { ++s_Alive; }
    ~Node() override { --s_Alive; }
    int32_t id = 0;
    Ref<Dictionary<int32_t, Ref<Node>>> children;
    Ref<List<Ref<Node>>> list;
    Ref<Node> owner;
};
int32_t Node::s_Alive = 0;

class IsEven : public System::Predicate<int32_t>
{
    KELVO_CLASS(IsEven, System::Predicate<int32_t>)
};
}

KELVO_REFLECT_IN(CollectionsTestsFile::Node, "ClassLibraryTests.dll")
{
    KELVO_FIELD(id);
    KELVO_FIELD(children);
    KELVO_FIELD(list);
    KELVO_FIELD(owner);
}

KELVO_REFLECT_IN(CollectionsTestsFile::IsEven, "ClassLibraryTests.dll")
{
}

using CollectionsTestsFile::Items;
using ClassLibraryTests::ManagedError;

TEST(ClassLibraryList, CapacityGrowsFourThenDoubling)
{
    Ref<List<int32_t>> list = New<List<int32_t>>();
    EXPECT_EQ(list->get_Capacity(), 0);
    std::vector<int32_t> capacities;
    for (int32_t i = 0; i < 17; ++i)
    {
        list->Add(i);
        capacities.push_back(list->get_Capacity());
    }
    EXPECT_EQ(capacities[0], 4);
    EXPECT_EQ(capacities[3], 4);
    EXPECT_EQ(capacities[4], 8);
    EXPECT_EQ(capacities[8], 16);
    EXPECT_EQ(capacities[16], 32);
    EXPECT_EQ(list->get_Count(), 17);
    EXPECT_EQ(list->get_Item(16), 16);
    EXPECT_EQ(ManagedError([&] { list->get_Item(17); }), "ArgumentOutOfRangeException");
    EXPECT_EQ(ManagedError([&] { list->get_Item(-1); }), "ArgumentOutOfRangeException");
}

// An element of the list passed back to Add or Insert: growing frees the array it lives in,
// and Insert's shift moves it.
TEST(ClassLibraryList, AddingOrInsertingOneOfItsOwnElementsKeepsItsValue)
{
    Ref<List<Ref<String>>> strings = New<List<Ref<String>>>();
    for (const char* text : {"a", "b", "c", "d"})
        strings->Add(String::FromUtf8(text));
    ASSERT_EQ(strings->get_Count(), strings->get_Capacity());
    strings->Add((*strings)[0]);
    EXPECT_EQ((*strings)[4]->ToUtf8(), "a");
    strings->Insert(0, (*strings)[4]);
    EXPECT_EQ((*strings)[0]->ToUtf8(), "a");
    EXPECT_EQ((*strings)[1]->ToUtf8(), "a");

    Ref<List<int32_t>> numbers = New<List<int32_t>>();
    for (int32_t i = 1; i <= 4; ++i)
        numbers->Add(i);
    numbers->Add((*numbers)[3]);
    numbers->Insert(0, (*numbers)[1]);
    EXPECT_EQ(Items(numbers), (std::vector<int32_t>{2, 1, 2, 3, 4, 4}));
}

TEST(ClassLibraryList, LayoutAndReflectionMatchTheEngineView)
{
    managed::Class* klass = List<Ref<String>>::StaticClass();
    EXPECT_STREQ(klass->GetName(), "List`1");
    EXPECT_STREQ(klass->GetNamespace(), "System.Collections.Generic");
    EXPECT_STREQ(klass->GetImage()->GetName(), "mscorlib.dll");
    ASSERT_NE(klass->FindField("_items"), nullptr);
    EXPECT_EQ(klass->FindField("_items")->GetOffset(), 16);
    EXPECT_EQ(klass->FindField("_size")->GetOffset(), 24);
    EXPECT_EQ(klass->FindField("_version")->GetOffset(), 28);
    EXPECT_EQ(managed::FindClass("mscorlib.dll", "System.Collections.Generic", "List`1")->IsGenericDefinition(), true);
}

TEST(ClassLibraryList, ChangesDuringEnumerationRaise)
{
    Ref<List<int32_t>> list = List<int32_t>::Of({1, 2, 3});
    EXPECT_EQ(ManagedError([&] {
        for (int32_t value : list)
            if (value == 2)
                list->Add(4);
    }),
        "InvalidOperationException");
    // Removing the last element still changes the version: the closing check raises.
    EXPECT_EQ(ManagedError([&] {
        for (int32_t value : list)
            if (value == 4)
                list->RemoveAt(3);
    }),
        "InvalidOperationException");
    EXPECT_EQ(ManagedError([&] { list->ForEach([&](int32_t v) { list->set_Item(0, v); }); }), "InvalidOperationException");
    int32_t sum = 0;
    list->ForEach([&](int32_t v) { sum += v; });
    EXPECT_EQ(sum, 1 + 2 + 3);
}

TEST(ClassLibraryList, IterationKeepsTheListAlive)
{
    Ref<List<Ref<String>>> list = List<Ref<String>>::Of({u"a"_s, u"b"_s});
    std::string seen;
    for (const Ref<String>& item : list)
    {
        list = nullptr; // the loop holds its own reference
        seen += managed::ToUtf8(item);
        break;
    }
    EXPECT_EQ(seen, "a");
}

TEST(ClassLibraryList, SearchAndRemoveWithCallablesAndDelegates)
{
    Ref<List<int32_t>> list = List<int32_t>::Of({5, 8, 3, 6, 9, 2});
    EXPECT_EQ(list->Find([](int32_t v) { return v > 5; }), 8);
    EXPECT_EQ(list->FindLast([](int32_t v) { return v > 5; }), 9);
    EXPECT_EQ(list->FindIndex([](int32_t v) { return v == 3; }), 2);
    EXPECT_EQ(list->Find([](int32_t v) { return v > 100; }), 0);
    Ref<CollectionsTestsFile::IsEven> isEven = managed::BindFunctor<CollectionsTestsFile::IsEven>([](int32_t v) { return v % 2 == 0; });
    EXPECT_TRUE(list->Exists(isEven));
    EXPECT_EQ(Items(list->FindAll(isEven)), (std::vector<int32_t>{8, 6, 2}));
    EXPECT_EQ(list->RemoveAll(isEven), 3);
    EXPECT_EQ(Items(list), (std::vector<int32_t>{5, 3, 9}));
    EXPECT_EQ(ManagedError([&] { list->Exists(Ref<CollectionsTestsFile::IsEven>()); }), "ArgumentNullException");
    EXPECT_TRUE(list->Remove(3));
    EXPECT_FALSE(list->Remove(42));
    list->Insert(0, 7);
    EXPECT_EQ(Items(list), (std::vector<int32_t>{7, 5, 9}));
    list->AddRange(list);
    EXPECT_EQ(Items(list), (std::vector<int32_t>{7, 5, 9, 7, 5, 9}));
    EXPECT_EQ(list->LastIndexOf(5), 4);
    list->RemoveRange(1, 3);
    EXPECT_EQ(Items(list), (std::vector<int32_t>{7, 5, 9}));
    list->Reverse();
    EXPECT_EQ(Items(list), (std::vector<int32_t>{9, 5, 7}));
    EXPECT_EQ(ManagedError([&] { list->RemoveRange(2, 5); }), "ArgumentException");
}

TEST(ClassLibraryList, SortMatchesAnIndependentSortAndBinarySearchFinds)
{
    std::mt19937 random(42);
    for (int32_t size : {0, 1, 2, 3, 15, 16, 17, 100, 1000, 5000})
    {
        Ref<List<int32_t>> list = New<List<int32_t>>();
        std::vector<int32_t> reference;
        for (int32_t i = 0; i < size; ++i)
        {
            int32_t value = static_cast<int32_t>(random() % 1000) - 500;
            list->Add(value);
            reference.push_back(value);
        }
        list->Sort();
        std::sort(reference.begin(), reference.end());
        EXPECT_EQ(Items(list), reference) << size;
        if (size > 0)
        {
            int32_t index = list->BinarySearch(reference[static_cast<size_t>(size / 2)]);
            ASSERT_GE(index, 0);
            EXPECT_EQ(list->get_Item(index), reference[static_cast<size_t>(size / 2)]);
        }
    }
    Ref<List<int32_t>> list = List<int32_t>::Of({1, 3, 5});
    EXPECT_EQ(list->BinarySearch(4), ~2);
    EXPECT_EQ(list->BinarySearch(0), ~0);
    EXPECT_EQ(list->BinarySearch(9), ~3);
    list->Sort([](int32_t a, int32_t b) { return b - a; });
    EXPECT_EQ(Items(list), (std::vector<int32_t>{5, 3, 1}));
}

// A comparer that is not consistent: the sort still terminates and the list holds the same
// elements afterwards.
TEST(ClassLibraryList, SortWithAnInconsistentComparerTerminatesWithAPermutation)
{
    std::mt19937 random(7);
    struct Comparer
    {
        const char* name;
        std::function<int32_t(int32_t, int32_t)> compare;
    };
    std::vector<Comparer> comparers = {
        {"always less", [](int32_t, int32_t) { return -1; }},
        {"always greater", [](int32_t, int32_t) { return 1; }},
        {"random", [&random](int32_t, int32_t) { return static_cast<int32_t>(random() % 3) - 1; }},
        {"not transitive", [](int32_t a, int32_t b) { return ((a - b) % 3 + 3) % 3 == 1 ? -1 : 1; }},
    };
    for (const Comparer& comparer : comparers)
    {
        for (int32_t size : {2, 3, 5, 16, 17, 40, 300, 3000})
        {
            Ref<List<int32_t>> list = New<List<int32_t>>();
            for (int32_t i = 0; i < size; ++i)
                list->Add(static_cast<int32_t>(random() % 50));
            std::vector<int32_t> before = Items(list);
            list->Sort(comparer.compare);
            std::vector<int32_t> after = Items(list);
            std::sort(before.begin(), before.end());
            std::sort(after.begin(), after.end());
            EXPECT_EQ(after, before) << comparer.name << " " << size;
        }
    }
}

TEST(ClassLibraryList, ComparerThatThrowsLeavesAPermutation)
{
    std::mt19937 random(3);
    Ref<List<Ref<String>>> list = New<List<Ref<String>>>();
    for (int32_t i = 0; i < 200; ++i)
        list->Add(System::Int32::ToString(static_cast<int32_t>(random() % 1000)));
    std::vector<std::string> before;
    for (const Ref<String>& s : list)
        before.push_back(managed::ToUtf8(s));
    int32_t calls = 0;
    EXPECT_EQ(ManagedError([&] {
        list->Sort([&](const Ref<String>& a, const Ref<String>& b) {
            if (++calls == 500)
                managed::Raise<System::InvalidOperationException>("comparer failed");
            return String::CompareOrdinal(a, b);
        });
    }),
        "InvalidOperationException");
    std::vector<std::string> after;
    for (const Ref<String>& s : list)
        after.push_back(managed::ToUtf8(s));
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before);
}

TEST(ClassLibraryList, DefaultOrderOfStringsAndStableSort)
{
    Ref<List<Ref<String>>> words = List<Ref<String>>::Of({u"b"_s, u"B"_s, u"a"_s, u"A"_s, u"ab"_s});
    words->Sort();
    std::vector<std::string> sorted;
    for (const Ref<String>& w : words)
        sorted.push_back(managed::ToUtf8(w));
    EXPECT_EQ(sorted, (std::vector<std::string>{"a", "A", "ab", "b", "B"}));

    // Equal keys keep their order in the stable sort.
    Ref<List<int32_t>> values = New<List<int32_t>>();
    for (int32_t i = 0; i < 100; ++i)
        values->Add((i % 7) * 1000 + i);
    values->StableSort([](int32_t a, int32_t b) { return a / 1000 - b / 1000; });
    std::vector<int32_t> items = Items(values);
    for (size_t i = 1; i < items.size(); ++i)
    {
        ASSERT_LE(items[i - 1] / 1000, items[i] / 1000);
        if (items[i - 1] / 1000 == items[i] / 1000)
        {
            EXPECT_LT(items[i - 1] % 1000, items[i] % 1000);
        }
    }
}

TEST(ClassLibraryDictionary, InsertionOrderWithSlotReuse)
{
    Ref<Dictionary<int32_t, Ref<String>>> map = New<Dictionary<int32_t, Ref<String>>>();
    for (int32_t key : {10, 20, 30, 40, 50})
        map->Add(key, System::Int32::ToString(key));
    EXPECT_TRUE(map->Remove(20));
    EXPECT_TRUE(map->Remove(40));
    EXPECT_FALSE(map->Remove(40));
    // The most recently freed slot (40's) is taken first, then 20's, then a new one.
    for (int32_t key : {60, 70, 80})
        map->Add(key, System::Int32::ToString(key));
    std::vector<int32_t> order;
    for (const auto& pair : map)
    {
        order.push_back(pair.Key);
        EXPECT_EQ(managed::ToUtf8(pair.Value), std::to_string(pair.Key));
    }
    EXPECT_EQ(order, (std::vector<int32_t>{10, 70, 30, 60, 50, 80}));
    std::vector<int32_t> keys;
    for (int32_t key : map->get_Keys())
        keys.push_back(key);
    EXPECT_EQ(keys, order);
    EXPECT_EQ(map->get_Count(), 6);

    map->Clear();
    map->Add(3, u"c"_s);
    map->Add(1, u"a"_s);
    order.clear();
    for (const auto& pair : map)
        order.push_back(pair.Key);
    EXPECT_EQ(order, (std::vector<int32_t>{3, 1}));
}

TEST(ClassLibraryDictionary, ErrorsAndLookups)
{
    Ref<Dictionary<Ref<String>, int32_t>> map = New<Dictionary<Ref<String>, int32_t>>();
    map->Add(u"one"_s, 1);
    map->set_Item(String::Concat(u"tw"_s, u"o"_s), 2); // equal text, another object
    EXPECT_EQ(map->get_Item(u"two"_s), 2);
    EXPECT_EQ(ManagedError([&] { map->Add(u"one"_s, 5); }), "ArgumentException");
    EXPECT_EQ(ManagedError([&] { map->get_Item(u"three"_s); }), "KeyNotFoundException");
    EXPECT_EQ(ManagedError([&] { map->Add(Ref<String>(), 5); }), "ArgumentNullException");
    int32_t value = -1;
    EXPECT_FALSE(map->TryGetValue(u"three"_s, value));
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(map->TryGetValue(u"one"_s, value));
    EXPECT_EQ(value, 1);
    EXPECT_TRUE(map->ContainsValue(2));
    EXPECT_FALSE(map->TryAdd(u"one"_s, 9));

    Ref<Dictionary<Ref<String>, int32_t>> folded = New<Dictionary<Ref<String>, int32_t>>(
        Ref<EqualityComparer<Ref<String>>>(System::StringComparer::get_OrdinalIgnoreCase()));
    folded->Add(u"Key"_s, 1);
    EXPECT_TRUE(folded->ContainsKey(u"KEY"_s));
    EXPECT_EQ(ManagedError([&] { folded->Add(u"kEy"_s, 2); }), "ArgumentException");
}

TEST(ClassLibraryDictionary, ChangesDuringEnumerationRaise)
{
    Ref<Dictionary<int32_t, int32_t>> map = New<Dictionary<int32_t, int32_t>>();
    for (int32_t i = 0; i < 4; ++i)
        map->Add(i, i);
    const char* changes[] = {"add", "remove", "set", "clear"};
    for (const char* change : changes)
    {
        EXPECT_EQ(ManagedError([&] {
            for (const auto& pair : map)
            {
                std::string what = change;
                if (what == "add")
                    map->Add(100 + pair.Key, 0);
                else if (what == "remove")
                    map->Remove(pair.Key);
                else if (what == "set")
                    map->set_Item(pair.Key, 5);
                else
                    map->Clear();
            }
        }),
            "InvalidOperationException")
            << change;
        map->Clear();
        for (int32_t i = 0; i < 4; ++i)
            map->Add(i, i);
    }
}

TEST(ClassLibraryDictionary, AgreesWithStdMapUnderRandomChanges)
{
    std::mt19937 random(99);
    Ref<Dictionary<int32_t, int32_t>> map = New<Dictionary<int32_t, int32_t>>();
    std::map<int32_t, int32_t> reference;
    for (int32_t step = 0; step < 20000; ++step)
    {
        int32_t key = static_cast<int32_t>(random() % 2000) * 1024; // keys that share low bits
        switch (random() % 3)
        {
            case 0:
                map->set_Item(key, step);
                reference[key] = step;
                break;
            case 1:
                EXPECT_EQ(map->Remove(key), reference.erase(key) == 1);
                break;
            default:
            {
                int32_t value = 0;
                bool found = map->TryGetValue(key, value);
                auto it = reference.find(key);
                ASSERT_EQ(found, it != reference.end());
                if (found)
                {
                    EXPECT_EQ(value, it->second);
                }
            }
        }
    }
    EXPECT_EQ(map->get_Count(), static_cast<int32_t>(reference.size()));
    std::map<int32_t, int32_t> seen;
    for (const auto& pair : map)
        seen[pair.Key] = pair.Value;
    EXPECT_EQ(seen, reference);
}

// Dictionaries and lists that close a cycle are freed by the collector.
TEST(ClassLibraryDictionary, CyclesThroughCollectionsAreCollected)
{
    int32_t before = CollectionsTestsFile::Node::s_Alive;
    {
        Ref<CollectionsTestsFile::Node> root = New<CollectionsTestsFile::Node>();
        root->children = New<Dictionary<int32_t, Ref<CollectionsTestsFile::Node>>>();
        root->list = New<List<Ref<CollectionsTestsFile::Node>>>();
        for (int32_t i = 0; i < 5; ++i)
        {
            Ref<CollectionsTestsFile::Node> child = New<CollectionsTestsFile::Node>();
            child->owner = root;
            root->children->Add(i, child);
            root->list->Add(child);
        }
    }
    EXPECT_EQ(CollectionsTestsFile::Node::s_Alive, before + 6);
    System::GC::Collect();
    EXPECT_EQ(CollectionsTestsFile::Node::s_Alive, before);
}

TEST(ClassLibraryCollections, HashSetQueueStack)
{
    Ref<HashSet<int32_t>> set = New<HashSet<int32_t>>();
    EXPECT_TRUE(set->Add(3));
    EXPECT_TRUE(set->Add(1));
    EXPECT_FALSE(set->Add(3));
    EXPECT_TRUE(set->Add(2));
    EXPECT_TRUE(set->Remove(1));
    EXPECT_TRUE(set->Add(9)); // takes 1's slot
    std::vector<int32_t> order;
    for (int32_t v : set)
        order.push_back(v);
    EXPECT_EQ(order, (std::vector<int32_t>{3, 9, 2}));
    Ref<List<int32_t>> other = List<int32_t>::Of({2, 9, 100});
    set->IntersectWith(other);
    EXPECT_EQ(set->get_Count(), 2);
    EXPECT_TRUE(set->Contains(9));
    EXPECT_FALSE(set->Contains(3));

    Ref<Queue<Ref<String>>> queue = New<Queue<Ref<String>>>();
    for (int32_t i = 0; i < 10; ++i)
    {
        queue->Enqueue(System::Int32::ToString(i));
        if (i % 3 == 2)
            queue->Dequeue(); // wraps the ring around
    }
    EXPECT_EQ(queue->get_Count(), 7);
    EXPECT_EQ(managed::ToUtf8(queue->Peek()), "3");
    std::string all;
    for (const Ref<String>& item : queue)
        all += managed::ToUtf8(item);
    EXPECT_EQ(all, "3456789");
    queue->Clear();
    EXPECT_EQ(ManagedError([&] { queue->Dequeue(); }), "InvalidOperationException");

    Ref<Stack<int32_t>> stack = New<Stack<int32_t>>();
    stack->Push(1);
    stack->Push(2);
    stack->Push(3);
    std::vector<int32_t> top;
    for (int32_t v : stack)
        top.push_back(v);
    EXPECT_EQ(top, (std::vector<int32_t>{3, 2, 1}));
    EXPECT_EQ(stack->Pop(), 3);
    EXPECT_EQ(stack->Peek(), 2);
    EXPECT_EQ(ManagedError([&] {
        for (int32_t v : stack)
            stack->Push(v);
    }),
        "InvalidOperationException");
    stack->Clear();
    EXPECT_EQ(ManagedError([&] { stack->Pop(); }), "InvalidOperationException");
}

TEST(ClassLibraryCollections, NonGenericCollections)
{
    Ref<System::Collections::ArrayList> list = New<System::Collections::ArrayList>();
    EXPECT_EQ(list->Add(managed::Box(int32_t(3))), 0);
    EXPECT_EQ(list->Add(managed::Box(int32_t(1))), 1);
    list->Add(managed::Box(int32_t(2)));
    EXPECT_TRUE(list->Contains(managed::Box(int32_t(1))));
    list->Sort();
    EXPECT_EQ(managed::Unbox<int32_t>(list->get_Item(0)), 1);
    EXPECT_EQ(managed::Unbox<int32_t>(list->get_Item(2)), 3);
    Ref<System::Collections::IList> asList = managed::Cast<System::Collections::IList>(list);
    EXPECT_EQ(asList->get_Count(), 3);
    Ref<System::Collections::IEnumerator> it = managed::Cast<System::Collections::IEnumerable>(list)->GetEnumerator();
    int32_t sum = 0;
    while (it->MoveNext())
        sum += managed::Unbox<int32_t>(it->get_Current());
    EXPECT_EQ(sum, 6);

    Ref<System::Collections::Hashtable> table = New<System::Collections::Hashtable>();
    table->Add(u"a"_s, managed::Box(int32_t(1)));
    table->set_Item(managed::Box(int32_t(5)), u"five"_s);
    EXPECT_EQ(managed::Unbox<int32_t>(table->get_Item(u"a"_s)), 1);
    EXPECT_EQ(managed::ToUtf8(managed::Cast<String>(table->get_Item(managed::Box(int32_t(5))))), "five");
    EXPECT_TRUE(table->get_Item(u"missing"_s).IsNull());
    EXPECT_EQ(ManagedError([&] { table->Add(u"a"_s, nullptr); }), "ArgumentException");
    EXPECT_TRUE(managed::Is<System::Collections::IDictionary>(table));
    EXPECT_NE(managed::FindClass("mscorlib.dll", "System.Collections", "Hashtable"), nullptr);
    EXPECT_NE(managed::FindClass("mscorlib.dll", "System.Collections", "ArrayList"), nullptr);
}
