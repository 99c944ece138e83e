#include "Runtime/BaseClasses/MessageIdentifiers.h"

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/EngineClassTable.h"

namespace MessageIdentifiersDetail
{
constexpr RTTI MakeIdentityRecord(const char* name)
{
    RTTI record;
    record.className = name;
    record.module = "Core";
    return record;
}

constinit RTTI g_SpriteTilingPropertyChange = MakeIdentityRecord("SpriteTilingPropertyChange");
constinit RTTI g_TilemapChange = MakeIdentityRecord("TilemapChange");
constinit RTTI g_TilemapTileChange = MakeIdentityRecord("TilemapTileChange");
constinit RTTI g_ControllerColliderHit = MakeIdentityRecord("ControllerColliderHit");

// The table's records are constant-initialised, so identifiers may point at them from
// static initialisers.
const RTTI* Class(int32_t persistentClassID)
{
    return &GetEngineClassType(persistentClassID);
}

constexpr uint32_t kScripts = MessageIdentifier::kSendToScripts;
constexpr uint32_t kScriptsWhileEnabled = MessageIdentifier::kSendToScripts | MessageIdentifier::kDontSendToDisabled;
constexpr uint32_t kScriptsMasked = MessageIdentifier::kSendToScripts | MessageIdentifier::kUseMessageMask;
constexpr uint32_t kMaskedWhileEnabled = MessageIdentifier::kDontSendToDisabled | MessageIdentifier::kUseMessageMask;
constexpr uint32_t kScriptsMaskedWhileEnabled = kScriptsWhileEnabled | MessageIdentifier::kUseMessageMask;
}

const RTTI& GetSpriteTilingPropertyChangeParameterType()
{
    return MessageIdentifiersDetail::g_SpriteTilingPropertyChange;
}

const RTTI& GetTilemapChangeParameterType()
{
    return MessageIdentifiersDetail::g_TilemapChange;
}

const RTTI& GetTilemapTileChangeParameterType()
{
    return MessageIdentifiersDetail::g_TilemapTileChange;
}

const RTTI& GetControllerColliderHitParameterType()
{
    return MessageIdentifiersDetail::g_ControllerColliderHit;
}

// The identifiers join the global list in this order.

MessageIdentifier kOnDidModifyAnimatorController("OnDidModifyAnimatorController", MessageIdentifier::kNoOptions);
MessageIdentifier kOnDidModifyOverrideClip("OnDidModifyOverrideClip", MessageIdentifier::kNoOptions);
MessageIdentifier kOnGridDimensionsChanged("OnGridDimensionsChanged", MessageIdentifier::kNoOptions);
MessageIdentifier kForceRecreateCollider("ForceRecreateCollider", MessageIdentifier::kNoOptions);
MessageIdentifier kOnLayersChanged("OnLayersChanged", MessageIdentifier::kNoOptions);
MessageIdentifier kOnDidModifyMeshBounds("OnDidModifyMeshBounds", MessageIdentifier::kNoOptions);
MessageIdentifier kOnDidModifyMesh("OnDidModifyMesh", MessageIdentifier::kNoOptions);
MessageIdentifier kOnMeshFilterChanged("OnMeshFilterChanged", MessageIdentifier::kNoOptions);
MessageIdentifier kOnDidModifyMotion("OnDidModifyMotion", MessageIdentifier::kNoOptions);
MessageIdentifier kOnDidDeleteMotion("OnDidDeleteMotion", MessageIdentifier::kNoOptions);
MessageIdentifier kOnDidModifyAvatar("OnDidModifyAvatar", MessageIdentifier::kNoOptions);

