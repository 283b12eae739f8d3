#include "app/app.h"
#include "program/program.h"

int main(int argc, char** argv) { return laama::run_program(argc, argv, laama::main); }
