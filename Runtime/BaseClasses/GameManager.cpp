#include "Runtime/BaseClasses/GameManager.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectDefines.h"

GameManager::~GameManager()
{
}

void GameManager::ReleaseMainThreadResources()
{
    Super::ReleaseMainThreadResources();
    RemoveManagerFromContext(this);
}

GlobalGameManager::~GlobalGameManager()
{
}

const char* GlobalGameManager::GetName() const
{
    return GetType().className;
}

LevelGameManager::~LevelGameManager()
{
}

const char* LevelGameManager::GetName() const
{
    return GetType().className;
}

KELVO_IMPLEMENT_NO_FIELDS_TRANSFER(GameManager)
KELVO_IMPLEMENT_ENGINE_CLASS(GameManager, kClassIDGameManager, "Core");
KELVO_IMPLEMENT_NO_FIELDS_TRANSFER(GlobalGameManager)
KELVO_IMPLEMENT_ENGINE_CLASS(GlobalGameManager, kClassIDGlobalGameManager, "Core");
KELVO_IMPLEMENT_NO_FIELDS_TRANSFER(LevelGameManager)
KELVO_IMPLEMENT_ENGINE_CLASS(LevelGameManager, kClassIDLevelGameManager, "Core");