MessageIdentifier kOnDidAddComponent("OnDidAddComponent", MessageIdentifier::kNoOptions, MessageIdentifiersDetail::Class(kClassIDComponent));
MessageIdentifier kOnDidRemoveComponent("OnDidRemoveComponent", MessageIdentifier::kNoOptions, MessageIdentifiersDetail::Class(kClassIDComponent));
MessageIdentifier kOnSetPolygon2D("OnSetPolygon2D", MessageIdentifier::kNoOptions, MessageIdentifiersDetail::Class(kClassIDPseudoPolygon2D));
MessageIdentifier kOnDidModifyMeshDelete("OnDidModifyMeshDelete", MessageIdentifier::kNoOptions, MessageIdentifiersDetail::Class(kClassIDMesh));
MessageIdentifier kOnAnimatorMoveBuiltin("OnAnimatorMoveBuiltin", MessageIdentifier::kNoOptions, MessageIdentifiersDetail::Class(kClassIDPseudoRootMotionData));
MessageIdentifier kOnCompositeColliderAdded("OnCompositeColliderAdded", MessageIdentifier::kNoOptions, MessageIdentifiersDetail::Class(kClassIDCompositeCollider2D));
MessageIdentifier kOnCompositeColliderRemoved("OnCompositeColliderRemoved", MessageIdentifier::kNoOptions, MessageIdentifiersDetail::Class(kClassIDCompositeCollider2D));
MessageIdentifier kOnDidChangeMotionEvents("OnDidChangeMotionEvents", MessageIdentifier::kNoOptions, MessageIdentifiersDetail::Class(kClassIDAnimationClip));
MessageIdentifier kOnSpriteTilingPropertyChange("OnSpriteTilingPropertyChange", MessageIdentifier::kNoOptions,
    &MessageIdentifiersDetail::g_SpriteTilingPropertyChange);
MessageIdentifier kOnTilemapChanged("OnTilemapChanged", MessageIdentifier::kNoOptions, &MessageIdentifiersDetail::g_TilemapChange);
MessageIdentifier kOnTilemapTilePreChange("kOnTilemapTilePreChange", MessageIdentifier::kNoOptions, &MessageIdentifiersDetail::g_TilemapTileChange);
MessageIdentifier kOnTilemapTileChanged("kOnTilemapTileChanged", MessageIdentifier::kNoOptions, &MessageIdentifiersDetail::g_TilemapTileChange);

MessageIdentifier kOnCanvasGroupChanged("OnCanvasGroupChanged", MessageIdentifiersDetail::kScripts);
MessageIdentifier kOnCanvasHierarchyChanged("OnCanvasHierarchyChanged", MessageIdentifiersDetail::kScripts);
MessageIdentifier kOnBecameVisible("OnBecameVisible", MessageIdentifiersDetail::kScripts);
MessageIdentifier kOnBecameInvisible("OnBecameInvisible", MessageIdentifiersDetail::kScripts);
MessageIdentifier kOnParticleTrigger("OnParticleTrigger", MessageIdentifiersDetail::kScripts);
MessageIdentifier kOnParticleSystemStopped("OnParticleSystemStopped", MessageIdentifiersDetail::kScripts);
MessageIdentifier kOnApplicationQuit("OnApplicationQuit", MessageIdentifiersDetail::kScripts);
MessageIdentifier kOnRectTransformRemoved("OnRectTransformRemoved", MessageIdentifiersDetail::kScripts);
MessageIdentifier kOnRectTransformDimensionsChange("OnRectTransformDimensionsChange", MessageIdentifiersDetail::kScripts);
MessageIdentifier kOnBeforeTransformParentChanged("OnBeforeTransformParentChanged", MessageIdentifiersDetail::kScripts);
MessageIdentifier kOnTransformParentChanged("OnTransformParentChanged", MessageIdentifiersDetail::kScripts);
MessageIdentifier kOnTransformChildrenChanged("OnTransformChildrenChanged", MessageIdentifiersDetail::kScripts);

