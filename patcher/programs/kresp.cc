/*
 * Runs KrespMain through RunFromCommandLine, whose result becomes the exit status.
 */
#include "command_line.h"
#include "kresp_main.h"

int main(int argc, char** argv) {
  return kresp::RunFromCommandLine(kresp::KrespMain, false, argc, argv);
}
