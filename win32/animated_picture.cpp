/*
 * Shows an animated image in a child window that behaves like a clickable static control. The
 * constructor decodes the image, prepares an off-screen canvas and creates the window; a timer
 * then draws one frame after another onto the canvas, and painting only copies the canvas to the
 * screen. The canvas carries the picture from frame to frame, so frames must be drawn in order,
 * starting at 0. GDI+ must be running for the whole life of an object.
 */
#include "win32/animated_picture.h"

#include <windowsx.h>
// After windows.h; GDI+'s headers need it first.
#include <gdiplus.h>
#include <shlwapi.h>

namespace vesk {

namespace {

constexpr wchar_t kClassName[] = L"MorvanePicture";
constexpr UINT_PTR kFrameTimer = 1;
// What a frame without a delay of its own lasts.
constexpr UINT kDefaultDelayMs = 100;

void register_class(HINSTANCE instance, WNDPROC procedure) {
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof(existing);
    // The class is registered once per module, and later pictures find it here.
    if (GetClassInfoExW(instance, kClassName, &existing)) return;
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.lpszClassName = kClassName;
    RegisterClassExW(&window_class);
}

// The delay of each frame in milliseconds; frames the image gives no delay
// for, or a delay of 0, last kDefaultDelayMs.
std::vector<UINT> frame_delays(Gdiplus::Image& image, UINT frames) {
    std::vector<UINT> delays(frames, kDefaultDelayMs);
    // The size covers the item's header and the values behind it, and item->value points into the
    // same buffer, so the buffer must outlive the reads below.
    const UINT size = image.GetPropertyItemSize(PropertyTagFrameDelay);
    if (size < sizeof(Gdiplus::PropertyItem)) return delays;
    std::vector<BYTE> buffer(size);
    auto* item = reinterpret_cast<Gdiplus::PropertyItem*>(buffer.data());
    if (image.GetPropertyItem(PropertyTagFrameDelay, size, item) != Gdiplus::Ok) return delays;
    const auto* hundredths = static_cast<const LONG*>(item->value);
    const UINT given = item->length / sizeof(LONG);
    for (UINT i = 0; i < frames && i < given; ++i) {
        // Delays are stored in hundredths of a second: 7 becomes 70 ms. The image may give fewer
        // delays than it has frames, and the rest keep the default.
        if (hundredths[i] > 0) delays[i] = static_cast<UINT>(hundredths[i]) * 10;
    }
    return delays;
}

// How often the animation plays; 0 is forever.
UINT loop_count(Gdiplus::Image& image) {
    const UINT size = image.GetPropertyItemSize(PropertyTagLoopCount);
    if (size < sizeof(Gdiplus::PropertyItem)) return 0;
    std::vector<BYTE> buffer(size);
    auto* item = reinterpret_cast<Gdiplus::PropertyItem*>(buffer.data());
    if (image.GetPropertyItem(PropertyTagLoopCount, size, item) != Gdiplus::Ok ||
        item->length < sizeof(SHORT)) {
        return 0;
    }
    return *static_cast<const USHORT*>(item->value);
}

// May be a brush handle or a system colour number plus one; FillRect accepts both.
HBRUSH background_of(HWND window) {
    return reinterpret_cast<HBRUSH>(GetClassLongPtrW(window, GCLP_HBRBACKGROUND));
}

}  // namespace

AnimatedPicture::AnimatedPicture(HWND parent, int id, const RECT& box, const void* gif,
                                 DWORD gif_size) {
    // The stream keeps a copy of the bytes, which GDI+ reads frame by frame.
    stream_ = SHCreateMemStream(static_cast<const BYTE*>(gif), gif_size);
    if (stream_) {
        image_ = std::make_unique<Gdiplus::Image>(stream_);
        // GDI+ constructors report failure through the status. With image_ reset, the window is
        // still created but has no canvas and no timer.
        if (image_->GetLastStatus() != Gdiplus::Ok || image_->GetWidth() == 0) image_.reset();
    }
    if (image_) {
        width_ = static_cast<int>(image_->GetWidth());
        height_ = static_cast<int>(image_->GetHeight());
        UINT frames = image_->GetFrameCount(&Gdiplus::FrameDimensionTime);
        // The length of delays_ms_ serves as the frame count later on, so a still picture counts
        // as one frame.
        if (frames == 0) frames = 1;
        delays_ms_ = frame_delays(*image_, frames);
        loops_left_ = loop_count(*image_);

        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = width_;
        info.bmiHeader.biHeight = -height_;  // top-down
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        canvas_ = CreateCompatibleDC(nullptr);
        canvas_bitmap_ = CreateDIBSection(canvas_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        // A new memory DC holds only a one-pixel bitmap, so ours must be selected before drawing.
        // The old one is kept to be put back before ours is deleted.
        canvas_old_ = SelectObject(canvas_, canvas_bitmap_);
    }

    const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE));
    register_class(instance, &AnimatedPicture::window_procedure);
    hwnd_ = CreateWindowExW(0, kClassName, L"", WS_CHILD | WS_VISIBLE, box.left, box.top,
                            box.right - box.left, box.bottom - box.top, parent,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, this);
    // Comes after the window is created, because drawing frame 0 asks the window's parent for its
    // background.
    if (image_) draw_frame(0);
}

