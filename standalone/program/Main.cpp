#include "standalone/ProgramEntry.h"

int main(int argc, char** argv)
{
    return VelquorMain(argc, argv);
}
