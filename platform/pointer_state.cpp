/*
 * Asks the X server for the pointer state of the root window, waiting for the answer, and falls
 * back on Qt's record when there is no X11 connection, screen or reply.
 */
#include "platform/pointer_state.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>

namespace lumetra::platform {

bool LeftButtonHeld() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    const xcb_screen_t* screen =
        connection ? xcb_setup_roots_iterator(xcb_get_setup(connection)).data : nullptr;
    if (screen) {
        xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(
            connection, xcb_query_pointer(connection, screen->root), nullptr);
        if (reply) {
            const bool held = (reply->mask & XCB_BUTTON_MASK_1) != 0;
            // The caller owns an xcb reply and must free it, so the mask is read first.
            std::free(reply);
            return held;
        }
    }
    return (QGuiApplication::mouseButtons() & Qt::LeftButton) != 0;
}

}  // namespace lumetra::platform
