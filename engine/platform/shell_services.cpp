// Starting the user's opener and showing message boxes.
#include "engine/platform/shell_services.h"

#include "engine/platform/last_error.h"
#include "engine/platform/test_control.h"
#include "engine/platform/window_internal.h"

#include <SDL.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

extern char** environ;

namespace kyr {

namespace {

// Longest target handed to the opener.
constexpr std::size_t kMaxShellTarget = 4096;
// Longest message box text kept for tests.
constexpr std::size_t kMaxRecordedText = 2048;

struct ShellState {
    std::mutex lock;
    bool record = false;
    std::vector<std::string> opens;
};

ShellState& shell() {
    static ShellState state;
    return state;
}

// Message box answers and the last text, readable and writable inside a
// signal handler: atomics and a fixed buffer.
std::atomic<s32> boxAnswer{0};
std::atomic<u32> boxCount{0};
char lastBoxText[kMaxRecordedText];

void recordBoxText(const c8* text) {
    std::size_t i = 0;
    if (text) {
        for (; text[i] && i + 1 < kMaxRecordedText; ++i) lastBoxText[i] = text[i];
    }
    lastBoxText[i] = 0;
}

// The opener on the search path; relative entries (the current folder
// among them) are passed over.
std::string findOpener() {
    const char* path = std::getenv("PATH");
    std::string list = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        const std::string folder = list.substr(start, end - start);
        start = end + 1;
        if (folder.empty() || folder[0] != '/') continue;
        const std::string candidate = folder + "/xdg-open";
        struct stat info;
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

}  // namespace

s64 ShellExecuteA(WindowHandle, const c8* verb, const c8* file, const c8* parameters, const c8*, s32) {
    if (!file || !*file || std::strlen(file) > kMaxShellTarget) return SE_ERR_FNF;
    if (verb && std::strcmp(verb, "open") != 0) return SE_ERR_NOASSOC;
    if (parameters && *parameters) return SE_ERR_NOASSOC;
    ShellState& s = shell();
    {
        std::lock_guard guard(s.lock);
        if (s.record) {
            s.opens.emplace_back(file);
            s64 code = 0;
            if (platform::takeFailure(platform::PlatformCall::ShellExecute, &code)) return code;
            return kShellExecuteStarted;
        }
    }
    s64 code = 0;
    if (platform::takeFailure(platform::PlatformCall::ShellExecute, &code)) return code;
    const std::string opener = findOpener();
    if (opener.empty()) return SE_ERR_NOASSOC;
    std::string target = file;
    char* argv[] = {const_cast<char*>(opener.c_str()), target.data(), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, opener.c_str(), nullptr, nullptr, argv, environ) != 0) return SE_ERR_ACCESSDENIED;
    // The opener hands the target on and ends; waiting keeps no zombie.
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return SE_ERR_NOASSOC;
    return kShellExecuteStarted;
}

s32 MessageBoxA(WindowHandle window, const c8* text, const c8* caption, u32 type) {
    recordBoxText(text);
    boxCount.fetch_add(1);
    const s32 answer = boxAnswer.load();
    if (answer != 0) return answer;
    const bool yesNo = (type & 0x0F) == MB_YESNO;
    // A run nobody watches (the game started by a test or a script) must
    // not wait on a box: its text goes to the error output and it takes
    // its escape button.
    if (const char* unattended = std::getenv("KYR_UNATTENDED"); unattended && *unattended) {
        // write, not stdio: the crash handler calls this inside a signal handler.
        for (const char* part : {caption ? caption : "Message", ": ", text ? text : "", "\n"}) {
            (void)!::write(2, part, std::strlen(part));
        }
        return yesNo ? IDNO : IDOK;
    }
    if (!platform::detail::ensureVideo()) return 0;
    SDL_MessageBoxButtonData yesNoButtons[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDYES, "Yes"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDNO, "No"},
    };
    SDL_MessageBoxButtonData okButton[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDOK, "OK"},
    };
    SDL_MessageBoxData data;
    std::memset(&data, 0, sizeof(data));
    data.flags = (type & MB_ICONERROR) ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
    data.window = platform::detail::sdlWindowOf(window);
    data.title = caption ? caption : "";
    data.message = text ? text : "";
    data.numbuttons = yesNo ? 2 : 1;
    data.buttons = yesNo ? yesNoButtons : okButton;
    int pressed = 0;
    if (SDL_ShowMessageBox(&data, &pressed) != 0) return 0;
    // Closing the box without a button counts as its escape button.
    if (pressed < 0) return yesNo ? IDNO : IDOK;
    return pressed;
}

namespace platform {

void answerMessageBoxes(s32 answer) { boxAnswer.store(answer); }

u32 getMessageBoxCount() { return boxCount.load(); }

std::string getLastMessageBoxText() { return std::string(lastBoxText); }

void recordShellOpens(bool on) {
    std::lock_guard guard(shell().lock);
    shell().record = on;
}

std::vector<std::string> getShellOpens() {
    std::lock_guard guard(shell().lock);
    return shell().opens;
}

void clearShellOpens() {
    std::lock_guard guard(shell().lock);
    shell().opens.clear();
}

}  // namespace platform
}  // namespace kyr
