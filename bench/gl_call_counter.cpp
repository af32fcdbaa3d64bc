// Counts OpenGL calls of a benchmark by kind, for comparing what the engine
// and SDL2's renderer ask of the driver per frame. Loaded two ways at once:
// preloaded (LD_PRELOAD), it stands before libGL for the program's own
// direct calls; named as SDL's OpenGL library (SDL_OPENGL_LIBRARY), it
// hands SDL (and whoever asks SDL for functions) its counting stand-ins
// from glXGetProcAddress(ARB). Every other symbol SDL looks up in it is
// found in libGL, which it depends on. The counts are read through
// kyr_gl_call_counts.
#include <GL/gl.h>
#include <dlfcn.h>

#include <atomic>
#include <cstring>

namespace {

// The counted calls, by kind.
enum Kind : int {
    Draw,         // glDrawArrays, glDrawElements, glDrawRangeElements, glBegin
    Clear,        // glClear
    Enable,       // glEnable, glDisable
    ClientState,  // glEnableClientState, glDisableClientState
    Pointer,      // glVertexPointer, glColorPointer, glTexCoordPointer
    Blend,        // glBlendFunc, glBlendFuncSeparate, glBlendEquation
    Texture,      // glBindTexture, glActiveTexture, glClientActiveTexture
    TexParam,     // glTexParameteri/f, glTexEnvi/f
    Upload,       // glTexImage2D, glTexSubImage2D
    Copy,         // glCopyTexSubImage2D, glReadPixels, glGetTexImage
    Matrix,       // glMatrixMode, glLoadMatrixf, glLoadIdentity, glOrtho, glTranslatef
    Query,        // glGetError, glGetIntegerv
    Other,        // glShadeModel, glDepthMask, glDepthFunc, glColor4ub, glViewport, glScissor, glUseProgram
    kKinds
};

std::atomic<unsigned long long> counts[kKinds];

template <typename F>
F real(const char* name) {
    static_assert(sizeof(F) == sizeof(void*));
    void* p = dlsym(RTLD_NEXT, name);
    if (!p) {
        // Loaded as SDL's library rather than preloaded: libGL is then
        // past this object in the search.
        static void* gl = dlopen("libGL.so.1", RTLD_LAZY | RTLD_GLOBAL);
        p = gl ? dlsym(gl, name) : nullptr;
    }
    F f;
    std::memcpy(&f, &p, sizeof f);
    return f;
}

}  // namespace

#define KYR_COUNTED(kind, ret, name, params, args)                                    \
    extern "C" ret name params {                                                      \
        static const auto next = real<ret(*) params>(#name);                          \
        counts[kind].fetch_add(1, std::memory_order_relaxed);                         \
        return next args;                                                             \
    }

KYR_COUNTED(Draw, void, glDrawArrays, (GLenum m, GLint f, GLsizei c), (m, f, c))
KYR_COUNTED(Draw, void, glDrawElements, (GLenum m, GLsizei c, GLenum t, const void* i), (m, c, t, i))
KYR_COUNTED(Draw, void, glBegin, (GLenum m), (m))
KYR_COUNTED(Clear, void, glClear, (GLbitfield m), (m))
KYR_COUNTED(Enable, void, glEnable, (GLenum c), (c))
KYR_COUNTED(Enable, void, glDisable, (GLenum c), (c))
KYR_COUNTED(ClientState, void, glEnableClientState, (GLenum c), (c))
KYR_COUNTED(ClientState, void, glDisableClientState, (GLenum c), (c))
KYR_COUNTED(Pointer, void, glVertexPointer, (GLint s, GLenum t, GLsizei st, const void* p), (s, t, st, p))
KYR_COUNTED(Pointer, void, glColorPointer, (GLint s, GLenum t, GLsizei st, const void* p), (s, t, st, p))
KYR_COUNTED(Pointer, void, glTexCoordPointer, (GLint s, GLenum t, GLsizei st, const void* p), (s, t, st, p))
KYR_COUNTED(Blend, void, glBlendFunc, (GLenum s, GLenum d), (s, d))
KYR_COUNTED(Blend, void, glBlendFuncSeparate, (GLenum a, GLenum b, GLenum c, GLenum d), (a, b, c, d))
KYR_COUNTED(Blend, void, glBlendEquation, (GLenum m), (m))
KYR_COUNTED(Texture, void, glBindTexture, (GLenum t, GLuint n), (t, n))
KYR_COUNTED(Texture, void, glActiveTexture, (GLenum t), (t))
KYR_COUNTED(Texture, void, glActiveTextureARB, (GLenum t), (t))
KYR_COUNTED(Texture, void, glClientActiveTexture, (GLenum t), (t))
KYR_COUNTED(Texture, void, glClientActiveTextureARB, (GLenum t), (t))
KYR_COUNTED(TexParam, void, glTexParameteri, (GLenum t, GLenum p, GLint v), (t, p, v))
KYR_COUNTED(TexParam, void, glTexParameterf, (GLenum t, GLenum p, GLfloat v), (t, p, v))
KYR_COUNTED(TexParam, void, glTexEnvi, (GLenum t, GLenum p, GLint v), (t, p, v))
KYR_COUNTED(TexParam, void, glTexEnvf, (GLenum t, GLenum p, GLfloat v), (t, p, v))
KYR_COUNTED(Upload, void, glTexImage2D,
            (GLenum t, GLint l, GLint i, GLsizei w, GLsizei h, GLint b, GLenum f, GLenum ty, const void* d),
            (t, l, i, w, h, b, f, ty, d))
KYR_COUNTED(Upload, void, glTexSubImage2D,
            (GLenum t, GLint l, GLint x, GLint y, GLsizei w, GLsizei h, GLenum f, GLenum ty, const void* d),
            (t, l, x, y, w, h, f, ty, d))
KYR_COUNTED(Copy, void, glCopyTexSubImage2D, (GLenum t, GLint l, GLint xo, GLint yo, GLint x, GLint y, GLsizei w, GLsizei h),
            (t, l, xo, yo, x, y, w, h))
KYR_COUNTED(Copy, void, glReadPixels, (GLint x, GLint y, GLsizei w, GLsizei h, GLenum f, GLenum t, void* d),
            (x, y, w, h, f, t, d))
KYR_COUNTED(Copy, void, glGetTexImage, (GLenum t, GLint l, GLenum f, GLenum ty, void* d), (t, l, f, ty, d))
KYR_COUNTED(Matrix, void, glMatrixMode, (GLenum m), (m))
KYR_COUNTED(Matrix, void, glLoadMatrixf, (const GLfloat* m), (m))
KYR_COUNTED(Matrix, void, glLoadIdentity, (), ())
KYR_COUNTED(Matrix, void, glOrtho, (GLdouble a, GLdouble b, GLdouble c, GLdouble d, GLdouble e, GLdouble f),
            (a, b, c, d, e, f))
KYR_COUNTED(Matrix, void, glTranslatef, (GLfloat x, GLfloat y, GLfloat z), (x, y, z))
KYR_COUNTED(Query, GLenum, glGetError, (), ())
KYR_COUNTED(Query, void, glGetIntegerv, (GLenum p, GLint* v), (p, v))
KYR_COUNTED(Other, void, glShadeModel, (GLenum m), (m))
KYR_COUNTED(Other, void, glDepthMask, (GLboolean f), (f))
KYR_COUNTED(Other, void, glDepthFunc, (GLenum f), (f))
KYR_COUNTED(Other, void, glColor4ub, (GLubyte r, GLubyte g, GLubyte b, GLubyte a), (r, g, b, a))
KYR_COUNTED(Other, void, glColor4f, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a))
KYR_COUNTED(Other, void, glViewport, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h))
KYR_COUNTED(Other, void, glScissor, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h))
KYR_COUNTED(Other, void, glUseProgramObjectARB, (unsigned int p), (p))
KYR_COUNTED(Other, void, glUseProgram, (GLuint p), (p))

