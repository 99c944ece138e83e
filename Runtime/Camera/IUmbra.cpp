#include "Runtime/Camera/IUmbra.h"

OcclusionKit::Tome* IUmbra::LoadTome(const uint8_t*, size_t)
{
    return nullptr;
}

void IUmbra::UnloadTome(OcclusionKit::Tome*)
{
}

size_t IUmbra::GetTomeSize(const OcclusionKit::Tome*)
{
    return 0;
}

int32_t IUmbra::GetObjectCount(const OcclusionKit::Tome*)
{
    return 0;
}

int32_t IUmbra::GetObjectUserId(const OcclusionKit::Tome*, int32_t)
{
    return -1;
}

void* IUmbra::AllocateQueryMemory()
{
    return nullptr;
}

void IUmbra::FreeQueryMemory(void*)
{
}

const uint8_t* IUmbra::GetOcclusionBuffer(const OcclusionKit::Visibility*)
{
    return nullptr;
}

OcclusionKit::Visibility* IUmbra::CreateVisibility(const OcclusionKit::Tome*, int32_t*, MemLabelId)
{
    return nullptr;
}

void IUmbra::DestroyVisibility(OcclusionKit::Visibility*, bool, MemLabelId)
{
}

void IUmbra::SetPortalOpen(const OcclusionKit::Tome*, uint32_t*, int32_t, bool)
{
}

void IUmbra::MergeVisibility(OcclusionKit::IndexList*, const OcclusionKit::Tome*, OcclusionKit::Visibility* const*,
    int32_t)
{
}

void IUmbra::CullBoxList(const float*, const uint8_t*, OcclusionKit::IndexList&)
{
}

void IUmbra::MarkVisibleRange(const float*, const uint8_t*, int32_t, int32_t, uint8_t*, uint8_t, bool)
{
}
