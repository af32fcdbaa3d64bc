// Leak-check defaults compiled into every test program (not into the support
// library: the sanitizer runtime looks the hook up weakly, so it must be linked
// in directly).
//
// System libraries that SDL loads (the desktop bus) keep allocations for the
// life of the process; only those are suppressed.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}
