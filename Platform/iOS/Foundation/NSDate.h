#pragma once
// NSDate's class clock: seconds since the platform's reference date (2001-01-01 00:00 UTC),
// read from the process's one clock (virtual in tests). Any thread.

class NSDate
{
public:
    static double timeIntervalSinceReferenceDate();
};
