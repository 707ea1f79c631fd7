#include "console.h"
#include "disk_file_system.h"
#include "kresp_main.h"
#include "standard_output.h"

int main(int argc, char** argv) {
  PrepareStandardOutput();
  StdioConsole console;
  DiskFileSystem files;
  return KrespMain(console, files, argc, argv);
}
