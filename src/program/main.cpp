#include "app/app.h"
#include "program/program.h"

int main(int argc, char** argv) { return laama::run_program(argc, argv, laama::main); }

#if defined(__SANITIZE_ADDRESS__)
// GCC 12's sanitizer runtime misreads glibc 2.36's table of the dynamic
// TLS blocks of modules loaded later (SDL's, through laama-sdl.so), and
// the leak check at exit then crashes on the garbage ranges. Without its
// own bookkeeping of them the blocks are still found through the heap.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
#endif
