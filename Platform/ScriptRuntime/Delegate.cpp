#include "Platform/ScriptRuntime/Delegate.h"

#include <cstring>
#include <mutex>
#include <vector>
#include "Platform/ScriptRuntime/Class.h"
#include "Platform/ScriptRuntime/Exception.h"
#include "Platform/ScriptRuntime/Reflection.h"

namespace System
{
namespace DelegateFile
{
std::vector<managed::Ref<Delegate>> EntriesOf(const managed::Ref<Delegate>& d)
{
    std::vector<managed::Ref<Delegate>> entries;
    int32_t count = d->GetInvocationCount();
    entries.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        entries.push_back(d->GetInvocationEntry(i));
    return entries;
}

// A delegate of the class holding the entries: the single entry itself, or a combined one.
managed::Ref<Delegate> MakeCombined(managed::Class* klass, const std::vector<managed::Ref<Delegate>>& entries)
{
    if (entries.empty())
        return managed::Ref<Delegate>();
    if (entries.size() == 1)
        return entries.front();
    managed::Ref<Object> made = klass->CreateUninitialized();
    if (made.IsNull())
        managed::Raise<ArgumentException>("the delegate type cannot be instantiated");
    managed::Ref<Delegate> combined = managed::Cast<Delegate>(made);
    managed::Ref<managed::Array<managed::Ref<Delegate>>> list = managed::NewArray<managed::Ref<Delegate>>(static_cast<int32_t>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i)
        list->Data()[i] = entries[i];
    combined->SetInvocationList(list);
    return combined;
}
}

managed::Ref<Object> Delegate::get_Target() const
{
    if (!_invocationList.IsNull())
    {
        int32_t count = _invocationList->get_Length();
        return _invocationList->Data()[count - 1]->get_Target();
    }
    return _target;
}

Object* Delegate::LastEntryTarget() const noexcept
{
    int32_t count = _invocationList.Get()->get_Length();
    return _invocationList.Get()->Data()[count - 1].Get()->GetTargetObject();
}

const managed::Method* Delegate::GetMethodInfo() const
{
    if (!_invocationList.IsNull())
    {
        int32_t count = _invocationList->get_Length();
        return _invocationList->Data()[count - 1]->GetMethodInfo();
    }
    if (m_Kind != BindingKind::Method)
        return nullptr;
    const managed::Method* method;
    std::memcpy(&method, m_Binding.data(), sizeof(method));
    return method;
}

void Delegate::SetBinding(BindingKind kind, const void* typeTag, const void* bytes, size_t size)
{
    m_Kind = kind;
    m_TypeTag = typeTag;
    m_Binding.fill(0);
    if (bytes != nullptr && size <= m_Binding.size())
        std::memcpy(m_Binding.data(), bytes, size);
}

bool Delegate::SameBinding(const Delegate* a, const Delegate* b) noexcept
{
    if (a == b)
        return true;
    if (a == nullptr || b == nullptr || a->GetClass() != b->GetClass())
        return false;
    if (a->m_Kind != b->m_Kind || a->m_Kind == BindingKind::Functor || a->m_Kind == BindingKind::None)
        return false;
    return a->m_TypeTag == b->m_TypeTag && a->_target.GetObject() == b->_target.GetObject() && a->m_Binding == b->m_Binding;
}

bool Delegate::SameCallable(const Delegate* a, const Delegate* b) noexcept
{
    if (a == b)
        return true;
    if (a == nullptr || b == nullptr || a->m_Kind != b->m_Kind || a->m_Kind == BindingKind::Functor || a->m_Kind == BindingKind::None)
        return false;
    return a->m_TypeTag == b->m_TypeTag && a->m_Binding == b->m_Binding;
}

int32_t Delegate::GetInvocationCount() const
{
    return _invocationList.IsNull() ? 1 : _invocationList->get_Length();
}

managed::Ref<Delegate> Delegate::GetInvocationEntry(int32_t index) const
{
    if (_invocationList.IsNull())
    {
        if (index != 0)
            managed::Raise<IndexOutOfRangeException>();
        return managed::Ref<Delegate>(const_cast<Delegate*>(this));
    }
    return (*_invocationList)[index];
}

bool Delegate::Equals(const managed::Ref<Object>& other)
{
    if (other.GetObject() == this)
        return true;
    if (other.IsNull() || other->GetClass() != GetClass())
        return false;
    Delegate* that = static_cast<Delegate*>(other.Get());
    int32_t count = GetInvocationCount();
    if (count != that->GetInvocationCount())
        return false;
    for (int32_t i = 0; i < count; ++i)
        if (!SameBinding(GetInvocationEntry(i).Get(), that->GetInvocationEntry(i).Get()))
            return false;
    return true;
}

int32_t Delegate::GetHashCode()
{
    managed::Ref<Delegate> first = GetInvocationEntry(0);
    uint64_t hash = reinterpret_cast<uintptr_t>(GetClass());
    hash = hash * 31 + reinterpret_cast<uintptr_t>(first->_target.GetObject());
    if (first->m_Kind == BindingKind::Functor)
        hash = hash * 31 + reinterpret_cast<uintptr_t>(first.GetObject());
    else
        for (unsigned char byte : first->m_Binding)
            hash = hash * 31 + byte;
    return static_cast<int32_t>(hash ^ (hash >> 32));
}

managed::Ref<Delegate> Delegate::Combine(const managed::Ref<Delegate>& a, const managed::Ref<Delegate>& b)
{
    if (a.IsNull())
        return b;
    if (b.IsNull())
        return a;
    if (a->GetClass() != b->GetClass())
        managed::Raise<ArgumentException>("Delegates must be of the same type.");
    std::vector<managed::Ref<Delegate>> entries = DelegateFile::EntriesOf(a);
    std::vector<managed::Ref<Delegate>> more = DelegateFile::EntriesOf(b);
    entries.insert(entries.end(), more.begin(), more.end());
    return DelegateFile::MakeCombined(a->GetClass(), entries);
}

managed::Ref<Delegate> Delegate::Remove(const managed::Ref<Delegate>& source, const managed::Ref<Delegate>& value)
{
    if (source.IsNull())
        return managed::Ref<Delegate>();
    if (value.IsNull())
        return source;
    if (source->GetClass() != value->GetClass())
        managed::Raise<ArgumentException>("Delegates must be of the same type.");
    std::vector<managed::Ref<Delegate>> entries = DelegateFile::EntriesOf(source);
    std::vector<managed::Ref<Delegate>> removed = DelegateFile::EntriesOf(value);
    if (removed.size() > entries.size())
        return source;
    // The last place where the whole list of `value` occurs.
    for (size_t start = entries.size() - removed.size() + 1; start-- > 0;)
    {
        bool match = true;
        for (size_t k = 0; k < removed.size() && match; ++k)
            match = SameBinding(entries[start + k].Get(), removed[k].Get());
        if (!match)
            continue;
        entries.erase(entries.begin() + static_cast<ptrdiff_t>(start), entries.begin() + static_cast<ptrdiff_t>(start + removed.size()));
        return DelegateFile::MakeCombined(source->GetClass(), entries);
    }
    return source;
}
}

