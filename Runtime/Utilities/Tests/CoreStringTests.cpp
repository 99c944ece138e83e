#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unordered_set>

#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/MemoryManagerImpl.h"
#include "Runtime/Utilities/CoreString.h"

namespace CoreStringTestsDetail
{
// Strings under test use the BaseObject label: it has an allocator of its own
// (ALLOC_GAMEOBJECT), so its statistics and ownership show exactly what a string
// requested and under which label.
constexpr MemLabelId kOwnLabel = kMemBaseObject;

BaseAllocator* AllocatorOf(MemLabelId label)
{
    return GetMemoryManager().GetAllocator(label);
}

uint32_t LiveBlocks(MemLabelId label)
{
    return AllocatorOf(label)->GetAllocationCount();
}

// The size requested for a string's heap buffer, after checking that the label's
// allocator owns it and that it is 16-byte aligned.
size_t HeapRequest(const core::string& s)
{
    const void* p = s.c_str();
    BaseAllocator* owner = GetMemoryManager().GetAllocatorContainingPtr(p);
    EXPECT_EQ(AllocatorOf(s.get_memory_label()), owner);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % 16);
    return owner != nullptr ? owner->GetPtrSize(p) : 0;
}

std::string Text(size_t n, char first = 'a')
{
    std::string t(n, ' ');
    for (size_t i = 0; i < n; ++i)
        t[i] = static_cast<char>(first + i % 26);
    return t;
}

std::string StdOf(const core::string& s)
{
    return std::string(s.c_str(), s.size());
}

TEST(CoreString, FreshStringIsEmptyInline)
{
    core::string s;
    EXPECT_TRUE(s.is_inline());
    EXPECT_EQ(0u, s.size());
    EXPECT_EQ('\0', s.c_str()[0]);
    EXPECT_EQ(15u, s.capacity());
    EXPECT_EQ(kMemString, s.get_memory_label());
    EXPECT_EQ(kOwnLabel, core::string(kOwnLabel).get_memory_label());
}

TEST(CoreString, FifteenCharactersStayInlineSixteenGoToTheHeapUnderTheLabel)
{
    const uint32_t before = LiveBlocks(kOwnLabel);
    {
        core::string s(kOwnLabel);
        s.assign(Text(15).c_str());
        EXPECT_TRUE(s.is_inline());
        EXPECT_EQ(15u, s.capacity());
        EXPECT_EQ(before, LiveBlocks(kOwnLabel));
        EXPECT_EQ(Text(15), StdOf(s));

        s.assign(Text(16).c_str());
        EXPECT_FALSE(s.is_inline());
        EXPECT_FALSE(s.is_borrowed());
        EXPECT_EQ(16u, s.capacity());
        EXPECT_EQ(17u, HeapRequest(s));
        EXPECT_EQ(before + 1, LiveBlocks(kOwnLabel));
        EXPECT_EQ(Text(16), StdOf(s));
        EXPECT_EQ('\0', s.c_str()[16]);
    }
    EXPECT_EQ(before, LiveBlocks(kOwnLabel));
}

TEST(CoreString, ShorterAssignmentKeepsTheBuffer)
{
    core::string s(Text(20).c_str(), kOwnLabel);
    const char* buffer = s.c_str();
    const uint32_t blocks = LiveBlocks(kOwnLabel);

    s.assign("short");
    EXPECT_EQ(buffer, s.c_str());
    EXPECT_EQ(20u, s.capacity());
    EXPECT_EQ("short", StdOf(s));
    EXPECT_EQ(blocks, LiveBlocks(kOwnLabel));
}

TEST(CoreString, LongerAssignmentAllocatesExactlyTheNewLength)
{
    core::string s(Text(20).c_str(), kOwnLabel);
    const uint32_t blocks = LiveBlocks(kOwnLabel);

    s.assign(Text(30, 'b').c_str());
    EXPECT_EQ(30u, s.capacity());
    EXPECT_EQ(31u, HeapRequest(s));
    EXPECT_EQ(blocks, LiveBlocks(kOwnLabel)); // the old buffer was freed
    EXPECT_EQ(Text(30, 'b'), StdOf(s));
}