MessageIdentifier kOnTriggerEnter("OnTriggerEnter", MessageIdentifiersDetail::kScripts, MessageIdentifiersDetail::Class(kClassIDCollider));
MessageIdentifier kOnTriggerExit("OnTriggerExit", MessageIdentifiersDetail::kScripts, MessageIdentifiersDetail::Class(kClassIDCollider));
MessageIdentifier kOnJointBreak("OnJointBreak", MessageIdentifiersDetail::kScripts, MessageIdentifiersDetail::Class(kClassIDPseudoFloat));
MessageIdentifier kOnParticleCollision("OnParticleCollision", MessageIdentifiersDetail::kScripts, MessageIdentifiersDetail::Class(kClassIDGameObject));
MessageIdentifier kOnApplicationPause("OnApplicationPause", MessageIdentifiersDetail::kScripts, MessageIdentifiersDetail::Class(kClassIDPseudoBool));
MessageIdentifier kOnApplicationFocus("OnApplicationFocus", MessageIdentifiersDetail::kScripts, MessageIdentifiersDetail::Class(kClassIDPseudoBool));
MessageIdentifier kOnLevelWasLoaded("OnLevelWasLoaded", MessageIdentifiersDetail::kScripts, MessageIdentifiersDetail::Class(kClassIDPseudoInt));
MessageIdentifier kOnTerrainChanged("OnTerrainChanged", MessageIdentifiersDetail::kScripts, MessageIdentifiersDetail::Class(kClassIDPseudoInt), "TerrainChangedFlags");
MessageIdentifier kOnTriggerEnter2D("OnTriggerEnter2D", MessageIdentifiersDetail::kScripts, MessageIdentifiersDetail::Class(kClassIDCollider2D));
MessageIdentifier kOnTriggerExit2D("OnTriggerExit2D", MessageIdentifiersDetail::kScripts, MessageIdentifiersDetail::Class(kClassIDCollider2D));
MessageIdentifier kOnTriggerStay2D("OnTriggerStay2D", MessageIdentifiersDetail::kScripts, MessageIdentifiersDetail::Class(kClassIDCollider2D));
MessageIdentifier kOnJointBreak2D("OnJointBreak2D", MessageIdentifiersDetail::kScripts, MessageIdentifiersDetail::Class(kClassIDJoint2D));
MessageIdentifier kOnControllerColliderHit("OnControllerColliderHit", MessageIdentifiersDetail::kScripts,
    &MessageIdentifiersDetail::g_ControllerColliderHit);

MessageIdentifier kOnPreCull("OnPreCull", MessageIdentifiersDetail::kScriptsWhileEnabled);
MessageIdentifier kOnPostRender("OnPostRender", MessageIdentifiersDetail::kScriptsWhileEnabled);
MessageIdentifier kOnPreRender("OnPreRender", MessageIdentifiersDetail::kScriptsWhileEnabled);

MessageIdentifier kOnTriggerStay("OnTriggerStay", MessageIdentifiersDetail::kScriptsMasked, MessageIdentifiersDetail::Class(kClassIDCollider));
MessageIdentifier kOnCollisionEnter("OnCollisionEnter", MessageIdentifiersDetail::kScriptsMasked, MessageIdentifiersDetail::Class(kClassIDPseudoCollision));
MessageIdentifier kOnCollisionExit("OnCollisionExit", MessageIdentifiersDetail::kScriptsMasked, MessageIdentifiersDetail::Class(kClassIDPseudoCollision));
MessageIdentifier kOnCollisionStay("OnCollisionStay", MessageIdentifiersDetail::kScriptsMasked, MessageIdentifiersDetail::Class(kClassIDPseudoCollision));
MessageIdentifier kOnCollisionEnter2D("OnCollisionEnter2D", MessageIdentifiersDetail::kScriptsMasked, MessageIdentifiersDetail::Class(kClassIDPseudoCollision2D));
MessageIdentifier kOnCollisionExit2D("OnCollisionExit2D", MessageIdentifiersDetail::kScriptsMasked, MessageIdentifiersDetail::Class(kClassIDPseudoCollision2D));
MessageIdentifier kOnCollisionStay2D("OnCollisionStay2D", MessageIdentifiersDetail::kScriptsMasked, MessageIdentifiersDetail::Class(kClassIDPseudoCollision2D));

MessageIdentifier kOnDidVelocityChange("OnDidVelocityChange", MessageIdentifiersDetail::kMaskedWhileEnabled, MessageIdentifiersDetail::Class(kClassIDPseudoVector3f));

MessageIdentifier kOnWillRenderObject("OnWillRenderObject", MessageIdentifiersDetail::kScriptsMaskedWhileEnabled);
MessageIdentifier kOnAnimatorMove("OnAnimatorMove", MessageIdentifiersDetail::kScriptsMaskedWhileEnabled);
MessageIdentifier kOnAnimatorIK("OnAnimatorIK", MessageIdentifiersDetail::kScriptsMaskedWhileEnabled, MessageIdentifiersDetail::Class(kClassIDPseudoInt));
