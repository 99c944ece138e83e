#include "Platform/iOS/Host/HostSymbols.h"
#include <map>
#include <string>

namespace HostSymbolsDetail
{
std::map<std::string, void*>& Table()
{
    static std::map<std::string, void*> s_Table;
    return s_Table;
}
}

namespace IOSHost
{
void* LookupSymbol(const char* name)
{
    if (name == nullptr)
        return nullptr;
    const auto found = HostSymbolsDetail::Table().find(name);
    return found != HostSymbolsDetail::Table().end() ? found->second : nullptr;
}

bool RegisterSymbol(const char* name, void* function)
{
    HostSymbolsDetail::Table()[name] = function;
    return true;
}
}
