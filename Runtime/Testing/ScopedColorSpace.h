#pragma once
// Installs an active colour space (0 gamma, 1 linear) for the life of the object, restoring
// "no player settings" afterwards.

#include "Runtime/Math/ColorUtility.h"

namespace KelvoTesting
{
class ScopedColorSpace : public PlayerSettingsColorSpaceSource
{
public:
    explicit ScopedColorSpace(int space) : m_Space(space) { SetPlayerSettingsColorSpaceSource(this); }
    ~ScopedColorSpace() override { SetPlayerSettingsColorSpaceSource(nullptr); }
    ScopedColorSpace(const ScopedColorSpace&) = delete;
    ScopedColorSpace& operator=(const ScopedColorSpace&) = delete;
    int GetActiveColorSpace() const override { return m_Space; }

private:
    int m_Space;
};
}
