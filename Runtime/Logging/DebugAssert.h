#pragma once
// Debug assertions for invariants: what is true unless the engine itself is wrong (this is
// the main thread, this lock is held, the caller checked this index). Bad input is never an
// assertion; it keeps the log-and-return path.
//
// In debug builds a failed KELVO_ASSERT prints "Assertion failed: <condition> (<file>:<line>)"
// to the standard error, writes the same text to the log as an assert entry and aborts, so a
// broken invariant fails loudly in tests (a death test sees the line). With NDEBUG the
// condition is not evaluated.

// Reports the failed condition and ends the process.
[[noreturn]] void ReportFailedAssertion(const char* condition, const char* file, int line);

#ifdef NDEBUG
#define KELVO_ASSERT(condition) ((void)sizeof(!(condition)))
#else
#define KELVO_ASSERT(condition) ((condition) ? (void)0 : ReportFailedAssertion(#condition, __FILE__, __LINE__))
#endif
