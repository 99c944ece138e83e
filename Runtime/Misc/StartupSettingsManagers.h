#pragma once
// The two settings managers that start-up loads early (slots 6 and 11 of the manager table)
// and whose fields belong to the rendering code: until it gives them their fields, both
// are field-less global managers whose stored form is the bare root "Base" of their class
// name, so that the manager file loads and its slots are filled.

#include "Runtime/BaseClasses/GameManager.h"

class GraphicsSettings final : public GlobalGameManager
{
    KELVO_DECLARE_OBJECT(GraphicsSettings, GlobalGameManager)
public:
    GraphicsSettings(MemLabelId label, CreationMode mode) : GlobalGameManager(label, mode) {}

protected:
    ~GraphicsSettings() override = default;
};

class QualitySettings final : public GlobalGameManager
{
    KELVO_DECLARE_OBJECT(QualitySettings, GlobalGameManager)
public:
    QualitySettings(MemLabelId label, CreationMode mode) : GlobalGameManager(label, mode) {}

protected:
    ~QualitySettings() override = default;
};

// Slot 6 and slot 11 of the manager table; null when not loaded.
GraphicsSettings* GetGraphicsSettingsPtr();
QualitySettings* GetQualitySettingsPtr();
