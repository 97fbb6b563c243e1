/*
 * Copies CPU-drawn frames into an X11 window over a separate xcb connection. open finds the
 * window's X11 id through GLFW, connects to the same server, checks the pixel layout and makes a
 * graphics context; only then does a WindowPixels exist. put sends a frame in bands of rows and
 * waits for the server, and read fetches the window's pixels back. The failed flag links the two:
 * once put has set it, both return false without touching the connection.
 */
#include "platform/gfx/window_pixels.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

#include <X11/Xlib.h>
#include <dlfcn.h>

namespace window {

struct WindowPixels::Connection {
  xcb_connection_t* c = nullptr;
  xcb_window_t window = 0;
  xcb_gcontext_t gc = 0;
  std::uint8_t depth = 0;
  std::uint32_t maxRequestBytes = 0;
  // xcb_connect returns an object even when connecting failed, and that too must be disconnected.
  // The context goes first, while the connection is still there to carry the request.
  ~Connection() {
    if (!c) return;
    if (gc) xcb_free_gc(c, gc);
    xcb_disconnect(c);
  }
};

namespace {

// Looks at the first byte in memory of a 16-bit 1: it is 1 where the low byte comes first, else 0.
bool littleEndian() {
  const std::uint16_t one = 1;
  std::uint8_t first = 0;
  std::memcpy(&first, &one, 1);
  return first == 1;
}

// The visual's description among the screens' depths, or null.
const xcb_visualtype_t* findVisual(const xcb_setup_t* setup, xcb_visualid_t id) {
  for (xcb_screen_iterator_t s = xcb_setup_roots_iterator(setup); s.rem; xcb_screen_next(&s)) {
    for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(s.data); d.rem; xcb_depth_next(&d)) {
      for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
        if (v.data->visual_id == id) return v.data;
      }
    }
  }
  return nullptr;
}

const xcb_format_t* findFormat(const xcb_setup_t* setup, std::uint8_t depth) {
  const xcb_format_t* f = xcb_setup_pixmap_formats(setup);
  const int n = xcb_setup_pixmap_formats_length(setup);
  for (int i = 0; i < n; ++i) {
    if (f[i].depth == depth) return &f[i];
  }
  return nullptr;
}

// Always returns false, so a check can report its reason and fail in one statement; why may be
// null.
bool fail(std::string* why, const char* text) {
  if (why) *why = text;
  return false;
}

// Checks that the window takes blue-green-red-spare pixels as they lie in
// memory, and fills in what putting them needs.
bool describe(xcb_connection_t* c, xcb_window_t window, std::uint8_t& depth,
              std::string* why) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  // put sends the bytes unconverted, so both sides must keep the low byte first. Only then does a
  // pixel of 0xRRGGBB lie in memory as blue, green, red, spare.
  if (!littleEndian() || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
    return fail(why, "the X server's pixel byte order is not this machine's");
  xcb_generic_error_t* error = nullptr;
  xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), &error);
  xcb_get_window_attributes_reply_t* attributes =
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
  // Replies and errors from xcb are malloc'd and belong to the caller. Freeing null is allowed, so
  // the frees here and at the end need no test.
  std::free(error);
  bool ok = false;
  if (!geometry || !attributes) {
    fail(why, "the window can't be found on the X server");
  } else {
    depth = geometry->depth;
    const xcb_visualtype_t* visual = findVisual(setup, attributes->visual);
    const xcb_format_t* format = findFormat(setup, depth);
    if (!visual || visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR || visual->red_mask != 0xff0000u ||
        visual->green_mask != 0xff00u || visual->blue_mask != 0xffu) {
      fail(why, "the window's visual is not 8 bits each of red, green and blue");
    } else if (!format || format->bits_per_pixel != 32 || format->scanline_pad != 32) {
      fail(why, "the window's pixels are not 32 bits each");
    } else {
      ok = true;
    }
  }
  // Every branch above comes through here, so both replies are released whether the window fits or
  // not.
  std::free(geometry);
  std::free(attributes);
  return ok;
}

}  // namespace

WindowPixels::WindowPixels(std::unique_ptr<Connection> c) : connection(std::move(c)) {}
// Defined here because unique_ptr can only delete Connection where its full type is known; the
// header just declares it.
WindowPixels::~WindowPixels() = default;

