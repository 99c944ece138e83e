// The process entry of the application: the shell's start-up order lives in KelvoMain.
#include "Classes/KelvoMain.h"

int main(int argc, char** argv)
{
    return KelvoMain(argc, argv);
}
