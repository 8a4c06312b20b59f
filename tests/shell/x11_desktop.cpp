/*
 * Gives the desktop tests an X server of their own, plays the system tray that a panel would
 * provide and reads back what the server knows about a window. It talks to the server over its own
 * xcb connections and not through Qt, so the answers do not depend on what Qt believes.
 * reexecUnderXvfb replaces the process, so it has to run before an application object exists. The
 * tray and the window query each open a Display and do nothing further if that fails.
 */
#include "x11_desktop.h"

#include <QByteArray>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace desktoptest {

namespace {

constexpr const char *kUnderXvfb = "ZEMBREL_TEST_UNDER_XVFB";

// xcb allocates its replies with malloc, so they have to be released with free and not with
// delete.
template<typename Reply>
using XcbReply = std::unique_ptr<Reply, decltype(&std::free)>;

// The 0 asks the server to create the atom if it does not exist yet. The result is XCB_ATOM_NONE
// only when no reply comes.
xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    const XcbReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

QString atomName(xcb_connection_t *connection, xcb_atom_t atom)
{
    const XcbReply<xcb_get_atom_name_reply_t> reply(
        xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, atom), nullptr), &std::free);
    if (!reply) {
        return {};
    }
    // The name in the reply is not zero-terminated, so its length has to be passed along.
    return QString::fromLatin1(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()));
}

// Owns one connection to the server. Copying is ruled out because two copies would close the same
// connection twice.
struct Display {
    xcb_connection_t *connection = nullptr;
    xcb_screen_t *screen = nullptr;

    Display()
    {
        int screenNumber = 0;
        connection = xcb_connect(nullptr, &screenNumber);
        // xcb_connect never returns null, so a failure shows only here. screen then stays null,
        // and the destructor still has to release the connection.
        if (xcb_connection_has_error(connection)) {
            return;
        }
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
        // The screens can only be reached one after another: for screen 1 the iterator moves once.
        // The check on rem stops it from running past the last one.
        for (int i = 0; i < screenNumber && screens.rem; ++i) {
            xcb_screen_next(&screens);
        }
        screen = screens.data;
    }
    ~Display() { xcb_disconnect(connection); }
    Display(const Display &) = delete;
    Display &operator=(const Display &) = delete;

    [[nodiscard]] bool ok() const { return screen != nullptr && !xcb_connection_has_error(connection); }
};

} // namespace

// Starts the same program again under xvfb-run with its own arguments. In that second run the
// marker is set and the function returns at once. In the first run it never returns.
void reexecUnderXvfb(int argc, char **argv)
{
    if (std::getenv(kUnderXvfb)) {
        return;
    }
    // The marker is inherited by the new process. Without it each run would start another one
    // without end.
    setenv(kUnderXvfb, "1", 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    // The user's session bus may carry their desktop's tray; the tests bring their own.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    std::vector<char *> arguments;
    // With -a a free display number is picked, so several tests can run side by side. The server's
    // options form one single argument to -s.
    const char *prefix[] = {"xvfb-run", "-a", "-s", "-screen 0 1280x1024x24 -nolisten tcp"};
    for (const char *argument : prefix) {
        arguments.push_back(const_cast<char *>(argument));
    }
    for (int i = 0; i < argc; ++i) {
        arguments.push_back(argv[i]);
    }
    // execvp finds the end of the list by this null pointer.
    arguments.push_back(nullptr);
    execvp("xvfb-run", arguments.data());
    // execvp returns only if it failed, so reaching this line means xvfb-run could not be started.
    std::perror("xvfb-run (install it with scripts/install-deps.sh)");
    std::exit(1);
}

// The connection has to stay open as long as the tray does: when it closes, the server destroys
// the window and the selection loses its owner.
struct FakeSystemTray::Connection {
    Display display;
    xcb_window_t window = XCB_WINDOW_NONE;
};

FakeSystemTray::FakeSystemTray() : m_connection(std::make_unique<Connection>())
{
    Display &display = m_connection->display;
    if (!display.ok()) {
        return;
    }
    xcb_connection_t *connection = display.connection;
    m_connection->window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, m_connection->window, display.screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, display.screen->root_visual, 0, nullptr);
    const xcb_atom_t selection = internAtom(connection, "_NET_SYSTEM_TRAY_S0");
    // Whoever owns this selection is the system tray of screen 0, so taking it is what makes the
    // window the tray.
    xcb_set_selection_owner(connection, m_connection->window, selection, XCB_CURRENT_TIME);

    // Announce the new tray the way a panel does, so running clients notice it too.
    xcb_client_message_event_t manager{};
    manager.response_type = XCB_CLIENT_MESSAGE;
    manager.format = 32;
    manager.window = display.screen->root;
    manager.type = internAtom(connection, "MANAGER");
    // Clients read the fields by position: the time, the selection taken and the window that now
    // owns it.
    manager.data.data32[0] = XCB_CURRENT_TIME;
    manager.data.data32[1] = selection;
    manager.data.data32[2] = m_connection->window;
    xcb_send_event(connection, 0, display.screen->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&manager));
    // xcb only queues requests, and none after the last atom lookup waits for a reply, so without
    // the flush the announcement could stay in the buffer.
    xcb_flush(connection);
}

FakeSystemTray::~FakeSystemTray()
{
    if (m_connection->display.ok() && m_connection->window != XCB_WINDOW_NONE) {
        xcb_destroy_window(m_connection->display.connection, m_connection->window);
        xcb_flush(m_connection->display.connection);
    }
}

// The server is asked each time, so the answer turns false if another client has taken the
// selection since.
bool FakeSystemTray::isRunning() const
{
    const Display &display = m_connection->display;
    if (!display.ok()) {
        return false;
    }
    const xcb_atom_t selection = internAtom(display.connection, "_NET_SYSTEM_TRAY_S0");
    const XcbReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(display.connection, xcb_get_selection_owner(display.connection, selection),
                                      nullptr),
        &std::free);
    return owner && owner->owner == m_connection->window;
}

// Without a connection the facts keep their defaults, so a caller cannot tell that case from a
// window with nothing to report.
X11WindowFacts x11WindowFacts(std::uintptr_t windowId)
{
    X11WindowFacts facts;
    Display display;
    if (!display.ok()) {
        return facts;
    }
    xcb_connection_t *connection = display.connection;
    const auto window = xcb_window_t(windowId);
    const XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr),
        &std::free);
    // A window that no longer exists gives no reply and counts as not mapped. One that is mapped
    // inside an unmapped parent still counts as mapped.
    facts.mapped = attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED;
    const XcbReply<xcb_get_property_reply_t> states(
        xcb_get_property_reply(
            connection,
            xcb_get_property(connection, 0, window, internAtom(connection, "_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 1024),
            nullptr),
        &std::free);
    // A property that is not set comes back with format 0, so the list of states then stays empty.
    if (states && states->format == 32) {
        const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(states.get()));
        // The length is in bytes and an atom takes four, so a length of 8 means two states.
        for (int i = 0; i < xcb_get_property_value_length(states.get()) / 4; ++i) {
            facts.netWmStates.append(atomName(connection, atoms[i]));
        }
    }
    return facts;
}

} // namespace desktoptest