TEST(CoreString, AppendDoublesTheCapacityResizeWithoutGrowIsExact)
{
    core::string a(Text(20).c_str(), kOwnLabel);
    ASSERT_EQ(20u, a.capacity());
    a.push_back('!');
    EXPECT_EQ(40u, a.capacity());
    EXPECT_EQ(41u, HeapRequest(a));
    EXPECT_EQ(Text(20) + "!", StdOf(a));

    core::string b(Text(20).c_str(), kOwnLabel);
    b.resize(21);
    EXPECT_EQ(21u, b.capacity());
    EXPECT_EQ(22u, HeapRequest(b));
    EXPECT_EQ(21u, b.size());
    EXPECT_EQ('\0', b.c_str()[21]);

    // From inline: twice 15 when that suffices, else exactly what is needed.
    core::string c("0123456789", kOwnLabel);
    c.append("0123456789");
    EXPECT_EQ(30u, c.capacity());
    core::string d("0123456789", kOwnLabel);
    d.append(Text(40).c_str());
    EXPECT_EQ(50u, d.capacity());
    EXPECT_EQ("0123456789" + Text(40), StdOf(d));
}

TEST(CoreString, AppendingPartOfItselfReadsTheMovedText)
{
    struct Case
    {
        size_t length;  // initial text
        size_t from;    // start of the appended part
        size_t count;
    };
    const Case cases[] = {
        {3, 0, 3},    // inline, stays inline
        {10, 0, 10},  // inline to heap
        {20, 0, 20},  // heap, reallocated
        {20, 5, 10},
        {15, 14, 1},
    };
    for (const Case& c : cases)
    {
        const std::string text = Text(c.length);
        core::string s(text.c_str(), kOwnLabel);
        s.append(s.c_str() + c.from, c.count);
        EXPECT_EQ(text + text.substr(c.from, c.count), StdOf(s)) << c.length << " " << c.from;
        EXPECT_EQ('\0', s.c_str()[s.size()]);
    }
}

TEST(CoreString, AssigningASubstringOfItselfMovesWithoutAllocating)
{
    core::string heap(Text(26).c_str(), kOwnLabel);
    const char* buffer = heap.c_str();
    const uint32_t blocks = LiveBlocks(kOwnLabel);
    heap.assign(heap.c_str() + 5, 10);
    EXPECT_EQ(buffer, heap.c_str());
    EXPECT_EQ(26u, heap.capacity());
    EXPECT_EQ(Text(26).substr(5, 10), StdOf(heap));
    EXPECT_EQ(blocks, LiveBlocks(kOwnLabel));

    core::string small("hello world", kOwnLabel);
    small.assign(small.c_str() + 6, 5);
    EXPECT_TRUE(small.is_inline());
    EXPECT_EQ("world", StdOf(small));

    // Whole text onto itself: unchanged. A length past the end is cut at the end.
    core::string whole(Text(20).c_str(), kOwnLabel);
    whole.assign(whole.c_str(), whole.size());
    EXPECT_EQ(Text(20), StdOf(whole));
    whole.assign(whole.c_str() + 15, 100);
    EXPECT_EQ(Text(20).substr(15), StdOf(whole));
    EXPECT_EQ(blocks + 1, LiveBlocks(kOwnLabel));

    core::string self(Text(20).c_str(), kOwnLabel);
    self = self;
    EXPECT_EQ(Text(20), StdOf(self));
}

TEST(CoreString, BorrowedCopiesStayBorrowedAndFreeNothing)
{
    const std::string outside = Text(40);
    const uint32_t blocks = LiveBlocks(kOwnLabel);
    {
        core::string b = core::string::Borrowed(outside.c_str(), outside.size(), kOwnLabel);
        EXPECT_TRUE(b.is_borrowed());
        EXPECT_EQ(outside.c_str(), b.c_str());
        EXPECT_EQ(40u, b.capacity());

        core::string copy(b);
        EXPECT_TRUE(copy.is_borrowed());
        EXPECT_EQ(outside.c_str(), copy.c_str());
        EXPECT_EQ(kOwnLabel, copy.get_memory_label());

        // Assigning a borrowed string frees the owned buffer and borrows too.
        core::string owned(Text(30).c_str(), kOwnLabel);
        owned = b;
        EXPECT_TRUE(owned.is_borrowed());
        EXPECT_EQ(outside.c_str(), owned.c_str());
        EXPECT_EQ(blocks, LiveBlocks(kOwnLabel));
    }
    EXPECT_EQ(blocks, LiveBlocks(kOwnLabel));
    EXPECT_EQ(Text(40), outside);

    core::string fromC = core::string::BorrowedFromCString("literal text", kOwnLabel);
    EXPECT_TRUE(fromC.is_borrowed());
    EXPECT_EQ(12u, fromC.size());
}

