// Leak-check defaults compiled into every test program (not into the support
// library: the sanitizer runtime looks the hook up weakly, so it must be linked
// in directly). Every kind of test runs with leak detection on, the display,
// audio and playthrough tests included.
//
// Only system libraries are suppressed, each for its own reason:
// - libdbus-1: SDL opens the desktop bus, whose connection the library keeps
//   for the life of the process.
// - swrast_dri.so: Mesa's software driver keeps its configuration strings
//   and shader compiler state after the last context goes. It is unloaded
//   when the last context closes, and a leak in an unloaded library has no
//   name to suppress it by, so the display programs keep it loaded (below).
#if defined(KYR_KEEP_GL_DRIVER_LOADED) && defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>

#include <initializer_list>

namespace {

// Loaded once more with RTLD_NODELETE: the reference the GL library drops
// at the last context never unloads it.
struct KeepGLDriverLoaded {
    KeepGLDriverLoaded() {
        for (const char* path : {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "/usr/lib/aarch64-linux-gnu/dri/swrast_dri.so",
                                 "/usr/lib64/dri/swrast_dri.so", "/usr/lib/dri/swrast_dri.so"}) {
            if (dlopen(path, RTLD_NOW | RTLD_NODELETE | RTLD_LOCAL)) break;
        }
        // The X and GL libraries SDL loads itself and unloads when its video
        // or its GL context ends.
        for (const char* name : {"libX11.so.6", "libXext.so.6", "libXcursor.so.1", "libXi.so.6", "libXrandr.so.2",
                                 "libXss.so.1", "libXfixes.so.3", "libXinerama.so.1", "libXxf86vm.so.1",
                                 "libXrender.so.1", "libxkbcommon.so.0", "libGL.so.1", "libGLX.so.0",
                                 "libGLdispatch.so.0", "libGLX_mesa.so.0", "libEGL.so.1", "libEGL_mesa.so.0"}) {
            (void)dlopen(name, RTLD_NOW | RTLD_NODELETE | RTLD_LOCAL);
        }
    }
} keepGLDriverLoaded;

}  // namespace
#endif

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n"
           "leak:swrast_dri.so\n";
}
