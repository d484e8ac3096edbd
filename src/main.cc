/*
 * Runs tq_main on the command line; should it return, the exit status is 0.
 */
#include "driver.h"

int main(int argc, char** argv) { tq_main(argc, argv); }
