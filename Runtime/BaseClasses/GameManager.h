#pragma once
// The manager bases: GameManager, GlobalGameManager (project-wide: player settings, input,
// tags and layers, time, quality ...) and LevelGameManager (per scene: render, lightmap,
// occlusion and navigation settings). None holds fields of its own. A manager is reached
// through its fixed slot of the manager table (ManagerContext.h) and leaves that slot when
// it is destroyed.

#include "Runtime/BaseClasses/BaseObject.h"

class GameManager : public Object
{
    KELVO_DECLARE_OBJECT(GameManager, Object)
public:
    GameManager(MemLabelId label, CreationMode mode) : Object(label, mode) {}

    // Clears every slot of the manager table that holds this manager. Subclasses that
    // override it call it.
    void ReleaseMainThreadResources() override;
    // Whether the manager holds data worth keeping (per-scene settings answer for
    // themselves).
    virtual bool HasContent() const { return true; }

protected:
    ~GameManager() override;
};

class GlobalGameManager : public GameManager
{
    KELVO_DECLARE_OBJECT(GlobalGameManager, GameManager)
public:
    GlobalGameManager(MemLabelId label, CreationMode mode) : GameManager(label, mode) {}
    // The class name.
    const char* GetName() const override;

protected:
    ~GlobalGameManager() override;
};

class LevelGameManager : public GameManager
{
    KELVO_DECLARE_OBJECT(LevelGameManager, GameManager)
public:
    LevelGameManager(MemLabelId label, CreationMode mode) : GameManager(label, mode) {}
    // The class name.
    const char* GetName() const override;

protected:
    ~LevelGameManager() override;
};
