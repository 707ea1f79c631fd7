#include "command_line.h"
#include "kresp_main.h"

int main(int argc, char** argv) { return RunFromCommandLine(KrespMain, false, argc, argv); }
