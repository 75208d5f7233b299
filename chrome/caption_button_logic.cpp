/*
 * Turns a caption button's mouse events into the picture to show next. A move sets the caller's
 * hover flag and a leave message clears it, while press and release only choose an image.
 */
#include "chrome/caption_button_logic.h"

namespace lumetra::chrome {

CaptionImages CaptionImagesOf(CaptionButton button) {
    switch (button) {
        case CaptionButton::Close:
            return {1, 2, 3};
        case CaptionButton::Min:
            return {4, 5, 6};
        case CaptionButton::Max:
            return {7, 8, 9};
    }
    // Only a value outside the enumerators gets here; its zero indices leave the picture as it is.
    return {};
}

CaptionStep CaptionMouseMove(bool& hover, const CaptionImages& images) {
    if (hover) {
        return {};
    }
    hover = true;
    return {images.Hover, true};
}

CaptionStep CaptionMouseDown(const CaptionImages& images) {
    return {images.Pressed, false};
}

CaptionStep CaptionMouseUp(const CaptionImages& images) {
    return {images.Normal, false};
}

CaptionStep CaptionWindowMessage(bool& hover, std::int32_t uMsg, const CaptionImages& images) {
    if (uMsg != core::WM_MOUSELEAVE) {
        return {};
    }
    hover = false;
    return {images.Normal, false};
}

}  // namespace lumetra::chrome
