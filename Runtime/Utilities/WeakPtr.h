#pragma once
// The shared record behind weak pointers: the target and every weak pointer hold a
// reference; the record outlives the target so that weak pointers can see it is gone.
// WeakPtr<T>::SharedData types derive from it.

#include "Runtime/Utilities/SharedObject.h"

class WeakPtrSharedData : public ThreadSharedObject<WeakPtrSharedData, SharedObjectDeleteReleaseOp<WeakPtrSharedData> >
{
public:
    explicit WeakPtrSharedData(MemLabelId label)
        : ThreadSharedObject<WeakPtrSharedData, SharedObjectDeleteReleaseOp<WeakPtrSharedData> >(label) {}
    ~WeakPtrSharedData() override;
};