namespace {

struct Named {
    const char* name;
    void* function;
};

#define KYR_NAMED(name) {#name, reinterpret_cast<void*>(&name)}
const Named kCounted[] = {
    KYR_NAMED(glDrawArrays), KYR_NAMED(glDrawElements), KYR_NAMED(glBegin), KYR_NAMED(glClear),
    KYR_NAMED(glEnable), KYR_NAMED(glDisable), KYR_NAMED(glEnableClientState), KYR_NAMED(glDisableClientState),
    KYR_NAMED(glVertexPointer), KYR_NAMED(glColorPointer), KYR_NAMED(glTexCoordPointer), KYR_NAMED(glBlendFunc),
    KYR_NAMED(glBlendFuncSeparate), KYR_NAMED(glBlendEquation), KYR_NAMED(glBindTexture), KYR_NAMED(glActiveTexture),
    KYR_NAMED(glActiveTextureARB), KYR_NAMED(glClientActiveTexture), KYR_NAMED(glClientActiveTextureARB),
    KYR_NAMED(glTexParameteri), KYR_NAMED(glTexParameterf), KYR_NAMED(glTexEnvi), KYR_NAMED(glTexEnvf),
    KYR_NAMED(glTexImage2D), KYR_NAMED(glTexSubImage2D), KYR_NAMED(glCopyTexSubImage2D), KYR_NAMED(glReadPixels),
    KYR_NAMED(glGetTexImage), KYR_NAMED(glMatrixMode), KYR_NAMED(glLoadMatrixf), KYR_NAMED(glLoadIdentity),
    KYR_NAMED(glOrtho), KYR_NAMED(glTranslatef), KYR_NAMED(glGetError), KYR_NAMED(glGetIntegerv),
    KYR_NAMED(glShadeModel), KYR_NAMED(glDepthMask), KYR_NAMED(glDepthFunc), KYR_NAMED(glColor4ub),
    KYR_NAMED(glColor4f), KYR_NAMED(glViewport), KYR_NAMED(glScissor), KYR_NAMED(glUseProgramObjectARB),
    KYR_NAMED(glUseProgram),
};

using GetProc = void* (*)(const GLubyte*);

void* lookUp(const GLubyte* name, const char* realName) {
    for (const Named& n : kCounted) {
        if (std::strcmp(n.name, reinterpret_cast<const char*>(name)) == 0) return n.function;
    }
    static const GetProc next = real<GetProc>(realName);
    return next ? next(name) : nullptr;
}

}  // namespace

extern "C" void* glXGetProcAddressARB(const GLubyte* name) { return lookUp(name, "glXGetProcAddressARB"); }
extern "C" void* glXGetProcAddress(const GLubyte* name) { return lookUp(name, "glXGetProcAddress"); }

// Fills out[0 .. kKinds) with the counts so far and gives their number.
extern "C" int kyr_gl_call_counts(unsigned long long* out, int room) {
    int n = 0;
    for (; n < kKinds && n < room; ++n) out[n] = counts[n].load(std::memory_order_relaxed);
    return n;
}
