// Leak-check defaults compiled into every test program (not into the support
// library: the sanitizer runtime looks the hook up weakly, so it must be linked
// in directly). Every kind of test runs with leak detection on, the display,
// audio and playthrough tests included.
//
// Only system libraries are suppressed, each for its own reason:
// - libdbus-1: SDL opens the desktop bus, whose connection the library keeps
//   for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}
