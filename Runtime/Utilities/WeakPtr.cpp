#include "Runtime/Utilities/WeakPtr.h"

// Out of line so that the record's virtual table lives in one object file.
WeakPtrSharedData::~WeakPtrSharedData() = default;
