#include "Classes/ShellNeighbours.h"

namespace ShellNeighboursDetail
{
ShellNeighbours g_None;
ShellNeighbours* g_Installed = nullptr;
}

ShellNeighbours& GetShellNeighbours()
{
    return ShellNeighboursDetail::g_Installed != nullptr ? *ShellNeighboursDetail::g_Installed : ShellNeighboursDetail::g_None;
}

ShellNeighbours* SetShellNeighbours(ShellNeighbours* neighbours)
{
    ShellNeighbours* previous = ShellNeighboursDetail::g_Installed;
    ShellNeighboursDetail::g_Installed = neighbours;
    return previous;
}
