/*
 * Hands the result of options_from_env to serve, whose return value becomes the exit status.
 */
#include "server.hpp"

int main() { return korvi_api::serve(korvi_api::options_from_env()); }
