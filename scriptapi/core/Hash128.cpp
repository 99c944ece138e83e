#include "scriptapi/core/Hash128.h"

#include "Platform/ScriptRuntime/Reflection.h"

namespace KelvoEngine
{
Hash128 Hash128::Parse(const managed::Ref<System::String>& hashString)
{
    Hash128 result;
    KELVO_ICALL(void(System::String*, Hash128*), "KelvoEngine.Hash128::Parse_Injected(System.String,KelvoEngine.Hash128&)")(
        hashString.Get(), &result);
    return result;
}

managed::Ref<System::String> Hash128::Internal_Hash128ToString(const Hash128& hash)
{
    return KELVO_ICALL(managed::Ref<System::String>(const Hash128*),
        "KelvoEngine.Hash128::Internal_Hash128ToString_Injected(KelvoEngine.Hash128&)")(&hash);
}

int32_t Hash128::CompareTo(const managed::Ref<System::Object>& obj) const
{
    if (obj.GetObject() == nullptr || obj->GetClass() != StaticClass())
        return 1;
    return CompareTo(managed::Unbox<Hash128>(obj));
}

bool Hash128::Equals(const managed::Ref<System::Object>& other) const
{
    if (other.GetObject() == nullptr || other->GetClass() != StaticClass())
        return false;
    return Equals(managed::Unbox<Hash128>(other));
}
}

KELVO_REFLECT(KelvoEngine::Hash128)
{
    KELVO_FIELD(word0);
    KELVO_FIELD(word1);
    KELVO_FIELD(word2);
    KELVO_FIELD(word3);
}
