/*
 * Passes argv[0] alone to RunProgram and returns its result as the exit status.
 */
#include "Application.h"

int main(int, char** argv) {
    return ravelmark::RunProgram(argv[0]);
}
