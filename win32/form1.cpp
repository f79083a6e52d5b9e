#include "win32/form1.h"

#include <commctrl.h>

#include <string>
#include <system_error>

#include "io/native_path.h"
#include "shell/texts.h"
#include "win32/animated_picture.h"

namespace vesk {

namespace {

constexpr wchar_t kClassName[] = L"MorvaneForm1";
// Posted by wake(), from the module's thread.
constexpr UINT kWakeMessage = WM_APP + 1;
// Away from IDOK and IDCANCEL, which the dialog keys send.
enum ControlId { kPictureBox1Id = 101, kButton1Id, kButton2Id, kProgressBar1Id };

constexpr int kClientWidth = 560;
constexpr int kClientHeight = 453;
// A sizable frame and a minimise box, but no maximise box.
constexpr DWORD kStyle = (WS_OVERLAPPEDWINDOW & ~WS_MAXIMIZEBOX) | WS_CLIPCHILDREN;

using morvane::widen;

[[noreturn]] void throw_last_error(const char* what) {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), what);
}

// Bold 12 pt Palatino Linotype with the Cyrillic character set; where the
// face is missing Windows picks the nearest serif one.
HFONT button_font() {
    HDC screen = GetDC(nullptr);
    const int height = -MulDiv(12, GetDeviceCaps(screen, LOGPIXELSY), 72);
    ReleaseDC(nullptr, screen);
    return CreateFontW(height, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, RUSSIAN_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       VARIABLE_PITCH | FF_ROMAN, L"Palatino Linotype");
}

// button1 and button2 differ only in id, height, text and font object.
HWND create_button(HWND parent, HINSTANCE instance, ControlId id, int top, const char* text,
                   HFONT font) {
    HWND button = CreateWindowExW(
        0, WC_BUTTONW, widen(text).c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, 392,
        top, 128, 64, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    if (!button) throw_last_error("CreateWindowExW(button)");
    SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return button;
}

// The window's picture, carried in the program file.
struct Resource {
    const void* data = nullptr;
    DWORD size = 0;
};

Resource picture_resource(HINSTANCE instance) {
    HRSRC found = FindResourceW(instance, L"PICTUREBOX1_IMAGE", RT_RCDATA);
    HGLOBAL loaded = found ? LoadResource(instance, found) : nullptr;
    if (!loaded) return {};
    return {LockResource(loaded), SizeofResource(instance, found)};
}

}  // namespace

Form1::Form1(HINSTANCE instance, morvane::WorkingFiles files)
    : shell_(*this, std::move(files), clock_) {
    InitializeComponent(instance);
}

Form1::~Form1() {
    if (IsWindow(hwnd_)) DestroyWindow(hwnd_);
    pictureBox1.reset();
    DeleteObject(button1_font_);
    DeleteObject(button2_font_);
}

void Form1::InitializeComponent(HINSTANCE instance) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = &Form1::window_procedure;
    window_class.hInstance = instance;
    // The program file's icon, in the title bar and the task bar too.
    window_class.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_DESKTOP + 1);
    window_class.lpszClassName = kClassName;
    if (!RegisterClassExW(&window_class)) throw_last_error("RegisterClassExW");

    // Form1: the client area 560 x 453, centred on the screen's work area.
    RECT frame{0, 0, kClientWidth, kClientHeight};
    AdjustWindowRectEx(&frame, kStyle, FALSE, 0);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    minimum_size_ = {width, height};
    RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int x = work.left + (work.right - work.left - width) / 2;
    const int y = work.top + (work.bottom - work.top - height) / 2;
    if (!CreateWindowExW(0, kClassName, widen(morvane::texts::kWindowTitle).c_str(), kStyle, x, y,
                         width, height, nullptr, nullptr, instance, this)) {
        throw_last_error("CreateWindowExW(Form1)");
    }

    // pictureBox1: the animation, unscaled at the top left of its box.
    const Resource gif = picture_resource(instance);
    pictureBox1 = std::make_unique<AnimatedPicture>(hwnd_, kPictureBox1Id, RECT{24, 80, 352, 328},
                                                    gif.data, gif.size);

    // Created in the tab order.
    button1_font_ = button_font();
    button1 =
        create_button(hwnd_, instance, kButton1Id, 96, morvane::texts::kButton1, button1_font_);
    button2_font_ = button_font();
    button2 =
        create_button(hwnd_, instance, kButton2Id, 232, morvane::texts::kButton2, button2_font_);

    // progressBar1: the common control's range and value until the first bred run.
    progressBar1 = CreateWindowExW(
        0, PROGRESS_CLASSW, nullptr, WS_CHILD | WS_VISIBLE, 24, 368, 424, 32, hwnd_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kProgressBar1Id)), instance, nullptr);
    if (!progressBar1) throw_last_error("CreateWindowExW(progressBar1)");

    pictureBox1->set_moving(true);
}

