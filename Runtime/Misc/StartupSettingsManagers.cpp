#include "Runtime/Misc/StartupSettingsManagers.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectDefines.h"

KELVO_IMPLEMENT_NO_FIELDS_TRANSFER(GraphicsSettings)
KELVO_IMPLEMENT_ENGINE_CLASS(GraphicsSettings, kClassIDGraphicsSettings, "Core");

KELVO_IMPLEMENT_NO_FIELDS_TRANSFER(QualitySettings)
KELVO_IMPLEMENT_ENGINE_CLASS(QualitySettings, kClassIDQualitySettings, "Core");

GraphicsSettings* GetGraphicsSettingsPtr()
{
    return dynamic_kelvo_cast<GraphicsSettings>(GetManagerFromContext(kManagerGraphicsSettings));
}

QualitySettings* GetQualitySettingsPtr()
{
    return dynamic_kelvo_cast<QualitySettings>(GetManagerFromContext(kManagerQualitySettings));
}
