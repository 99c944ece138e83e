#pragma once
// The error list of a shader: messages gathered while shader data is read or checked, with
// the file, platform and line they concern (empty and -1 when none).

#include <cstdint>
#include <vector>
#include "Runtime/Utilities/CoreString.h"

class ShaderErrors
{
public:
    struct Error
    {
        core::string message;
        core::string file;
        core::string platform;
        int32_t line = -1;
        bool warning = false;
        int32_t flags = 0;
    };

    // Adds an error with empty file and platform names and line -1.
    void AddError(const core::string& message, bool warning = false, int32_t flags = 0);
    const std::vector<Error>& GetErrors() const { return m_Errors; }
    bool HasErrors() const { return !m_Errors.empty(); }
    void Clear() { m_Errors.clear(); }

private:
    std::vector<Error> m_Errors;
};
