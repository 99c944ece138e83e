#include "Platform/ClassLibrary/Cloning.h"

#include <cstring>
#include <vector>
#include "Platform/ScriptRuntime/Class.h"

namespace System
{
namespace CloningFile
{
managed::Ref<Object>& ReferenceAt(Object* object, int32_t offset)
{
    return *reinterpret_cast<managed::Ref<Object>*>(reinterpret_cast<char*>(object) + offset);
}

void CopyField(const managed::Field& field, Object* source, Object* target)
{
    const int32_t offset = field.GetOffset();
    if (field.GetStorage() == managed::FieldStorage::Reference)
    {
        ReferenceAt(target, offset) = ReferenceAt(source, offset);
        return;
    }
    managed::Class* type = field.GetType();
    const size_t size = type != nullptr && type->IsValueType() ? static_cast<size_t>(type->GetStorageSize()) : sizeof(void*);
    if (field.GetStorage() == managed::FieldStorage::Struct)
    {
        // The references inside the copied value: the target's old ones are dropped, the
        // copied ones counted once more.
        const std::vector<int32_t>& inner = type->GetReferenceOffsets();
        for (int32_t at : inner)
            ReferenceAt(target, offset + at) = managed::Ref<Object>();
        std::memcpy(reinterpret_cast<char*>(target) + offset, reinterpret_cast<const char*>(source) + offset, size);
        for (int32_t at : inner)
            if (Object* held = ReferenceAt(target, offset + at).Get())
                held->AddReference();
        return;
    }
    std::memcpy(reinterpret_cast<char*>(target) + offset, reinterpret_cast<const char*>(source) + offset, size);
}
}

managed::Ref<Object> MemberwiseClone(Object* source)
{
    if (source == nullptr)
        managed::Raise<NullReferenceException>();
    managed::Class* klass = source->GetClass();
    managed::Ref<Object> copy = klass->CreateUninitialized();
    if (copy.IsNull())
        managed::Raise<NotSupportedException>(managed::Str(("Cannot clone an instance of " + klass->GetFullName() + ".").c_str()));
    for (managed::Class* level = klass; level != nullptr; level = level->GetParent())
        for (const managed::Field* field : level->GetFields())
            if (!field->IsStatic())
                CloningFile::CopyField(*field, source, copy.Get());
    return copy;
}
}

KELVO_REFLECT_IN(System::ICloneable, managed::kCorlibName) {}