TEST(CoreString, WritableAccessToABorrowedStringCopiesFirst)
{
    std::string outside = Text(30);
    const uint32_t blocks = LiveBlocks(kOwnLabel);
    core::string b = core::string::Borrowed(outside.c_str(), outside.size(), kOwnLabel);
    char* w = b.begin();
    EXPECT_NE(outside.c_str(), w);
    EXPECT_FALSE(b.is_borrowed());
    EXPECT_EQ(30u, b.capacity());
    EXPECT_EQ(31u, HeapRequest(b));
    EXPECT_EQ(blocks + 1, LiveBlocks(kOwnLabel));
    w[0] = 'X';
    EXPECT_EQ(Text(30), outside);
    EXPECT_EQ('X', b.c_str()[0]);
    EXPECT_EQ(w + 30, b.end());

    // A short borrowed text moves inline.
    core::string shortOne = core::string::Borrowed(outside.c_str(), 5, kOwnLabel);
    shortOne.begin()[0] = 'Y';
    EXPECT_TRUE(shortOne.is_inline());
    EXPECT_EQ("Ybcde", StdOf(shortOne));
    EXPECT_EQ(Text(30), outside);
}

TEST(CoreString, BorrowedMemoryIsNeverWritten)
{
    // Range-borrowed text carries no terminator of its own: shrinking, appending, erasing
    // or assigning from inside it must work on a copy.
    const std::string original = Text(30);
    std::string outside = original;

    core::string shrunk = core::string::Borrowed(outside.c_str(), 30, kOwnLabel);
    shrunk.resize(10);
    EXPECT_FALSE(shrunk.is_borrowed());
    EXPECT_EQ(original.substr(0, 10), StdOf(shrunk));

    core::string appended = core::string::Borrowed(outside.c_str(), 10, kOwnLabel);
    appended.append("!!");
    EXPECT_EQ(original.substr(0, 10) + "!!", StdOf(appended));

    core::string erased = core::string::Borrowed(outside.c_str(), 30, kOwnLabel);
    erased.erase(0, 5);
    EXPECT_EQ(original.substr(5), StdOf(erased));

    core::string sub = core::string::Borrowed(outside.c_str(), 30, kOwnLabel);
    sub.assign(sub.c_str() + 3, 20);
    EXPECT_FALSE(sub.is_borrowed());
    EXPECT_EQ(original.substr(3, 20), StdOf(sub));

    core::string cleared = core::string::Borrowed(outside.c_str(), 30, kOwnLabel);
    cleared.clear();
    EXPECT_TRUE(cleared.empty());
    EXPECT_TRUE(cleared.is_inline());

    core::string replaced = core::string::Borrowed(outside.c_str(), 30, kOwnLabel);
    replaced.replace_all('a', '/');
    EXPECT_EQ('/', replaced.c_str()[0]);

    EXPECT_EQ(original, outside);
}

TEST(CoreString, LabelsOfConstructionAndCopies)
{
    core::string fromC("text");
    EXPECT_EQ(kMemString, fromC.get_memory_label());

    core::string labelled(Text(20).c_str(), kOwnLabel);
    core::string copy(labelled);
    EXPECT_EQ(kOwnLabel, copy.get_memory_label());
    EXPECT_EQ(21u, HeapRequest(copy));
    EXPECT_NE(labelled.c_str(), copy.c_str());

    core::string relabelled(labelled, kMemString);
    EXPECT_EQ(kMemString, relabelled.get_memory_label());
    EXPECT_EQ(Text(20), StdOf(relabelled));

    // Assignment keeps the destination's label.
    core::string target(kMemString);
    target = labelled;
    EXPECT_EQ(kMemString, target.get_memory_label());
    EXPECT_EQ(21u, HeapRequest(target));

    core::string range(Text(20).c_str(), 18, kOwnLabel);
    EXPECT_EQ(Text(18), StdOf(range));
    const std::string t = Text(25);
    core::string pointers(t.c_str() + 2, t.c_str() + 22, kOwnLabel);
    EXPECT_EQ(t.substr(2, 20), StdOf(pointers));
}

