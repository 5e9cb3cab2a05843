#include "updater/Program.h"

int main(int argc, char** argv)
{
    return KestruneMain(argc, argv);
}