bool Form1::handle_dialog_message(MSG& message) {
    return IsDialogMessageW(hwnd_, &message) != 0;
}

void Form1::button1_Click() {
    shell_.start(morvane::Module::bred);
}

void Form1::button2_Click() {
    shell_.start(morvane::Module::obr);
}

void Form1::pictureBox1_Click() {
    shell_.show_about();
}

void Form1::set_buttons_enabled(bool enabled) {
    EnableWindow(button1, enabled);
    EnableWindow(button2, enabled);
}

void Form1::set_picture_moving(bool moving) {
    pictureBox1->set_moving(moving);
}

void Form1::set_busy(bool busy) {
    busy_ = busy;
    // The cursor changes at once where it rests over the window, not only at
    // its next move.
    POINT at;
    GetCursorPos(&at);
    HWND under = WindowFromPoint(at);
    if (under == hwnd_ || IsChild(hwnd_, under)) {
        SendMessageW(hwnd_, WM_SETCURSOR, reinterpret_cast<WPARAM>(under),
                     MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    }
}

void Form1::set_bar_range(int minimum, int maximum) {
    SendMessageW(progressBar1, PBM_SETRANGE32, static_cast<WPARAM>(minimum),
                 static_cast<LPARAM>(maximum));
}

void Form1::set_bar_value(int value) {
    SendMessageW(progressBar1, PBM_SETPOS, static_cast<WPARAM>(value), 0);
}

void Form1::show_box(const morvane::Report& report) {
    UINT icon = MB_ICONINFORMATION;
    switch (report.icon) {
        case morvane::BoxIcon::information:
            icon = MB_ICONINFORMATION;
            break;
        case morvane::BoxIcon::exclamation:
            icon = MB_ICONEXCLAMATION;
            break;
        case morvane::BoxIcon::error:
            icon = MB_ICONERROR;
            break;
    }
    MessageBoxW(hwnd_, widen(report.text).c_str(), widen(report.caption).c_str(), MB_OK | icon);
}

void Form1::focus_button(morvane::Module module) {
    SetFocus(module == morvane::Module::bred ? button1 : button2);
}

void Form1::close_now() {
    DestroyWindow(hwnd_);
}

void Form1::wake() {
    PostMessageW(hwnd_, kWakeMessage, 0, 0);
}

void Form1::command(int id, int code) {
    switch (id) {
        case kButton1Id:
            if (code == BN_CLICKED) button1_Click();
            break;
        case kButton2Id:
            if (code == BN_CLICKED) button2_Click();
            break;
        case kPictureBox1Id:
            if (code == STN_CLICKED) pictureBox1_Click();
            break;
        case IDOK: {
            // Enter: IsDialogMessage sends IDOK, as the buttons are no default
            // push buttons; it presses the focused one.
            HWND focus = GetFocus();
            if (focus == button1) button1_Click();
            if (focus == button2) button2_Click();
            break;
        }
    }
}

void Form1::draw_button(const DRAWITEMSTRUCT& item) const {
    HDC dc = item.hDC;
    RECT face = item.rcItem;
    const bool pressed = item.itemState & ODS_SELECTED;
    const bool disabled = item.itemState & ODS_DISABLED;

    FillRect(dc, &face, GetSysColorBrush(COLOR_INFOBK));
    DrawEdge(dc, &face, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_ADJUST);

    wchar_t text[64];
    const int length = GetWindowTextW(item.hwndItem, text, static_cast<int>(std::size(text)));
    const HGDIOBJ old_font =
        SelectObject(dc, item.hwndItem == button1 ? button1_font_ : button2_font_);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
    // Word-wrapped and centred both ways: measure the lines, then place them.
    RECT area = face;
    InflateRect(&area, -4, -4);
    RECT measured = area;
    const UINT format = DT_CENTER | DT_WORDBREAK | DT_NOPREFIX;
    DrawTextW(dc, text, length, &measured, format | DT_CALCRECT);
    const int text_height = measured.bottom - measured.top;
    area.top += (area.bottom - area.top - text_height) / 2;
    area.bottom = area.top + text_height;
    if (pressed) OffsetRect(&area, 1, 1);
    DrawTextW(dc, text, length, &area, format);
    SelectObject(dc, old_font);

    if ((item.itemState & ODS_FOCUS) && !(item.itemState & ODS_NOFOCUSRECT)) {
        RECT focus = face;
        InflateRect(&focus, -2, -2);
        DrawFocusRect(dc, &focus);
    }
}

LRESULT CALLBACK Form1::window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* form = static_cast<Form1*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
        form->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<Form1*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!form) return DefWindowProcW(hwnd, message, wparam, lparam);
    return form->handle(message, wparam, lparam);
}

