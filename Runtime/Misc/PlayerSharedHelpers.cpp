#include "Runtime/Misc/PlayerSharedHelpers.h"

#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Scripting/ScriptingObjects.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Threading/Thread.h"

void ReleaseAssetReference(const AssetReferenceHandle& handle)
{
    if (handle.instanceID == 0)
        return;
    if (AssetReferenceStorage* storage = GetAssetReferenceStorage())
        storage->Release(handle.instanceID);
}

void ResetAssetReference(AssetReferenceHandle& handle)
{
    handle.instanceID = 0;
}

int32_t ScriptStringToPropertyID(const ScriptingStringPtr& string)
{
    if (string.IsNull())
        return -1;
    return FastPropertyName(Scripting::ScriptingStringToCore(string).c_str()).index;
}

void SleepShort()
{
    Thread::Sleep(0.01);
}
