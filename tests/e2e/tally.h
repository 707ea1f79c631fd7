#pragma once

#include <iostream>
#include <string>

// The "ok" and "FAIL" lines of the end-to-end programs and their closing
// count, as the case runner prints them.
struct Tally {
  // A case passed when failure is empty.
  void Report(const std::string& name, const std::string& failure) {
    if (failure.empty()) {
      std::cout << "ok   " << name << "\n";
      ++passed;
    } else {
      std::cout << "FAIL " << name << "\n  " << failure << "\n";
      ++failed;
    }
  }

  // Prints the count and returns the program's exit status.
  int Finish() const {
    std::cout << passed << " passed, " << failed << " failed\n";
    return failed == 0 ? 0 : 1;
  }

  int passed = 0;
  int failed = 0;
};
