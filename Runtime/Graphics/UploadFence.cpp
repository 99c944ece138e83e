#include "Runtime/Graphics/UploadFence.h"

#include <atomic>

namespace
{
std::atomic<PendingUploadQuery> g_PendingUploadQuery{nullptr};
}

PendingUploadQuery SetPendingUploadQuery(PendingUploadQuery query)
{
    return g_PendingUploadQuery.exchange(query, std::memory_order_acq_rel);
}

bool GetPendingUpload(Object& object, PendingUpload& out)
{
    const PendingUploadQuery query = g_PendingUploadQuery.load(std::memory_order_acquire);
    return query != nullptr && query(object, out);
}