AnimatedPicture::~AnimatedPicture() {
    // The window may already be gone with its parent, in which case WM_NCDESTROY has cleared
    // hwnd_. Otherwise it is destroyed first, while the members that its last messages use still
    // exist.
    if (IsWindow(hwnd_)) {
        KillTimer(hwnd_, kFrameTimer);
        DestroyWindow(hwnd_);
    }
    if (canvas_) {
        // A bitmap cannot be deleted while it is selected into a DC.
        SelectObject(canvas_, canvas_old_);
        DeleteObject(canvas_bitmap_);
        DeleteDC(canvas_);
    }
    image_.reset();  // before the stream it reads
    if (stream_) stream_->Release();
}

void AnimatedPicture::set_moving(bool moving) {
    // A repeated call must not restart the delay of the frame on show.
    if (moving == moving_) return;
    moving_ = moving;
    if (!image_ || delays_ms_.size() < 2) return;
    if (moving) {
        // Resumes at the frame where it stopped, with that frame's full delay.
        SetTimer(hwnd_, kFrameTimer, delays_ms_[frame_], nullptr);
    } else {
        KillTimer(hwnd_, kFrameTimer);
    }
}

void AnimatedPicture::draw_frame(UINT index) {
    if (index == 0) {
        // Frames that follow are drawn over what is there; the first over the background.
        RECT all{0, 0, width_, height_};
        FillRect(canvas_, &all, background_of(GetParent(hwnd_)));
    }
    image_->SelectActiveFrame(&Gdiplus::FrameDimensionTime, index);
    Gdiplus::Graphics graphics(canvas_);
    // The size is given in pixels because GDI+ would otherwise scale the image by its stored
    // resolution.
    graphics.DrawImage(image_.get(), 0, 0, width_, height_);
    frame_ = index;
}

void AnimatedPicture::next_frame() {
    UINT next = frame_ + 1;
    if (next == delays_ms_.size()) {
        // A count of 2 drops to 1 at the end of the first pass and to 0 at the end of the second,
        // which leaves the last frame on show. A count that is 0 already is not lowered, so the
        // animation goes round again.
        if (loops_left_ != 0 && --loops_left_ == 0) {
            KillTimer(hwnd_, kFrameTimer);  // played as often as the image says
            return;
        }
        next = 0;
    }
    draw_frame(next);
    InvalidateRect(hwnd_, nullptr, FALSE);
    // Setting a timer with the same id replaces the running one, which gives each frame its own
    // delay.
    SetTimer(hwnd_, kFrameTimer, delays_ms_[frame_], nullptr);
}

void AnimatedPicture::paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd_, &ps);
    RECT client;
    GetClientRect(hwnd_, &client);
    if (canvas_) BitBlt(dc, 0, 0, width_, height_, canvas_, 0, 0, SRCCOPY);
    // The parent's background in the strips that the picture leaves free.
    const HBRUSH background = background_of(GetParent(hwnd_));
    // For a 100 by 80 picture in a 120 by 90 window, this strip is 20 wide and 90 high, and the
    // one below is 100 wide and 10 high, so they do not overlap.
    const RECT right{width_, 0, client.right, client.bottom};
    const RECT below{0, height_, width_, client.bottom};
    FillRect(dc, &right, background);
    FillRect(dc, &below, background);
    EndPaint(hwnd_, &ps);
}

LRESULT CALLBACK AnimatedPicture::window_procedure(HWND hwnd, UINT message, WPARAM wparam,
                                                   LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        // Stored here because messages arrive before CreateWindowExW returns, and handle() already
        // needs hwnd_ for them.
        static_cast<AnimatedPicture*>(create->lpCreateParams)->hwnd_ = hwnd;
    }
    auto* picture = reinterpret_cast<AnimatedPicture*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // No object is attached before WM_NCCREATE or after WM_NCDESTROY.
    if (!picture) return DefWindowProcW(hwnd, message, wparam, lparam);
    return picture->handle(message, wparam, lparam);
}

LRESULT AnimatedPicture::handle(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_ERASEBKGND:
            return 1;  // paint() covers every pixel
        case WM_PAINT:
            paint();
            return 0;
        case WM_TIMER:
            // KillTimer leaves a WM_TIMER that is already queued, so moving_ is checked to keep a
            // stopped picture still.
            if (wparam == kFrameTimer && moving_) next_frame();
            return 0;
        case WM_LBUTTONDOWN:
            pressed_ = true;
            // With the capture, the release arrives here even when the mouse has left the window.
            SetCapture(hwnd_);
            return 0;
        case WM_LBUTTONUP: {
            // A click is a press and a release both on the picture.
            const bool was_pressed = pressed_;
            // Read and cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once and
            // would clear it first.
            pressed_ = false;
            if (GetCapture() == hwnd_) ReleaseCapture();
            RECT client;
            GetClientRect(hwnd_, &client);
            // The macros keep the sign: under capture, a release left of or above the window has
            // negative coordinates.
            const POINT at{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
            if (was_pressed && PtInRect(&client, at)) {
                // Sent in the form a static control uses, so the parent handles it as an ordinary
                // STN_CLICKED. The parent runs before this returns, and no member is touched
                // afterwards.
                SendMessageW(GetParent(hwnd_), WM_COMMAND,
                             MAKEWPARAM(GetDlgCtrlID(hwnd_), STN_CLICKED),
                             reinterpret_cast<LPARAM>(hwnd_));
            }
            return 0;
        }
        case WM_CAPTURECHANGED:
            pressed_ = false;
            return 0;
        case WM_NCDESTROY: {
            // Kept in a local, since the default handling still needs the handle after hwnd_ is
            // cleared.
            const HWND hwnd = hwnd_;
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            hwnd_ = nullptr;
            return DefWindowProcW(hwnd, message, wparam, lparam);
        }
    }
    return DefWindowProcW(hwnd_, message, wparam, lparam);
}

}  // namespace vesk
