#include "command_line.h"
#include "kresp_make_main.h"

int main(int argc, char** argv) { return RunFromCommandLine(KrespMakeMain, true, argc, argv); }
