#pragma once

// Readies standard output before the first text: the texts' bytes must reach
// a console exactly as they are, for the console to show them by its own code
// page.
void PrepareStandardOutput();
