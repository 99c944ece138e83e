#pragma once
// The two flag words of serialization: TransferFlags, carried by every transfer, and
// TransferMetaFlags, attached to each field.

#include <cstdint>

enum TransferFlags : uint32_t
{
    kNoTransferFlags = 0,
    // Object references are in their file-local form and go through the persistent manager.
    kReadWriteFromSerializedFile = 0x1,
    // Fields whose meta flags hold kEditorOnlyField are skipped.
    kSkipEditorOnlyFields = 0x2,
    // Fields whose meta flags hold kNoNodeIndex get node index -1 in a built type tree.
    kOmitFlaggedNodeIndices = 0x20,
    // Object-reference hierarchy fields are skipped ("m_GameObject" of a component,
    // "m_Children" and "m_Father" of a transform).
    kSkipHierarchyReferences = 0x40,
    // No script serialization callbacks.
    kDontInvokeScriptCallbacks = 0x80,
    // The bytes of every multi-byte value read are reversed.
    kSwapEndianess = 0x200,
    // The type tree is generated for a file's layout check.
    kBuildTypeTreeForLayoutCheck = 0x2000,
    // A component's link to its game object is left out (copying an object's state).
    kOmitGameObjectLink = 0x4000,
    // The transfer runs on the loading thread.
    kLoadingThreadTransfer = 0x800000,
    // One bit that each class reads in its own way. A reference walk leaves the fields of
    // script instances out (the collection of unused assets reaches them through its scan of
    // script memory, when it follows scripts at all); the script mapper leaves its shader list
    // out unless it preloads its shaders.
    kSkipScriptInstanceReferences = 0x2000000,
    kSkipScriptMapperShaderList = kSkipScriptInstanceReferences,
};

constexpr TransferFlags operator|(TransferFlags a, TransferFlags b)
{
    return static_cast<TransferFlags>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
constexpr TransferFlags operator&(TransferFlags a, TransferFlags b)
{
    return static_cast<TransferFlags>(static_cast<uint32_t>(a) & static_cast<uint32_t>(b));
}

enum TransferMetaFlags : uint32_t
{
    kNoTransferMetaFlags = 0,
    kHideInEditorMask = 0x1,
    // A reference whose target the reference collector follows.
    kStrongReference = 0x40,
    // A one-byte value is a boolean.
    kTreatAsBoolean = 0x100,
    // No node index under transfer flag kOmitFlaggedNodeIndices.
    kNoNodeIndex = 0x1000,
    // The stream is aligned to 4 bytes after the field.
    kAlignBytesFlag = 0x4000,
    // Some child of the field is aligned.
    kAnyChildUsesAlignBytesFlag = 0x8000,
    // Skipped under transfer flag kSkipEditorOnlyFields.
    kEditorOnlyField = 0x80000,
    // Set with the object name.
    kObjectNameMetaFlags = 0x80001,
    // Given with the two fields of an object reference.
    kReferenceFieldMetaFlags = 0x800001,
    // A compact value type (vectors, quaternions, float colours, int2/int3 storage).
    kTransferAsCompactValue = 0x200000,
    // A 64-bit integer travels in JSON as 16 hex digits.
    kTransferHex64 = 0x1000000,
    // A 16-bit value is a character.
    kCharValue = 0x2000000,
    // A fixed-size buffer.
    kFixedBuffer = 0x8000000,
};

constexpr TransferMetaFlags operator|(TransferMetaFlags a, TransferMetaFlags b)
{
    return static_cast<TransferMetaFlags>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
constexpr TransferMetaFlags operator&(TransferMetaFlags a, TransferMetaFlags b)
{
    return static_cast<TransferMetaFlags>(static_cast<uint32_t>(a) & static_cast<uint32_t>(b));
}
constexpr TransferMetaFlags operator~(TransferMetaFlags a)
{
    return static_cast<TransferMetaFlags>(~static_cast<uint32_t>(a));
}
