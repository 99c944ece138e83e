#include "Runtime/Utilities/GlobalCallbacks.h"
#include <type_traits>

namespace GlobalCallbacksDetail
{
// Constant-initialised and never destroyed (its destructor is trivial), so the lists
// work from the first static initialiser to the last static destructor.
constinit GlobalCallbacks g_GlobalCallbacks;
static_assert(std::is_trivially_destructible_v<GlobalCallbacks>, "the record must outlive every static destructor");
}

GlobalCallbacks& GetGlobalCallbacks()
{
    return GlobalCallbacksDetail::g_GlobalCallbacks;
}
