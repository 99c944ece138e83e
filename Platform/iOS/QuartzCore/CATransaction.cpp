#include "Platform/iOS/QuartzCore/CATransaction.h"

namespace CATransactionDetail
{
int g_Depth = 0;
int g_Begins = 0;
int g_Commits = 0;
}

void CATransaction::begin()
{
    ++CATransactionDetail::g_Depth;
    ++CATransactionDetail::g_Begins;
}

void CATransaction::commit()
{
    // A commit without a begin is the platform's no-op.
    if (CATransactionDetail::g_Depth == 0)
        return;
    --CATransactionDetail::g_Depth;
    ++CATransactionDetail::g_Commits;
}

int CATransaction::Depth()
{
    return CATransactionDetail::g_Depth;
}

int CATransaction::Begins()
{
    return CATransactionDetail::g_Begins;
}

int CATransaction::Commits()
{
    return CATransactionDetail::g_Commits;
}

void CATransaction::ResetCounts()
{
    CATransactionDetail::g_Depth = CATransactionDetail::g_Begins = CATransactionDetail::g_Commits = 0;
}
