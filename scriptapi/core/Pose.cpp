#include "scriptapi/core/Pose.h"

#include "Platform/ScriptRuntime/Reflection.h"
#include "Platform/ScriptRuntime/Static.h"
#include "scriptapi/core/KelvoString.h"

namespace KelvoEngine
{
namespace PoseScript
{
// The identity pose, stored once as the static constructor does.
struct Statics
{
    Pose identity{Vector3::get_zero(), Quaternion::get_identity()};
};
managed::Static<Statics> s_Pose;
}

Pose Pose::get_identity()
{
    return PoseScript::s_Pose->identity;
}

bool Pose::Equals(const managed::Ref<System::Object>& other) const
{
    return VectorMath::BoxedEquals(*this, other);
}

managed::Ref<System::String> Pose::ToString() const
{
    return KelvoString::Format(managed::Str("({0}, {1})"), position.ToString(), rotation.ToString());
}
}

KELVO_REFLECT(KelvoEngine::Pose)
{
    KELVO_FIELD(position);
    KELVO_FIELD(rotation);
}
