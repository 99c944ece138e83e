#include "Runtime/Scripting/InternalCallRegistration.h"

#include <algorithm>
#include <cctype>
#include "Runtime/Utilities/InitializeAndCleanup.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace InternalCallRegistrationFile
{
// The hook array: made on first use (hooks are added from static initialisers of other
// units), its storage freed by the shutdown pass.
dynamic_array<Scripting::InternalCallRegistrationHook>& GetHooks()
{
    static dynamic_array<Scripting::InternalCallRegistrationHook> hooks(kMemDynamicArray);
    return hooks;
}

void FreeHooks(void*)
{
    GetHooks().clear_dealloc();
}

KELVO_REGISTER_INITIALIZE_AND_CLEANUP(InternalCallRegistrationHooks, nullptr, &FreeHooks, 0);

// Registrars link themselves here from static initialisers; the list never allocates.
struct RegistrarList
{
    InternalCallRegistrar* first = nullptr;
    InternalCallRegistrar* last = nullptr;
    uint32_t count = 0;
};

RegistrarList& GetRegistrars()
{
    static RegistrarList list;
    return list;
}

// Ascending full class names without regard to case ("KelvoEngine.Gizmos" before "KelvoEngine.GL").
bool ClassNameLess(const char* a, const char* b)
{
    for (;; ++a, ++b)
    {
        int ca = std::tolower(static_cast<unsigned char>(*a));
        int cb = std::tolower(static_cast<unsigned char>(*b));
        if (ca != cb || ca == 0)
            return ca < cb;
    }
}
}

namespace Scripting
{
void InternalCallRegistrationDetail::Register(const char* name, const void* body, const char* signature)
{
    dynamic_array<InternalCallRegistrationHook>& hooks = InternalCallRegistrationFile::GetHooks();
    for (size_t i = 0; i < hooks.size(); ++i)
        hooks[i](name, body);
    managed::detail::RegisterInternalCall(name, body, signature);
}

void AddInternalCallRegistrationHook(InternalCallRegistrationHook hook)
{
    InternalCallRegistrationFile::GetHooks().push_back(hook);
}

void RemoveInternalCallRegistrationHook(InternalCallRegistrationHook hook)
{
    dynamic_array<InternalCallRegistrationHook>& hooks = InternalCallRegistrationFile::GetHooks();
    size_t kept = 0;
    for (size_t i = 0; i < hooks.size(); ++i)
    {
        if (hooks[i] != hook)
            hooks[kept++] = hooks[i];
    }
    hooks.resize_uninitialized(kept);
}

size_t GetInternalCallRegistrationHookCount()
{
    return InternalCallRegistrationFile::GetHooks().size();
}

void ClearInternalCallRegistrationHooks()
{
    InternalCallRegistrationFile::GetHooks().clear_dealloc();
}
}

InternalCallRegistrar::InternalCallRegistrar(const char* name, Function function) noexcept
    : className(name), registrar(function), sequence(0), next(nullptr)
{
    InternalCallRegistrationFile::RegistrarList& list = InternalCallRegistrationFile::GetRegistrars();
    sequence = list.count++;
    if (list.last != nullptr)
        list.last->next = this;
    else
        list.first = this;
    list.last = this;
}

InternalCallRegistrar::~InternalCallRegistrar()
{
    InternalCallRegistrationFile::RegistrarList& list = InternalCallRegistrationFile::GetRegistrars();
    InternalCallRegistrar* previous = nullptr;
    for (InternalCallRegistrar* entry = list.first; entry != nullptr; previous = entry, entry = entry->next)
    {
        if (entry != this)
            continue;
        if (previous != nullptr)
            previous->next = next;
        else
            list.first = next;
        if (list.last == this)
            list.last = previous;
        break;
    }
}

void RegisterAllInternalCalls()
{
    dynamic_array<InternalCallRegistrar*> order(kMemTempAlloc);
    for (InternalCallRegistrar* entry = InternalCallRegistrationFile::GetRegistrars().first; entry != nullptr; entry = entry->next)
        order.push_back(entry);
    // Grouped by class in name order; within a class, in the order the unit declared them.
    std::stable_sort(order.begin(), order.end(), [](const InternalCallRegistrar* a, const InternalCallRegistrar* b) {
        return InternalCallRegistrationFile::ClassNameLess(a->className, b->className);
    });
    for (size_t i = 0; i < order.size(); ++i)
        order[i]->registrar();
}

size_t GetInternalCallRegistrarCount()
{
    size_t count = 0;
    for (InternalCallRegistrar* entry = InternalCallRegistrationFile::GetRegistrars().first; entry != nullptr; entry = entry->next)
        ++count;
    return count;
}
