#include "console.h"
#include "run_driver.h"

int main(int argc, char** argv) {
  StdioConsole console;
  return KrespMain(console, argc, argv);
}
