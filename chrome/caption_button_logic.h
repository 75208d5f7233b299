// The image and hover logic shared by the three caption buttons, one instance per button.
#pragma once

#include <cstdint>

namespace lumetra::chrome {

enum class CaptionButton { Close, Min, Max };

// Indices into ImgLst (1 to 9).
struct CaptionImages {
    int Pressed = 0;
    int Hover = 0;
    int Normal = 0;
};

CaptionImages CaptionImagesOf(CaptionButton button);

// The message number of the mouse-leave notice that a button's hook reports.
inline constexpr std::uint32_t kMouseLeaveMessage = 0x2A3;

class CaptionButtonState {
  public:
    explicit CaptionButtonState(CaptionButton button);

    // True once the pointer has entered, the hover image is shown and a leave notice has been
    // asked for; false again only when that notice arrives.
    bool Hover() const { return hover_; }
    // The ImgLst index the button shows.
    int Image() const { return image_; }

    // Returns true when the caller must request a mouse-leave notice now (once per entry).
    bool MouseMove();
    // Any mouse button: pressed image, flag kept.
    void MouseDown();
    // Any mouse button: normal image (not the hover one), flag kept.
    void MouseUp();
    // A message from the button's own hook; only the mouse-leave notice counts.
    void WindowMessage(std::uint32_t uMsg);

  private:
    CaptionImages images_;
    bool hover_ = false;
    int image_ = 0;
};

}  // namespace lumetra::chrome
