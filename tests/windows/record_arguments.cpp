// A stand-in for an outside program: writes the arguments it was started with,
// as Windows splits its command line, one a line in UTF-8, to the file named by
// KEMDRA_RECORDED (first to a temporary name, so the file appears whole).
#include <windows.h>
#include <shellapi.h>

#include <string>

int wmain() {
    wchar_t target[MAX_PATH * 2];
    if (!GetEnvironmentVariableW(L"KEMDRA_RECORDED", target, MAX_PATH * 2)) return 2;
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::string text;
    for (int i = 1; i < count; ++i) {
        const int n = WideCharToMultiByte(CP_UTF8, 0, arguments[i], -1, nullptr, 0, nullptr, nullptr);
        std::string line(size_t(n > 0 ? n - 1 : 0), '\0');
        WideCharToMultiByte(CP_UTF8, 0, arguments[i], -1, line.data(), n, nullptr, nullptr);
        text += line + "\n";
    }
    const std::wstring temporary = std::wstring(target) + L".part";
    const HANDLE f = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return 3;
    DWORD written = 0;
    WriteFile(f, text.data(), DWORD(text.size()), &written, nullptr);
    CloseHandle(f);
    return MoveFileExW(temporary.c_str(), target, MOVEFILE_REPLACE_EXISTING) ? 0 : 4;
}
