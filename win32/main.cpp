// Morvane on Windows: one window; the program ignores its arguments and
// returns 0 once the window has been closed, also when that stopped a run.
// It works where windows_working_files() says, from the places gathered here.

#include <windows.h>
// After windows.h, which they build on.
#include <commctrl.h>
#include <gdiplus.h>
#include <objbase.h>
#include <shlobj.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "io/native_path.h"
#include "shell/data_folders.h"
#include "win32/form1.h"

namespace {

namespace fs = std::filesystem;

// Whether this user may create files in `folder`: the answer of one real
// creation, which no permission reading can give as surely. The file has a
// name of its own and is gone when its handle closes.
bool can_create_files_in(const fs::path& folder) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        const fs::path probe =
            folder / (L".morvane-probe-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                      std::to_wstring(GetTickCount64() + attempt));
        HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            return true;
        }
        if (GetLastError() != ERROR_FILE_EXISTS) return false;
    }
    return false;
}

fs::path local_app_data() {
    PWSTR known = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &known))) {
        fs::path folder = known;
        CoTaskMemFree(known);
        return folder;
    }
    CoTaskMemFree(known);
    const wchar_t* variable = _wgetenv(L"LOCALAPPDATA");
    return variable ? fs::path(variable) : fs::path();
}

morvane::WindowsPlaces windows_places() {
    morvane::WindowsPlaces places;
    std::error_code error;
    places.current = fs::current_path(error);
    places.program_folder = morvane::running_executable().parent_path();
    places.drive_root = L"C:\\";
    places.root_writable = can_create_files_in(places.drive_root);
    places.local_app_data = local_app_data();
    return places;
}

// GDI+ for the life of the window, which decodes its picture with it.
class GdiplusSession {
  public:
    GdiplusSession() {
        Gdiplus::GdiplusStartupInput input;
        Gdiplus::GdiplusStartup(&token_, &input, nullptr);
    }
    ~GdiplusSession() { Gdiplus::GdiplusShutdown(token_); }

  private:
    ULONG_PTR token_ = 0;
};

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    // A single-threaded apartment, as a window's thread should be.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    int status = 0;
    {
        GdiplusSession gdiplus;
        try {
            vesk::Form1 form(instance, morvane::windows_working_files(windows_places()));
            // As whoever started the program asks (normal, minimised, ...).
            ShowWindow(form.hwnd(), SW_SHOWDEFAULT);
            MSG message;
            while (GetMessageW(&message, nullptr, 0, 0) > 0) {
                if (form.handle_dialog_message(message)) continue;
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        } catch (const std::system_error& failure) {
            // The window could not be made: the one thing to say before ending.
            const std::string what = failure.what();
            std::wstring text(what.size(), L'\0');
            text.resize(static_cast<std::size_t>(
                MultiByteToWideChar(CP_ACP, 0, what.data(), static_cast<int>(what.size()),
                                    text.data(), static_cast<int>(text.size()))));
            MessageBoxW(nullptr, text.c_str(), L"Morvane", MB_OK | MB_ICONERROR);
            status = 1;
        }
    }
    if (SUCCEEDED(com)) CoUninitialize();
    return status;
}
