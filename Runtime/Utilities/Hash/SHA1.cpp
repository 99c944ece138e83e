#include "Runtime/Utilities/Hash/SHA1.h"

#include <mbedtls/sha1.h>
#include <mbedtls/version.h>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/CoreString.h"

core::string ComputeSHA1Hex(const void* data, size_t length)
{
    unsigned char digest[20];
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
#if MBEDTLS_VERSION_MAJOR >= 3
    const int rc = mbedtls_sha1(bytes, length, digest);
#else
    const int rc = mbedtls_sha1_ret(bytes, length, digest);
#endif
    core::string result(kMemString);
    if (rc != 0)
    {
        ErrorString("SHA-1 digest could not be computed.");
        return result;
    }

    static const char kHexDigits[] = "0123456789abcdef";
    result.resize(40);
    char* out = result.begin();
    for (int i = 0; i < 20; ++i)
    {
        out[2 * i] = kHexDigits[digest[i] >> 4];
        out[2 * i + 1] = kHexDigits[digest[i] & 0xf];
    }
    return result;
}