LRESULT Form1::handle(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_COMMAND:
            command(LOWORD(wparam), HIWORD(wparam));
            return 0;
        case WM_DRAWITEM:
            draw_button(*reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
            return TRUE;
        case kWakeMessage:
            shell_.deliver();
            return 0;
        case WM_GETMINMAXINFO:
            // No smaller than the layout, which stays where it is on a resize.
            reinterpret_cast<MINMAXINFO*>(lparam)->ptMinTrackSize = {minimum_size_.cx,
                                                                     minimum_size_.cy};
            return 0;
        case WM_SETCURSOR:
            if (busy_ && LOWORD(lparam) == HTCLIENT) {
                SetCursor(LoadCursorW(nullptr, IDC_APPSTARTING));
                return TRUE;
            }
            break;
        case WM_ACTIVATE:
            if (LOWORD(wparam) == WA_INACTIVE) {
                HWND focus = GetFocus();
                if (IsChild(hwnd_, focus)) focus_ = focus;
            }
            break;
        case WM_SETFOCUS: {
            // The window itself takes no keys: the focus goes back to the button
            // that had it, else to button1.
            HWND target = focus_ ? focus_ : button1;
            if (target && IsWindowEnabled(target)) SetFocus(target);
            return 0;
        }
        case WM_CLOSE:
            // During a run the shell stops it first and calls close_now() once it has ended.
            if (shell_.close_requested()) DestroyWindow(hwnd_);
            return 0;
        case WM_ENDSESSION:
            // Windows ends the process once this returns: a run is stopped
            // first and its thread waited for, so that it leaves the old
            // output and no temporary file, as a close does.
            if (wparam && shell_.state() == morvane::WindowState::running) {
                shell_.close_requested();
                MSG message;
                while (IsWindow(hwnd_)) {
                    if (GetMessageW(&message, nullptr, 0, 0) <= 0) {
                        PostQuitMessage(0);  // for the main loop, which ends then
                        break;
                    }
                    TranslateMessage(&message);
                    DispatchMessageW(&message);
                }
            }
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        case WM_NCDESTROY:
            SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
            break;
    }
    return DefWindowProcW(hwnd_, message, wparam, lparam);
}

}  // namespace vesk
