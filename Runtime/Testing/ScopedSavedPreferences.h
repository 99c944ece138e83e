#pragma once
// An empty in-memory saved-preferences store, current while this object lives.

#include "Runtime/Utilities/SavedPreferences.h"

namespace KelvoTesting
{
class ScopedSavedPreferences
{
public:
    ScopedSavedPreferences() : m_Previous(SetSavedPreferences(&store)) {}
    ~ScopedSavedPreferences() { SetSavedPreferences(m_Previous); }
    ScopedSavedPreferences(const ScopedSavedPreferences&) = delete;
    ScopedSavedPreferences& operator=(const ScopedSavedPreferences&) = delete;

    InMemorySavedPreferences store;

private:
    SavedPreferences* m_Previous;
};
}
