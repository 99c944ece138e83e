#pragma once
// A small script assembly ("RuntimeTests.dll") for the runtime's tests: an interface, a
// generic list, a class with a nested class, an engine-object class and a few helpers.

#include "Platform/ScriptRuntime/Reflection.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"

namespace RuntimeTests
{
using managed::Array;
using managed::New;
using managed::Ref;

constexpr const char* kImage = "RuntimeTests.dll";

class IScorer : public managed::Interface
{
    KELVO_INTERFACE(IScorer)
public:
    virtual int32_t Score(int32_t bonus) = 0;
};

// A generic list with the managed layout: the item array at +16, the size at +24 and the
// version at +28. It grows 4, 8, 16, ...
template<class T>
class TestList : public System::Object
{
    KELVO_GENERIC_CLASS(TestList, System::Object, "RuntimeTests", "TestList`1")

public:
    void Add(T item)
    {
        if (_items.IsNull() || _size == _items->Length())
        {
            Ref<Array<T>> larger = managed::NewArray<T>(_items.IsNull() ? 4 : _items->Length() * 2);
            for (int32_t i = 0; i < _size; ++i)
                (*larger)[i] = (*_items)[i];
            _items = larger;
        }
        (*_items)[_size++] = item;
        ++_version;
    }
    bool Remove(T item)
    {
        for (int32_t i = 0; i < _size; ++i)
        {
            if (managed::ReferenceEquals((*_items)[i].Get(), item))
            {
                for (int32_t k = i; k + 1 < _size; ++k)
                    (*_items)[k] = (*_items)[k + 1].Get();
                (*_items)[--_size] = nullptr;
                ++_version;
                return true;
            }
        }
        return false;
    }
    T get_Item(int32_t index)
    {
        if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(_size))
            managed::Raise<System::ArgumentOutOfRangeException>("index");
        return (*_items)[index];
    }
    int32_t get_Count() const { return _size; }
    void Clear()
    {
        for (int32_t i = 0; i < _size; ++i)
            (*_items)[i] = nullptr;
        _size = 0;
        ++_version;
    }

    Ref<Array<T>> _items;
    int32_t _size = 0;
    int32_t _version = 0;
};

template<class T>
void TestList<T>::Reflect(managed::ClassBuilder<TestList>& c)
{
    KELVO_FIELD(_items).Private();
    KELVO_FIELD(_size).Private();
    KELVO_FIELD(_version).Private();
    KELVO_METHOD(Add);
    KELVO_METHOD(get_Item);
    KELVO_METHOD(get_Count);
}

class Team;

class Player : public System::Object
{
    KELVO_CLASS(Player, System::Object)

public:
    Ref<System::String> name;
    int32_t number = 0;
    float speed = 0;
    Ref<Team> team; // the back-reference to the owner

    // Leaves the team's list during its own call.
    void Retire();
    static int32_t s_Alive;
    Player() { ++s_Alive; }
    ~Player() override { --s_Alive; }
};

class Team : public System::Object, public IScorer
{
    KELVO_CLASS(Team, System::Object)

public:
    class Stats : public System::Object
    {
        KELVO_CLASS(Stats, System::Object)
    public:
        int32_t wins = 0;
        int32_t losses = 0;
    };

    Ref<System::String> name;
    Ref<TestList<Ref<Player>>> players;
    int32_t score = 0;
    Ref<Stats> stats;

    int32_t Score(int32_t bonus) override { return score + bonus; }
    int32_t AddPoints(int32_t points)
    {
        score += points;
        return score;
    }
    Ref<System::String> Describe();
    void Fail(Ref<System::String> message);
    bool TryGetName(Ref<System::String>& out);
    void Nudge(int32_t& value) { value += 1; }
    static int32_t Twice(int32_t value) { return value * 2; }
    Ref<Player> Sign(Ref<System::String> playerName, int32_t number);

    // A message method: detected without a reflection entry.
    void Awake() { ++awakeCalls; }
    int32_t awakeCalls = 0;

    static int32_t s_Alive;
    Team() { ++s_Alive; }
    ~Team() override { --s_Alive; }
};

// A class with a managed parameterless constructor and a base that has one too.
class CounterBase : public System::Object
{
    KELVO_CLASS(CounterBase, System::Object)
public:
    int32_t baseValue;
    std::u16string log;

private:
    void Ctor()
    {
        baseValue = 7;
        log += u"base;";
    }
};

class Counter : public CounterBase
{
    KELVO_CLASS(Counter, CounterBase)
public:
    int32_t value;
    Ref<System::String> label;

private:
    void Ctor()
    {
        value = 42;
        log += u"derived;";
    }
};

// An engine object: its native pointer is the first field after the header.
class EngineThing : public System::Object
{
    KELVO_CLASS(EngineThing, System::Object)
public:
    void* m_CachedPtr = nullptr;
    int32_t id = 0;
};

class SubEngineThing : public EngineThing
{
    KELVO_CLASS(SubEngineThing, EngineThing)
};

class Finalizing : public System::Object
{
    KELVO_CLASS(Finalizing, System::Object)
public:
    static int32_t s_Finalized;
    static Ref<System::Object> s_Resurrected;
    bool resurrect = false;
    Ref<System::Object> partner;
    void Finalize() override
    {
        ++s_Finalized;
        if (resurrect)
            s_Resurrected = Ref<System::Object>(this);
    }
};

struct Point
{
    KELVO_STRUCT(Point)
    float x;
    float y;
};

struct Tagged
{
    KELVO_STRUCT(Tagged)
    int32_t id;
    Ref<System::String> label;
};

enum class Position : int32_t
{
    Pitcher = 1,
    Catcher = 2,
    Shortstop = 6,
};
}

KELVO_ENUM(RuntimeTests::Position);
