/*
 * Runs KrespMakeMain through RunFromCommandLine, whose result becomes the exit status.
 */
#include "command_line.h"
#include "kresp_make_main.h"

int main(int argc, char** argv) {
  return kresp::RunFromCommandLine(kresp::KrespMakeMain, true, argc, argv);
}
