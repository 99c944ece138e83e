// The Transform's repair after loading and the lookups between name paths and transforms.

#include <cmath>
#include <cstring>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/Transform.h"

namespace TransformPathsDetail
{
constexpr int32_t kMaxPathSearchDepth = 2000;
// Nesting of the recursive search (main thread only).
int32_t g_PathSearchDepth = 0;

struct DepthGuard
{
    DepthGuard() { ++g_PathSearchDepth; }
    ~DepthGuard() { --g_PathSearchDepth; }
};

float FiniteOrZero(float value)
{
    return std::isfinite(value) ? value : 0.0f;
}

bool ListIsChild(const dynamic_array<Transform*>& children, const Transform* child)
{
    for (const Transform* c : children)
    {
        if (c == child)
            return true;
    }
    return false;
}

// The scene-root form of a path ("/Root/Child"): rest is the text after the "/".
Transform* FindFromSceneRoots(const char* rest, bool activeOnly);

// The first game object of an active list whose name is the first component of `rest` (a
// root only when rootsOnly); the remainder is matched among its children.
Transform* SearchActiveList(const GameObjectListNode* head, const char* rest, bool rootsOnly)
{
    if (head == nullptr)
        return nullptr;
    const size_t restLength = std::strlen(rest);
    for (const GameObjectListNode* node = head->next; node != nullptr && node != head; node = node->next)
    {
        const GameObject* gameObject = node->gameObject;
        if (gameObject == nullptr)
            continue;
        const char* name = gameObject->GetName();
        const size_t nameLength = std::strlen(name);
        // The name must be a whole path component: "/Player/Hand" does not lead into
        // "PlayerTwo", nor "/PlayerTwo/Hand" into "Player".
        if (nameLength > restLength || std::strncmp(name, rest, nameLength) != 0 || (rest[nameLength] != '\0' && rest[nameLength] != '/'))
            continue;
        Transform* transform = gameObject->QueryComponent<Transform>();
        if (transform == nullptr || (rootsOnly && transform->GetParent() != nullptr))
            continue;
        const char* remainder = rest + nameLength;
        if (*remainder == '/')
            ++remainder;
        if (*remainder == '\0')
            return transform;
        if (Transform* found = FindRelativeTransformWithPath(*transform, remainder, true))
            return found;
    }
    return nullptr;
}

Transform* FindFromSceneRoots(const char* rest, bool /*activeOnly: scene roots are active ones*/)
{
    return FindActiveTransformWithPath(rest, true);
}
}

void Transform::CheckConsistency()
{
    using namespace TransformPathsDetail;
    Super::CheckConsistency();

    m_LocalRotation = Quaternionf(FiniteOrZero(m_LocalRotation.x), FiniteOrZero(m_LocalRotation.y), FiniteOrZero(m_LocalRotation.z),
        FiniteOrZero(m_LocalRotation.w));
    m_LocalPosition = Vector3f(FiniteOrZero(m_LocalPosition.x), FiniteOrZero(m_LocalPosition.y), FiniteOrZero(m_LocalPosition.z));
    m_LocalScale = Vector3f(FiniteOrZero(m_LocalScale.x), FiniteOrZero(m_LocalScale.y), FiniteOrZero(m_LocalScale.z));
    const float length = sqrtf(Dot(m_LocalRotation, m_LocalRotation));
    if (length < 1e-5f)
        m_LocalRotation = Quaternionf::identity();
    else if (std::fabs(length - 1.0f) >= 1e-5f)
        m_LocalRotation = Quaternionf(m_LocalRotation.x / length, m_LocalRotation.y / length, m_LocalRotation.z / length, m_LocalRotation.w / length);

    if (m_Father != nullptr && !ListIsChild(m_Father->m_Children, this))
        m_Father->m_Children.push_back(this);

    for (size_t i = 0; i < m_Children.size();)
    {
        Transform* child = m_Children[i];
        if (child == nullptr)
        {
            ErrorStringObject("CheckConsistency: Transform child can't be loaded", GetInstanceID());
            m_Children.erase(m_Children.begin() + i);
            continue;
        }
        if (child->m_Father != this)
        {
            ErrorStringObject("CheckConsistency: Transform child has another parent", child->GetInstanceID());
            m_Children.erase(m_Children.begin() + i);
            continue;
        }
        bool removed = false;
        for (size_t j = i + 1; j < m_Children.size();)
        {
            if (m_Children[j] == child)
            {
                m_Children.erase(m_Children.begin() + j);
                removed = true;
            }
            else
                ++j;
        }
        if (removed)
            ErrorStringObject("CheckConsistency: Transform child is linked multiple times to parent; removed extraneous links from parent",
                child->GetInstanceID());
        ++i;
    }
}

core::string Transform::GetTransformPath(const Transform* ancestor) const
{
    core::string path(kMemString);
    path.reserve(512);
    if (ancestor == this)
        return path;
    // Nearest first, then joined root-most first.
    dynamic_array<const Transform*> chain(kMemTempAlloc);
    for (const Transform* t = this; t != nullptr && t != ancestor; t = t->m_Father)
        chain.push_back(t);
    for (size_t i = chain.size(); i > 0; --i)
    {
        const char* name = chain[i - 1]->GetName();
        path.append(name, std::strlen(name));
        if (i > 1)
            path.append("/", 1);
    }
    return path;
}

Transform* FindActiveTransformWithPath(const char* path, bool rootsOnly)
{
    using namespace TransformPathsDetail;
    if (path == nullptr || *path == '\0')
        return nullptr;
    if (Transform* found = SearchActiveList(GameObject::GetTaggedActiveGameObjects(), path, rootsOnly))
        return found;
    return SearchActiveList(GameObject::GetUntaggedActiveGameObjects(), path, rootsOnly);
}

Transform* FindRelativeTransformWithPath(Transform& transform, const char* path, bool activeOnly)
{
    using namespace TransformPathsDetail;
    const DepthGuard guard;
    if (g_PathSearchDepth > kMaxPathSearchDepth || path == nullptr)
        return nullptr;
    if (*path == '\0')
        return &transform;
    if (*path == '/')
        return FindFromSceneRoots(path + 1, activeOnly);

    const char* slash = std::strchr(path, '/');
    const size_t length = slash != nullptr ? static_cast<size_t>(slash - path) : std::strlen(path);
    const char* rest = slash != nullptr ? slash + 1 : nullptr;

    if (length == 2 && path[0] == '.' && path[1] == '.')
    {
        Transform* parent = transform.GetParent();
        if (rest == nullptr || parent == nullptr)
            return parent;
        return FindRelativeTransformWithPath(*parent, rest, false);
    }

    for (size_t i = 0; i < transform.GetChildCount(); ++i)
    {
        Transform* child = transform.GetChild(i);
        if (child == nullptr)
            continue;
        if (activeOnly && (child->GetGameObjectPtr() == nullptr || !child->GetGameObjectPtr()->IsActive()))
            continue;
        const char* name = child->GetName();
        if (std::strlen(name) != length || std::strncmp(name, path, length) != 0)
            continue;
        if (rest == nullptr)
            return child;
        if (Transform* found = FindRelativeTransformWithPath(*child, rest, false))
            return found;
    }
    return nullptr;
}
