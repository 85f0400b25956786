#pragma once

// The X server's own account of the screen, through a connection of the test's own: which
// window the user sees at a point, where a window lies, and which has the keyboard.

#include <QPoint>
#include <QRect>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

class ServerView
{
public:
    ServerView()
        : m_c(xcb_connect(nullptr, nullptr))
        , m_root(xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root)
    {
    }
    ~ServerView() { xcb_disconnect(m_c); }
    ServerView(const ServerView &) = delete;
    ServerView &operator=(const ServerView &) = delete;

    // The child of the root that holds `window`: the window itself, or the frame a window
    // manager put it in.
    xcb_window_t topLevelOf(xcb_window_t window)
    {
        while (window != XCB_NONE && window != m_root) {
            Reply<xcb_query_tree_reply_t> tree(
                xcb_query_tree_reply(m_c, xcb_query_tree(m_c, window), nullptr), &std::free);
            if (!tree)
                return XCB_NONE;
            if (tree->parent == m_root)
                return window;
            window = tree->parent;
        }
        return XCB_NONE;
    }

    // The top-most mapped window the user sees at `point` (root coordinates).
    xcb_window_t shownAt(const QPoint &point)
    {
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(m_c, xcb_query_tree(m_c, m_root), nullptr),
                                           &std::free);
        if (!tree)
            return XCB_NONE;
        const xcb_window_t *children = xcb_query_tree_children(tree.get());
        // Bottom to top; the last one that covers the point is in front.
        for (int i = xcb_query_tree_children_length(tree.get()) - 1; i >= 0; --i) {
            Reply<xcb_get_window_attributes_reply_t> attributes(
                xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, children[i]), nullptr),
                &std::free);
            if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE
                || attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
                continue;
            if (rect(children[i]).contains(point))
                return children[i];
        }
        return XCB_NONE;
    }

    // Where a child of the root lies, border included (root coordinates); empty when it is
    // gone.
    QRect rect(xcb_window_t window)
    {
        Reply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, window), nullptr), &std::free);
        if (!geometry)
            return {};
        return QRect(geometry->x, geometry->y, geometry->width + 2 * geometry->border_width,
                     geometry->height + 2 * geometry->border_width);
    }

    xcb_window_t inputFocus()
    {
        Reply<xcb_get_input_focus_reply_t> focus(
            xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr), &std::free);
        return focus ? focus->focus : XCB_NONE;
    }

private:
    template<typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

    xcb_connection_t *m_c;
    xcb_window_t m_root;
};
