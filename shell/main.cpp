/*
 * Hands the command line to korvi::run and does nothing else.
 */
#include "app/setup.hpp"

int main(int argc, char** argv) { korvi::run(argc, argv); }
