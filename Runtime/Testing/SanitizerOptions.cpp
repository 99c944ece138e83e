// Leak checking is off for now: blocks that the test framework takes from the installed
// allocators outlive the engine's shutdown by design (the process ends right after).
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}