std::unique_ptr<WindowPixels> WindowPixels::open(GLFWwindow* window, std::string* why) {
  // Looked up rather than linked: a GLFW built for Wayland alone has no
  // X11 functions, and the game must still start with it.
  using GetDisplay = Display* (*)();
  using GetWindow = Window (*)(GLFWwindow*);
  const auto getDisplay = reinterpret_cast<GetDisplay>(dlsym(RTLD_DEFAULT, "glfwGetX11Display"));
  const auto getWindow = reinterpret_cast<GetWindow>(dlsym(RTLD_DEFAULT, "glfwGetX11Window"));
  Display* display = window && getDisplay && getWindow ? getDisplay() : nullptr;
  // Window is Xlib's id type here. Including window.h in this file would make the name mean
  // window::Window instead, since that is found first inside this namespace.
  const Window id = display ? getWindow(window) : 0;
  if (!display || !id) {
    fail(why, "the window is not an X11 window");
    return nullptr;
  }
  // A connection of our own: the copies run on a thread of their own, and
  // GLFW's connection belongs to the main thread.
  auto conn = std::make_unique<Connection>();
  // The display string names the server GLFW is connected to, so the window's id is valid on the
  // new connection as well.
  conn->c = xcb_connect(XDisplayString(display), nullptr);
  if (!conn->c || xcb_connection_has_error(conn->c)) {
    fail(why, "no connection of its own to the X server");
    return nullptr;
  }
  conn->window = static_cast<xcb_window_t>(id);
  if (!describe(conn->c, conn->window, conn->depth, why)) return nullptr;
  conn->gc = xcb_generate_id(conn->c);
  const std::uint32_t noExposures = 0;
  xcb_void_cookie_t made = xcb_create_gc_checked(conn->c, conn->gc, conn->window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
  if (xcb_generic_error_t* e = xcb_request_check(conn->c, made)) {
    std::free(e);
    // The server made no context under this id, so it is cleared to keep the destructor from
    // freeing it.
    conn->gc = 0;
    fail(why, "the X server refused a graphics context for the window");
    return nullptr;
  }
  // xcb gives the limit in units of four bytes.
  conn->maxRequestBytes = xcb_get_maximum_request_length(conn->c) * 4u;
  // The constructor is private, so make_unique can't call it.
  return std::unique_ptr<WindowPixels>(new WindowPixels(std::move(conn)));
}

// Returns only after the server has answered, so the pixels need to stay unchanged just for the
// length of the call.
bool WindowPixels::put(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, std::uint32_t pitch) {
  if (failed) return false;
  xcb_connection_t* c = connection->c;
  if (!pixels || width == 0 || height == 0 || pitch < width * 4u || pitch % 4u != 0 || width > 0xffffu ||
      height > 0xffffu || xcb_connection_has_error(c)) {
    // Bad arguments refuse this one frame and leave later calls working; only a broken connection
    // is remembered as a failure.
    failed = xcb_connection_has_error(c) != 0;
    return false;
  }
  // Whole rows as the memory holds them: a row's padding, if any, lands to
  // the right of the window and is clipped away.
  // A put request's header, with the longer length field of a big request.
  const std::uint32_t header = 28;
  // Example: a limit of 262140 bytes and a pitch of 7680 give (262140 - 28) / 7680 = 34 rows a
  // request. A frame of 1080 rows then takes 32 requests, the last with 26 rows. The result is 0
  // when not even one row fits, which would leave the loop below without progress.
  const std::uint32_t rowsPerRequest =
      connection->maxRequestBytes > header + pitch ? (connection->maxRequestBytes - header) / pitch : 0;
  if (rowsPerRequest == 0) {
    failed = true;
    return false;
  }
  xcb_void_cookie_t last{};
  for (std::uint32_t y = 0; y < height; y += rowsPerRequest) {
    const std::uint32_t rows = height - y < rowsPerRequest ? height - y : rowsPerRequest;
    last = xcb_put_image_checked(c, XCB_IMAGE_FORMAT_Z_PIXMAP, connection->window, connection->gc,
                                 static_cast<std::uint16_t>(pitch / 4u), static_cast<std::uint16_t>(rows), 0,
                                 static_cast<std::int16_t>(y), 0, connection->depth, rows * pitch,
                                 pixels + static_cast<std::size_t>(y) * pitch);
  }
  // The reply to the last request comes once the server has drawn them all.
  if (xcb_generic_error_t* e = xcb_request_check(c, last)) {
    std::free(e);
    failed = true;
  }
  // A lost connection yields no error object from the check above, so it has to be asked for
  // separately.
  if (xcb_connection_has_error(c)) failed = true;
  return !failed;
}

// A failed read leaves out empty and doesn't set failed, so put can go on. The server refuses an
// area that reaches outside the window, which arrives here as a null image.
bool WindowPixels::read(std::uint32_t width, std::uint32_t height, std::string& out) {
  out.clear();
  if (failed || width == 0 || height == 0 || width > 0xffffu || height > 0xffffu) return false;
  xcb_connection_t* c = connection->c;
  xcb_generic_error_t* error = nullptr;
  xcb_get_image_reply_t* image = xcb_get_image_reply(
      c,
      xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, connection->window, 0, 0, static_cast<std::uint16_t>(width),
                    static_cast<std::uint16_t>(height), ~0u),
      &error);
  std::free(error);
  // The length must match exactly, as padded rows or another pixel size would put the copied
  // pixels out of step. The product is taken in 64 bits because 65535 by 65535 by 4 overflows 32.
  const bool ok = image && static_cast<std::uint64_t>(xcb_get_image_data_length(image)) ==
                               static_cast<std::uint64_t>(width) * height * 4u;
  if (ok) out.assign(reinterpret_cast<const char*>(xcb_get_image_data(image)), static_cast<std::size_t>(width) * height * 4u);
  std::free(image);
  return ok;
}

}  // namespace window
