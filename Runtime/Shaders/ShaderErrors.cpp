#include "Runtime/Shaders/ShaderErrors.h"

void ShaderErrors::AddError(const core::string& message, bool warning, int32_t flags)
{
    Error error;
    error.message = message;
    error.warning = warning;
    error.flags = flags;
    m_Errors.push_back(std::move(error));
}
