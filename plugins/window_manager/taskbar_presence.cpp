/*
 * Switches a window's taskbar entry with one of two implementations chosen at build time. The
 * Windows one hands the native handle to the shell helper. The other one works over Qt's own xcb
 * connection and picks its route by visibility: a visible window's change is requested by message,
 * a hidden window's is written into its state property. The xcb helpers wait for the server's
 * reply and give a none or empty value when there is no reply.
 */
#include "plugins/window_manager/taskbar_presence.h"

#include <QWindow>

#ifdef _WIN32
#include "plugins/window_manager/taskbar_button_win32.h"
#else
#include <QGuiApplication>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>
#endif

namespace plugins {

#ifdef _WIN32

void setTaskbarPresence(QWindow &window, bool inTaskbar)
{
    // winId() creates the native window if there is none yet, so this also works before the first
    // show.
    win32::setTaskbarButton(reinterpret_cast<void *>(window.winId()), inTaskbar);
}

#else

namespace {

// xcb hands out replies allocated with malloc that the caller owns, so they must be released with
// free, not delete.
template<typename Reply>
using XcbReply = std::unique_ptr<Reply, decltype(&std::free)>;

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    // The 0 makes the server create an unknown atom instead of answering with none.
    const XcbReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

std::vector<xcb_atom_t> readStates(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t property)
{
    // Reads from the start of the property, up to 1024 units of 32 bits, and leaves the property
    // in place.
    const XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_ATOM, 0, 1024),
                               nullptr),
        &std::free);
    // A property that is not set comes back with no type and format 0, so it ends here as an empty
    // list.
    if (!reply || reply->format != 32 || reply->type != XCB_ATOM_ATOM) {
        return {};
    }
    const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
    // The length is in bytes and an atom takes four, so a value of 12 bytes gives 3 atoms.
    return std::vector<xcb_atom_t>(atoms, atoms + xcb_get_property_value_length(reply.get()) / 4);
}

xcb_window_t rootOf(xcb_connection_t *connection, xcb_window_t window)
{
    const XcbReply<xcb_get_geometry_reply_t> reply(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr), &std::free);
    return reply ? reply->root : xcb_window_t(XCB_WINDOW_NONE);
}

} // namespace

void setTaskbarPresence(QWindow &window, bool inTaskbar)
{
    // Other platforms (offscreen among them) may answer the X11 interface without a display.
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection() || QGuiApplication::platformName() != QLatin1String("xcb")) {
        return;
    }
    xcb_connection_t *connection = x11->connection();
    const auto id = xcb_window_t(window.winId());
    const xcb_atom_t stateProperty = internAtom(connection, "_NET_WM_STATE");
    const xcb_atom_t skipStates[] = {internAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
                                     internAtom(connection, "_NET_WM_STATE_SKIP_PAGER")};

    if (window.isVisible()) {
        // A mapped window's state belongs to the window manager: ask it (EWMH client message).
        constexpr uint32_t kRemove = 0;
        constexpr uint32_t kAdd = 1;
        constexpr uint32_t kSourceApplication = 1;
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = id;
        message.type = stateProperty;
        // One message carries two states, so the taskbar and the pager switch together.
        message.data.data32[0] = inTaskbar ? kRemove : kAdd;
        message.data.data32[1] = skipStates[0];
        message.data.data32[2] = skipStates[1];
        message.data.data32[3] = kSourceApplication;
        // The window manager listens on the root window with these masks; sent to the window
        // itself, the request would not reach it.
        xcb_send_event(connection, 0, rootOf(connection, id),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&message));
    } else {
        // A withdrawn window carries its wishes as a property, which Qt keeps when it maps it.
        std::vector<xcb_atom_t> states = readStates(connection, id, stateProperty);
        // Erasing before adding keeps each skip atom from piling up over repeated calls, and
        // states set by others stay. A list holding only "above" becomes above, skip-taskbar,
        // skip-pager when leaving the taskbar, and just "above" again on return.
        for (const xcb_atom_t skip : skipStates) {
            std::erase(states, skip);
            if (!inTaskbar) {
                states.push_back(skip);
            }
        }
        if (states.empty()) {
            xcb_delete_property(connection, id, stateProperty);
        } else {
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, stateProperty, XCB_ATOM_ATOM, 32,
                                uint32_t(states.size()), states.data());
        }
    }
    // xcb only queues requests, so without the flush the change could wait in the buffer.
    xcb_flush(connection);
}

#endif

} // namespace plugins
