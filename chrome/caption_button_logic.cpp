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
    return {};
}

CaptionButtonState::CaptionButtonState(CaptionButton button)
    : images_(CaptionImagesOf(button)), image_(images_.Normal) {}

bool CaptionButtonState::MouseMove() {
    if (hover_) {
        return false;
    }
    image_ = images_.Hover;
    hover_ = true;
    return true;
}

void CaptionButtonState::MouseDown() {
    image_ = images_.Pressed;
}

void CaptionButtonState::MouseUp() {
    image_ = images_.Normal;
}

void CaptionButtonState::WindowMessage(std::uint32_t uMsg) {
    if (uMsg != kMouseLeaveMessage) {
        return;
    }
    hover_ = false;
    image_ = images_.Normal;
}

}  // namespace lumetra::chrome