TEST(CoreString, MoveHandsOverTheBuffer)
{
    core::string a(Text(20).c_str(), kOwnLabel);
    const char* buffer = a.c_str();
    core::string b(std::move(a));
    EXPECT_EQ(buffer, b.c_str());
    EXPECT_TRUE(a.empty());
    EXPECT_TRUE(a.is_inline());

    core::string sameLabel(kOwnLabel);
    sameLabel = std::move(b);
    EXPECT_EQ(buffer, sameLabel.c_str());

    // Another label cannot take a buffer it would free under the wrong label: it copies.
    core::string otherLabel(kMemString);
    otherLabel = std::move(sameLabel);
    EXPECT_NE(buffer, otherLabel.c_str());
    EXPECT_EQ(Text(20), StdOf(otherLabel));
    EXPECT_EQ(21u, HeapRequest(otherLabel));
}

TEST(CoreString, ReserveAndDeallocate)
{
    const uint32_t blocks = LiveBlocks(kOwnLabel);
    core::string s("abc", kOwnLabel);
    s.reserve(10);
    EXPECT_TRUE(s.is_inline());
    s.reserve(100);
    EXPECT_EQ(100u, s.capacity());
    EXPECT_EQ(101u, HeapRequest(s));
    EXPECT_EQ("abc", StdOf(s));
    s.reserve(50);
    EXPECT_EQ(100u, s.capacity());

    const std::string outside = Text(20);
    core::string b = core::string::Borrowed(outside.c_str(), 20, kOwnLabel);
    b.reserve(20);
    EXPECT_FALSE(b.is_borrowed());
    EXPECT_EQ(20u, b.capacity());

    s.deallocate();
    EXPECT_TRUE(s.is_inline());
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(kOwnLabel, s.get_memory_label());
    b.deallocate();
    EXPECT_EQ(blocks, LiveBlocks(kOwnLabel));
}

TEST(CoreString, CompareWithCText)
{
    struct Case
    {
        const char* own;
        size_t ownLength;
        const char* text;
        int mode;
        int expected; // exact value; 0x7fff means "negative"
    };
    const int kNegative = 0x7fff;
    const Case cases[] = {
        {"abc", 3, "abd", 0, kNegative},
        {"abc", 3, "abc", 0, 0},
        {"ABC", 3, "abc", 1, 0},
        {"ABC", 3, "abc", 0, 'A' - 'a'},
        {"abc", 3, "ab", 0, 'c'},
        {"ab", 2, "abc", 0, -'c'},
        {"a\0b", 3, "a", 0, 1},
        {"", 0, "", 0, 0},
        {"", 0, "x", 0, -'x'},
        {"\xff", 1, "a", 0, 0xff - 'a'}, // bytes compare as unsigned
        {"Ab", 2, "aBC", 1, -'c'},
    };
    for (const Case& c : cases)
    {
        core::string s(c.own, c.ownLength, kMemString);
        const int r = s.compare(c.text, c.mode);
        if (c.expected == kNegative)
            EXPECT_LT(r, 0) << c.own << " vs " << c.text;
        else
            EXPECT_EQ(c.expected, r) << c.own << " vs " << c.text << " mode " << c.mode;
    }
}

TEST(CoreString, CompareStringsAndOperators)
{
    EXPECT_LT(core::string("abc").compare(core::string("abd")), 0);
    EXPECT_LT(core::string("ab").compare(core::string("abc")), 0);
    EXPECT_GT(core::string("b").compare(core::string("abc")), 0);
    EXPECT_EQ(0, core::string("abc").compare(core::string("abc")));
    EXPECT_TRUE(core::string("abc") < core::string("abd"));
    EXPECT_TRUE(core::string("abc") == "abc");
    EXPECT_TRUE("abc" == core::string("abc"));
    EXPECT_TRUE(core::string("abc") != "ab");
    EXPECT_FALSE(core::string("a\0b", 3, kMemString) == core::string("a"));
    EXPECT_TRUE(core::string("a\0b", 3, kMemString).Equals(core::string("a\0b", 3, kMemString)));

    // Concatenations are String-labelled temporaries.
    const core::string left(Text(10).c_str(), kOwnLabel);
    core::string sum = left + core::string("xyz") + "!";
    EXPECT_EQ(Text(10) + "xyz!", StdOf(sum));
    EXPECT_EQ(kMemString, sum.get_memory_label());
    core::string prefixed = CStringPlusString("pre/", left);
    EXPECT_EQ("pre/" + Text(10), StdOf(prefixed));
    EXPECT_EQ(kMemString, prefixed.get_memory_label());
    EXPECT_EQ("x" + Text(3), StdOf("x" + core::string(Text(3).c_str())));
}

