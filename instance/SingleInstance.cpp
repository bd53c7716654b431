#include "instance/SingleInstance.h"

#include <vector>

#include "common/CommandText.h"
#include "common/Process.h"
#include "common/Text.h"

namespace mMain {

UniqueMutex InstanceMutex;
HWND PreviousWindow = nullptr;

namespace {

// Both window properties travel as ANSI names and mean yes only with the value 1.
bool HasMark(HWND hWnd, const std::wstring& name) {
    return GetPropA(hWnd, text::ToAnsi(name).c_str()) == reinterpret_cast<HANDLE>(1);
}

void SetMark(HWND hWnd, const std::wstring& name) {
    SetPropA(hWnd, text::ToAnsi(name).c_str(), reinterpret_cast<HANDLE>(1));
}

bool IsFullyQualified(const std::wstring& path) {
    const auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    if (path.size() >= 2 && separator(path[0]) && separator(path[1])) return true;  // UNC or device path
    return path.size() >= 3 && path[1] == L':' && separator(path[2]);
}

// Asked in the extended form, which works past MAX_PATH, and answered as typed.
std::wstring ShortPath(const std::wstring& path) {
    const std::wstring extended = process::ExtendedPath(path);
    const DWORD size = GetShortPathNameW(extended.c_str(), nullptr, 0);
    if (size == 0) return {};
    std::wstring shortPath(size, L'\0');
    const DWORD length = GetShortPathNameW(extended.c_str(), shortPath.data(), size);
    if (length == 0 || length >= size) return {};
    shortPath.resize(length);
    return process::AsTyped(shortPath);
}

bool SurvivesAnsi(const std::wstring& textValue) {
    bool lossy = false;
    text::ToAnsi(textValue, &lossy);
    return !lossy;
}

// The token's user, as GetTokenInformation gives it (a TOKEN_USER and its SID); empty when it cannot be read.
std::vector<BYTE> TokenUserOf(HANDLE process) {
    UniqueKernelHandle token;
    if (!OpenProcessToken(process, TOKEN_QUERY, token.put())) return {};
    DWORD size = 0;
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    if (size < sizeof(TOKEN_USER)) return {};
    std::vector<BYTE> user(size);
    if (!GetTokenInformation(token.get(), TokenUser, user.data(), size, &size)) return {};
    return user;
}

PSID SidOf(const std::vector<BYTE>& tokenUser) {
    return tokenUser.empty() ? nullptr : reinterpret_cast<const TOKEN_USER*>(tokenUser.data())->User.Sid;
}

// lParam points to the caller's HWND, which takes the first marked window.
BOOL CALLBACK EnumWindowsProc(HWND hWnd, LPARAM lParam) {
    if (!IsAppWindow(hWnd)) return TRUE;
    *reinterpret_cast<HWND*>(lParam) = hWnd;
    return FALSE;
}

}  // namespace

bool IsFirstInstance(const std::wstring& name) {
    const std::string ansiName = text::ToAnsi(name);
    HANDLE mutex = CreateMutexA(nullptr, TRUE, ansiName.c_str());
    const DWORD error = GetLastError();
    InstanceMutex.reset(mutex);
    if (error == ERROR_ALREADY_EXISTS) {
        InstanceMutex.reset();
        return false;
    }
    return true;
}

void ReleaseInstance() { InstanceMutex.reset(); }

void FindPreviousWindow() {
    HWND found = nullptr;
    EnumWindows(EnumWindowsProc, reinterpret_cast<LPARAM>(&found));
    PreviousWindow = found;
}

bool LookUntilFound(const std::function<bool()>& look, const std::function<void(DWORD)>& pause,
                    const std::function<ULONGLONG()>& now) {
    // Often enough that a launch during the first instance's load hands over as soon as its window is marked;
    // for long enough to cover a slow start.
    constexpr DWORD kLookAgainMs = 50;
    constexpr ULONGLONG kLookForMs = 5000;
    bool found = look();
    for (const ULONGLONG start = now(); !found && now() - start < kLookForMs;) {
        pause(kLookAgainMs);
        found = look();
    }
    return found;
}

bool IsAppWindow(HWND hWnd) { return HasMark(hWnd, kPropertyName); }

void MarkAppWindow(HWND hWnd) { SetMark(hWnd, kPropertyName); }

void MarkUnicodeWindow(HWND hWnd) { SetMark(hWnd, kUnicodePropertyName); }

bool IsUnicodeWindow(HWND hWnd) { return HasMark(hWnd, kUnicodePropertyName); }

void ActivateWindow(HWND hWnd) {
    if (IsIconic(hWnd)) SendMessageA(hWnd, WM_SYSCOMMAND, SC_RESTORE, 0);
    BringToForeground(hWnd);
}

void BringToForeground(HWND hWnd) { SetForegroundWindow(hWnd); }

bool RunsAs(HANDLE process, PSID user) {
    const std::vector<BYTE> theirs = TokenUserOf(process);
    const PSID theirSid = SidOf(theirs);
    return theirSid && user && IsValidSid(user) && EqualSid(theirSid, user) != FALSE;
}

UniqueKernelHandle OpenSameUserProcess(HWND hWnd) {
    DWORD pid = 0;
    if (!GetWindowThreadProcessId(hWnd, &pid) || pid == 0 || pid == GetCurrentProcessId()) return {};
    UniqueKernelHandle process(
        OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    const std::vector<BYTE> ours = TokenUserOf(GetCurrentProcess());
    if (!process || !RunsAs(process.get(), SidOf(ours))) return {};
    return process;
}

namespace {

bool TakeOver(HANDLE process, const std::wstring& name, DWORD timeoutMs, bool end) {
    const ULONGLONG start = GetTickCount64();
    const auto remaining = [&] {
        const ULONGLONG spent = GetTickCount64() - start;
        return spent >= timeoutMs ? DWORD{0} : static_cast<DWORD>(timeoutMs - spent);
    };
    // Opened before the end, so that it cannot vanish between the end and the wait.
    UniqueMutex theirs(OpenMutexA(SYNCHRONIZE, FALSE, text::ToAnsi(name).c_str()));
    if (end && !TerminateProcess(process, kExitEndedNotResponding) && WaitForSingleObject(process, 0) != WAIT_OBJECT_0)
        return false;
    if (WaitForSingleObject(process, remaining()) != WAIT_OBJECT_0) return false;
    if (!theirs) return IsFirstInstance(name);
    const DWORD wait = WaitForSingleObject(theirs.get(), remaining());
    if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) return false;
    // Held by this launch now, as a first instance holds the one it created.
    InstanceMutex = std::move(theirs);
    return true;
}

}  // namespace

bool TakeOverInstance(HANDLE process, const std::wstring& name, DWORD timeoutMs) {
    return TakeOver(process, name, timeoutMs, true);
}

bool TakeOverClosingInstance(HANDLE process, const std::wstring& name, DWORD timeoutMs) {
    return TakeOver(process, name, timeoutMs, false);
}

std::wstring CommandLine() {
    const wchar_t* p = GetCommandLineW();
    if (*p == L'"') {
        ++p;
        while (*p && *p != L'"') ++p;
        if (*p == L'"') ++p;
    } else {
        while (*p && *p != L' ' && *p != L'\t') ++p;
    }
    while (*p == L' ' || *p == L'\t') ++p;
    return p;
}

std::wstring HandOffCommand(const std::wstring& commandLine, bool ansiReceiver) {
    const auto parsed = NameOfCommand(commandLine);
    if (!parsed || parsed->name.empty() || parsed->name.find(L'\0') != std::wstring::npos) return commandLine;
    const DWORD attributes = GetFileAttributesW(process::ExtendedPath(parsed->name).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return commandLine;

    // The first instance resolves a relative name against its own folder, not this launch's.
    std::wstring path = IsFullyQualified(parsed->name) ? parsed->name : process::FullPath(parsed->name);
    // A device name (NUL, COM1) means the same in every folder; resolved, it would become a device-namespace
    // path ("\\.\NUL") that the first instance's file-name lookup refuses as malformed.
    if (path.rfind(L"\\\\.\\", 0) == 0) return commandLine;
    if (ansiReceiver && !SurvivesAnsi(path)) {
        const std::wstring shortPath = ShortPath(path);
        if (!shortPath.empty() && SurvivesAnsi(shortPath)) path = shortPath;
    }
    if (path == parsed->name) return commandLine;
    return parsed->leadingQuote || parsed->trailingQuote ? L"\"" + path + L"\"" : path;
}

std::string CopyDataPayload(const std::wstring& command) {
    if (command.empty()) return std::string(1, '\0');
    return text::ToAnsi(command);
}

HandOffMessage HandOffFor(const std::wstring& commandLine, bool unicodeReceiver) {
    const std::wstring command = HandOffCommand(commandLine, !unicodeReceiver);
    if (!unicodeReceiver || command.empty()) return {0, CopyDataPayload(command)};
    // UTF-16LE: the code units as they lie in memory on every Windows this program runs on.
    return {kUtf16HandOffTag,
            std::string(reinterpret_cast<const char*>(command.data()), command.size() * sizeof(wchar_t))};
}

}  // namespace mMain
