#include "console.h"
#include "run_driver.h"
#include "standard_output.h"

int main(int argc, char** argv) {
  PrepareStandardOutput();
  StdioConsole console;
  return KrespMain(console, argc, argv);
}