TEST(CoreString, Find)
{
    const core::string s("hello world, hello");
    struct Case
    {
        const char* needle;
        size_t pos;
        size_t expected;
    };
    const size_t npos = core::string::npos;
    const Case cases[] = {
        {"", 0, 0},
        {"", 7, 7},        // an empty needle is found at the start position
        {"", 40, 40},
        {"hello", 0, 0},
        {"hello", 1, 13},
        {"hello", 14, npos},
        {"hello", 13, 13}, // ends exactly at the end
        {"world", 0, 6},
        {"hello world, hello!", 0, npos}, // longer than the string
        {"lo", 17, npos},  // longer than the rest
        {"x", 0, npos},
        {"o", 19, npos},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, s.find(c.needle, c.pos)) << c.needle << " from " << c.pos;

    EXPECT_EQ(4u, s.find('o'));
    EXPECT_EQ(7u, s.find('o', 5));
    EXPECT_EQ(npos, s.find('z'));
    EXPECT_EQ(17u, s.rfind('o'));
    EXPECT_EQ(7u, s.rfind('o', 16));
    EXPECT_EQ(npos, s.rfind('z'));
    EXPECT_EQ(npos, core::string().rfind('a'));
    EXPECT_EQ(5u, s.find_first_of(" ,"));
    EXPECT_EQ(11u, s.find_last_of(" ,", 11));
    EXPECT_EQ(12u, s.find_last_of(" ,"));
    EXPECT_EQ(npos, s.find_first_of("xyz"));
    // A NUL inside the string is not one of the C text's characters.
    EXPECT_EQ(npos, core::string("a\0b", 3, kMemString).find_first_of("xy"));
    EXPECT_EQ(1u, core::string("a\0b", 3, kMemString).find(core::string("\0b", 2, kMemString)));
}

TEST(CoreString, EditingOperations)
{
    core::string s("hello world", kOwnLabel);
    s.erase(5, 6);
    EXPECT_EQ("hello", StdOf(s));
    s.erase(10);
    EXPECT_EQ("hello", StdOf(s));
    s.insert(0, "oh, ", 4);
    EXPECT_EQ("oh, hello", StdOf(s));
    s.insert(100, "!", 1);
    EXPECT_EQ("oh, hello!", StdOf(s));
    // Inserting part of itself.
    s.insert(4, s.c_str(), 4);
    EXPECT_EQ("oh, oh, hello!", StdOf(s));
    EXPECT_EQ("hello", StdOf(s.substr(8, 5)));
    EXPECT_EQ("hello!", StdOf(s.substr(8)));
    EXPECT_TRUE(s.substr(100).empty());
    EXPECT_EQ(kOwnLabel, s.substr(1, 2).get_memory_label());

    core::string path("a\\b\\c", kOwnLabel);
    path.replace_all('\\', '/');
    EXPECT_EQ("a/b/c", StdOf(path));

    core::string filled(kOwnLabel);
    filled.resize(20, 'z');
    EXPECT_EQ(std::string(20, 'z'), StdOf(filled));
    filled.append(3, '-');
    EXPECT_EQ(std::string(20, 'z') + "---", StdOf(filled));

    core::string x("abc"), y(Text(20).c_str());
    x.swap(y);
    EXPECT_EQ(Text(20), StdOf(x));
    EXPECT_EQ("abc", StdOf(y));
}

TEST(CoreString, HashFunctorFollowsEquality)
{
    std::unordered_set<core::string, core::StringHash> set;
    set.insert(core::string("alpha"));
    set.insert(core::string(Text(30).c_str()));
    EXPECT_EQ(1u, set.count(core::string("alpha", kOwnLabel)));
    EXPECT_EQ(1u, set.count(core::string::BorrowedFromCString(Text(30).c_str())));
    EXPECT_EQ(0u, set.count(core::string("beta")));
}
}
