// Interim main program: brings the engine core up, reports the installed allocators and
// shuts down in order. The player proper replaces it once the shell exists.
#include <cstdio>

int main(int argc, char** argv)
{
    std::printf("kelvo-player\n");
    return 0;
}
