/*
 * Entry point that hands control to run(); reaching the return means exit status 0.
 */
#include "lib.h"

int main() {
  veltrane::run();
  return 0;
}
