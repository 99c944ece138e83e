#pragma once
// What every transfer kind carries and answers: the transfer flags word, a user-data
// pointer and the version queries (kinds without stored versions answer "current").

#include <cstdint>
#include "serialize/SerializeTraits.h"
#include "serialize/TransferFlags.h"

class TransferBase
{
public:
    explicit TransferBase(TransferFlags flags = kNoTransferFlags) : m_Flags(flags), m_UserData(nullptr) {}

    TransferFlags GetFlags() const { return m_Flags; }
    void SetFlags(TransferFlags flags) { m_Flags = flags; }
    bool HasFlag(TransferFlags flag) const { return (m_Flags & flag) != 0; }
    // References are in their file-local form and go through the persistent manager.
    bool NeedsInstanceIDRemapping() const { return HasFlag(kReadWriteFromSerializedFile); }
    bool IsLoadingThread() const { return HasFlag(kLoadingThreadTransfer); }
    bool IsSwapEndianess() const { return HasFlag(kSwapEndianess); }

    void* GetUserData() const { return m_UserData; }
    void SetUserData(void* userData) { m_UserData = userData; }

    // A field flagged editor-only is skipped when the transfer asks for it.
    bool SkipsField(TransferMetaFlags metaFlags) const
    {
        return HasFlag(kSkipEditorOnlyFields) && (metaFlags & kEditorOnlyField) != 0;
    }

    // Versions: the safe reader answers from the stored tree; the other kinds always deal
    // with the current layout.
    void SetVersion(int32_t) {}
    bool IsCurrentVersion() const { return true; }
    bool IsOldVersion(int32_t) const { return false; }
    bool IsVersionSmallerOrEqual(int32_t) const { return false; }

protected:
    TransferFlags m_Flags;
    void* m_UserData;
};

// A reading transfer took the last field: the stream did not end early and, for the
// tolerant reader, the field was there.
template<class TransferFunction>
bool TransferDidRead(TransferFunction& transfer)
{
    if (transfer.HasFailed())
        return false;
    if constexpr (requires { transfer.DidReadLastProperty(); })
        return transfer.DidReadLastProperty();
    return true;
}
