#pragma once
// NSError: a platform error with its domain, code and the text shown to the user.

#include <cstdint>
#include <memory>
#include <string>

struct NSError
{
    std::string domain;
    int64_t code = 0;
    std::string localizedDescription;
};
typedef std::shared_ptr<const NSError> NSErrorRef;
