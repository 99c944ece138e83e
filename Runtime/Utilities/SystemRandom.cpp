#include "Runtime/Utilities/SystemRandom.h"
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <unistd.h>

namespace SystemRandomDetail
{
int OpenRandomDevice()
{
    int fd;
    do
        fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd >= 0)
        return fd;
    do
        fd = open("/dev/random", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd;
}
}

bool ReadSystemRandomBytes(void* buffer, size_t size)
{
    int fd = SystemRandomDetail::OpenRandomDevice();
    if (fd < 0)
        return false;

    // A device read may deliver fewer bytes than asked (signals, the non-blocking
    // fallback running dry): keep reading until everything arrived or it fails.
    uint8_t* out = static_cast<uint8_t*>(buffer);
    size_t got = 0;
    while (got < size)
    {
        ssize_t n = read(fd, out + got, size - got);
        if (n > 0)
            got += static_cast<size_t>(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    close(fd);
    return got == size;
}
