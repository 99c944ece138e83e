#pragma once
// The slot of a seam that another module fills: an interface whose default object means
// "none", and the implementation installed over it. Callers never test for null.
//
//     InstalledService<QualityLevelTargets> g_Targets;
//     g_Targets.Get().SetMasterTextureLimit(1);  // the default (nothing) until one is installed
//     QualityLevelTargets* previous = g_Targets.Install(&targets);

template<class Interface>
class InstalledService
{
public:
    InstalledService() = default;
    InstalledService(const InstalledService&) = delete;
    InstalledService& operator=(const InstalledService&) = delete;

    Interface& Get() { return m_Installed != nullptr ? *m_Installed : m_Default; }
    // Installs an implementation (null: the default) and returns the previous one (null for
    // the default).
    Interface* Install(Interface* implementation)
    {
        Interface* previous = m_Installed;
        m_Installed = implementation;
        return previous;
    }

private:
    Interface m_Default;
    Interface* m_Installed = nullptr;
};