namespace managed
{
namespace SharedFieldLocks
{
// Striped: unrelated event fields rarely wait for each other.
constexpr size_t kSharedFieldLockCount = 16;
std::mutex g_SharedFieldLocks[kSharedFieldLockCount];

std::mutex& SharedFieldLock(const void* field) noexcept
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(field);
    return g_SharedFieldLocks[(address >> 4) % kSharedFieldLockCount];
}
}

void detail::LockSharedField(const void* field) noexcept
{
    SharedFieldLocks::SharedFieldLock(field).lock();
}

void detail::UnlockSharedField(const void* field) noexcept
{
    SharedFieldLocks::SharedFieldLock(field).unlock();
}

Ref<System::Object> detail::InvokeReflected(const Method* method, System::Object* target, void** arguments)
{
    if (method == nullptr)
        ThrowNullReference();
    return method->Invoke(method->IsStatic() ? nullptr : target, arguments);
}
}

KELVO_REFLECT_IN(System::Delegate, managed::kCorlibName)
{
    KELVO_FIELD(_target).Private();
    KELVO_FIELD(_invocationList).Private();
    KELVO_METHOD(get_Target);
    c.Abstract();
}

KELVO_REFLECT_IN(System::MulticastDelegate, managed::kCorlibName)
{
    c.Abstract();
}
