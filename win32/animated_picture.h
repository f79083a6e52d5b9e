#pragma once

// The window's picture box: a child window that plays an animated GIF,
// unscaled at its top-left corner, on the parent's background. GDI+ decodes
// one frame per tick and draws it over what the frames before it left, as
// the GIF's disposal "leave in place" asks; a frame delay of 0 plays at
// 100 ms, as browsers and Qt play it. A click on it reaches the parent as a
// WM_COMMAND with STN_CLICKED, as a static control's would. It never takes
// the keyboard focus.

#include <windows.h>

#include <memory>
#include <vector>

namespace Gdiplus {
class Image;
}

namespace vesk {

class AnimatedPicture {
  public:
    // Keeps a copy of the `gif` bytes. GDI+ must be running. When the bytes
    // cannot be decoded the box shows the parent's background only.
    AnimatedPicture(HWND parent, int id, const RECT& box, const void* gif, DWORD gif_size);
    ~AnimatedPicture();
    AnimatedPicture(const AnimatedPicture&) = delete;
    AnimatedPicture& operator=(const AnimatedPicture&) = delete;

    HWND hwnd() const { return hwnd_; }
    // Plays from the frame shown, or stands still on it.
    void set_moving(bool moving);

  private:
    static LRESULT CALLBACK window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
    void draw_frame(UINT index);
    void next_frame();
    void paint();

    HWND hwnd_ = nullptr;
    IStream* stream_ = nullptr;
    std::unique_ptr<Gdiplus::Image> image_;
    // The frames composed so far, in a 32-bit bitmap selected into `canvas_`.
    HDC canvas_ = nullptr;
    HBITMAP canvas_bitmap_ = nullptr;
    HGDIOBJ canvas_old_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    std::vector<UINT> delays_ms_;
    UINT frame_ = 0;
    UINT loops_left_ = 0;  // 0: forever
    bool moving_ = false;
    bool pressed_ = false;
};

}  // namespace vesk
