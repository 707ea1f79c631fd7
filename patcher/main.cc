/*
 * Connects the standard streams and the disk to KrespMain and returns its status.
 */
#include "disk_file_system.h"
#include "kresp_main.h"
#include "stdio_console.h"

int main(int argc, char** argv) {
  StdioConsole console;
  DiskFileSystem files;
  return KrespMain(console, files, argc, argv);
}
