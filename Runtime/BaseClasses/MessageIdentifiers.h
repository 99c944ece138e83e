#pragma once
// Every message of the engine, in one table (MessageIdentifiers.cpp): name, options and
// parameter type. A module that sends or handles a message uses the identifier from here;
// a new message is added to the table, never declared elsewhere.
//
// Parameters are pseudo types ("int", "bool", "float", "Vector3f", "Collision",
// "Collision2D", "RootMotionData", "Polygon2D"), engine classes, or records private to one
// module (below), which are never registered and serve only as the parameter's identity.

#include "Runtime/BaseClasses/MessageIdentifier.h"

// Number of identifiers in the table.
constexpr int32_t kEngineMessageCount = 62;

// Options 0, no parameter.
extern MessageIdentifier kOnDidModifyAnimatorController;
extern MessageIdentifier kOnDidModifyOverrideClip;
extern MessageIdentifier kOnGridDimensionsChanged;
extern MessageIdentifier kForceRecreateCollider;
extern MessageIdentifier kOnLayersChanged;
extern MessageIdentifier kOnDidModifyMeshBounds;
extern MessageIdentifier kOnDidModifyMesh;
extern MessageIdentifier kOnMeshFilterChanged;
extern MessageIdentifier kOnDidModifyMotion;
extern MessageIdentifier kOnDidDeleteMotion;
extern MessageIdentifier kOnDidModifyAvatar;

// Options 0 with a parameter.
extern MessageIdentifier kOnDidAddComponent; // Kelvo::Component
extern MessageIdentifier kOnDidRemoveComponent; // Kelvo::Component
extern MessageIdentifier kOnSetPolygon2D; // "Polygon2D"
extern MessageIdentifier kOnDidModifyMeshDelete; // Mesh
extern MessageIdentifier kOnAnimatorMoveBuiltin; // "RootMotionData"
extern MessageIdentifier kOnCompositeColliderAdded; // CompositeCollider2D
extern MessageIdentifier kOnCompositeColliderRemoved; // CompositeCollider2D
extern MessageIdentifier kOnDidChangeMotionEvents; // AnimationClip
extern MessageIdentifier kOnSpriteTilingPropertyChange; // GetSpriteTilingPropertyChangeParameterType
extern MessageIdentifier kOnTilemapChanged; // GetTilemapChangeParameterType
extern MessageIdentifier kOnTilemapTilePreChange; // GetTilemapTileChangeParameterType
extern MessageIdentifier kOnTilemapTileChanged; // GetTilemapTileChangeParameterType

// Options 1 (also to scripts), no parameter.
extern MessageIdentifier kOnCanvasGroupChanged;
extern MessageIdentifier kOnCanvasHierarchyChanged;
extern MessageIdentifier kOnBecameVisible;
extern MessageIdentifier kOnBecameInvisible;
extern MessageIdentifier kOnParticleTrigger;
extern MessageIdentifier kOnParticleSystemStopped;
extern MessageIdentifier kOnApplicationQuit;
extern MessageIdentifier kOnRectTransformRemoved;
extern MessageIdentifier kOnRectTransformDimensionsChange;
extern MessageIdentifier kOnBeforeTransformParentChanged;
extern MessageIdentifier kOnTransformParentChanged;
extern MessageIdentifier kOnTransformChildrenChanged;

// Options 1 with a parameter.
extern MessageIdentifier kOnTriggerEnter; // Collider
extern MessageIdentifier kOnTriggerExit; // Collider
extern MessageIdentifier kOnJointBreak; // "float"
extern MessageIdentifier kOnParticleCollision; // GameObject
extern MessageIdentifier kOnApplicationPause; // "bool"
extern MessageIdentifier kOnApplicationFocus; // "bool"
extern MessageIdentifier kOnLevelWasLoaded; // "int"
extern MessageIdentifier kOnTerrainChanged; // "int", scripts see "TerrainChangedFlags"
extern MessageIdentifier kOnTriggerEnter2D; // Collider2D
extern MessageIdentifier kOnTriggerExit2D; // Collider2D
extern MessageIdentifier kOnTriggerStay2D; // Collider2D
extern MessageIdentifier kOnJointBreak2D; // Joint2D
extern MessageIdentifier kOnControllerColliderHit; // GetControllerColliderHitParameterType

// Options 5 (scripts, only while enabled), no parameter.
extern MessageIdentifier kOnPreCull;
extern MessageIdentifier kOnPostRender;
extern MessageIdentifier kOnPreRender;

// Options 9 (scripts, counted in the handled-message mask).
extern MessageIdentifier kOnTriggerStay; // Collider
extern MessageIdentifier kOnCollisionEnter; // "Collision"
extern MessageIdentifier kOnCollisionExit; // "Collision"
extern MessageIdentifier kOnCollisionStay; // "Collision"
extern MessageIdentifier kOnCollisionEnter2D; // "Collision2D"
extern MessageIdentifier kOnCollisionExit2D; // "Collision2D"
extern MessageIdentifier kOnCollisionStay2D; // "Collision2D"

// Options 12 (mask, scripts only while enabled).
extern MessageIdentifier kOnDidVelocityChange; // "Vector3f"

// Options 13 (scripts only while enabled, mask).
extern MessageIdentifier kOnWillRenderObject;
extern MessageIdentifier kOnAnimatorMove;
extern MessageIdentifier kOnAnimatorIK; // "int"

// The parameter records private to one module.
const RTTI& GetSpriteTilingPropertyChangeParameterType();
const RTTI& GetTilemapChangeParameterType();
// Shared by the two tile messages.
const RTTI& GetTilemapTileChangeParameterType();
const RTTI& GetControllerColliderHitParameterType();
