#pragma once
// LightManager: the process-wide registry of the lights that are active and enabled, in
// registration order, in one intrusive list (each light's own node). It tells listeners
// when a light is added, removed or changed, answers which lights of a type affect a layer,
// and owns the transform-change system "LightManager::kSystemTRS" (position, rotation and
// scale) through which moved lights get their cached matrices refreshed lazily: a move only
// sets a flag, and the first reader that needs matrices updates every moved light at once.
//
// Created by the render settings' class initialisation, destroyed by its cleanup. Main
// thread only; jobs work on the SharedLightData references culling takes from the list.

#include <cstdint>
#include "Runtime/BaseClasses/BaseBehaviourManager.h"
#include "Runtime/Utilities/dynamic_array.h"

class Light;
class TransformChangeDispatch;

class LightManager
{
public:
    static constexpr const char* kTRSSystemName = "LightManager::kSystemTRS";
    // Position, rotation and scale changes.
    static constexpr uint32_t kTRSChangeKinds = 7;

    // Told, in listener order, when a light joins or leaves the list or changes.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void OnLightAdded(Light& light) {}
        virtual void OnLightRemoved(Light& light) {}
        virtual void OnLightChanged(Light& light) {}
    };

    // Registers the TRS system with the dispatch (none: no lazy refresh, lights always
    // count as moved).
    explicit LightManager(TransformChangeDispatch* dispatch);
    // Unlinks every light still listed and gives the TRS system back.
    ~LightManager();
    LightManager(const LightManager&) = delete;
    LightManager& operator=(const LightManager&) = delete;

    // ---- the list
    // Appends the light (moving it to the end when listed), makes its transform interesting
    // to the TRS system, then tells the listeners.
    void AddLight(Light& light);
    // Unlinks the light, drops its transform's interest, tells the listeners.
    void RemoveLight(Light& light);
    void NotifyLightChanged(Light& light);
    // The listed lights of that type whose culling mask has bit (layer mod 32), in list order.
    dynamic_array<Light*> GetLights(int32_t type, int32_t layer) const;
    // The first listed light (null when none) and the one after a listed light (null at the end).
    Light* GetFirstLight() const;
    Light* GetNextLight(Light& light) const;
    size_t GetLightCount() const;

    // ---- listeners (not owned)
    void AddListener(Listener& listener);
    void RemoveListener(Listener& listener);

    // ---- moved lights
    // False for an unlisted light; else true exactly when its transform's TRS flag is clear.
    bool IsTransformUnchanged(const Light& light) const;
    // Collects every flagged transform (clearing the flags) and updates its listed light.
    // Returns how many lights were updated.
    size_t UpdateChangedLights();
    int32_t GetTRSSystem() const { return m_TRSSystem; }

private:
    void SetInterest(Light& light, bool on);

    BehaviourListNode m_Head; // the list head: linked to itself while empty
    dynamic_array<Listener*> m_Listeners;
    TransformChangeDispatch* m_Dispatch; // not owned; null without transform dispatch
    int32_t m_TRSSystem = -1;
};

// The manager between the render settings' class initialisation and cleanup, else null.
LightManager* GetLightManagerPtr();
LightManager& GetLightManager();
// Creates the manager over the engine's transform dispatch (nothing when it exists).
void InitializeLightManager();
// Destroys the manager (nothing when there is none).
void CleanupLightManager();
// Light::UpdateHalo and Light::UpdateFlare for every listed light, after the render
// settings were applied.
void UpdateAllLightHalosAndFlares();
